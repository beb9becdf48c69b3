#include "assets/embedded_ui.h"

#include "tallyway_config.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" const uint8_t tallyway_ui_blob[];
extern "C" const uint8_t tallyway_ui_blob_end[];

namespace app_lib::assets {

extern const EmbeddedEntry k_embedded_entries[];
extern const size_t k_embedded_entry_count;

std::span<const EmbeddedEntry> embedded_entries() {
    return {k_embedded_entries, k_embedded_entry_count};
}

std::expected<std::string_view, std::string> embedded_file(std::string_view path) {
    const auto entries = embedded_entries();
    const auto it = std::lower_bound(
        entries.begin(), entries.end(), path,
        [](const EmbeddedEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
    if (it == entries.end() || it->path != path)
        return std::unexpected("no embedded file " + std::string(path));
    return std::string_view(reinterpret_cast<const char*>(tallyway_ui_blob) + it->offset, it->size);
}

std::expected<std::string, std::string> read_embedded(std::string_view path) {
    const auto bytes = embedded_file(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    return std::string(*bytes);
}

void release_embedded_pages() {
    // Whole pages inside the blob only: its first and last page may hold other read-only data.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(tallyway_ui_blob) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(tallyway_ui_blob_end) / page * page;
    // The pages are the executable's own, unchanged: dropping them costs nothing but a page fault from the
    // page cache should they be read again.
    if (begin < end)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

web_root::AssetTable embedded_asset_table() {
    web_root::AssetTable table;
    table.version = config::version; // the UI is built and embedded with the host
    for (const auto& entry : embedded_entries())
        table.keys.emplace_back(entry.path);
    table.read = [](std::string_view key) { return read_embedded(key); };
    table.after_copy = release_embedded_pages;
    return table;
}

} // namespace app_lib::assets
