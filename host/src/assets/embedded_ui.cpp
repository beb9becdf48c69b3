#include "assets/embedded_ui.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

extern "C" const uint8_t tallyway_ui_blob[];

namespace app_lib::assets {

extern const EmbeddedEntry k_embedded_entries[];
extern const size_t k_embedded_entry_count;

std::span<const EmbeddedEntry> embedded_entries() {
    return {k_embedded_entries, k_embedded_entry_count};
}

std::expected<std::string, std::string> read_embedded(std::string_view path) {
    const auto entries = embedded_entries();
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), path,
        [](const EmbeddedEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
    if (it == entries.end() || it->path != path)
        return std::unexpected("no embedded file " + std::string(path));
    std::string out(it->size, '\0');
    size_t out_size = out.size();
    const auto result = BrotliDecoderDecompress(it->compressed_size, tallyway_ui_blob + it->offset, &out_size,
                                                reinterpret_cast<uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->size) {
        return std::unexpected("embedded file " + std::string(path) + " does not decompress");
    }
    return out;
}

web_root::AssetTable embedded_asset_table() {
    web_root::AssetTable table;
    for (const auto& entry : embedded_entries())
        table.keys.emplace_back(entry.path);
    table.read = [](std::string_view key) { return read_embedded(key); };
    return table;
}

} // namespace app_lib::assets
