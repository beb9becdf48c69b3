#pragma once
// The UI bundle compiled into the host: a Brotli-compressed blob and its index, generated from ui/dist.

#include "web_root/web_root.h"

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace app_lib::assets {

// One file of the embedded UI bundle; `path` is absolute from the bundle root ("/app/tasks/index.html").
struct EmbeddedEntry {
    const char* path;
    size_t offset;
    size_t compressed_size;
    size_t size;
};

// Every embedded file, sorted by path.
std::span<const EmbeddedEntry> embedded_entries();

// The decompressed bytes of one embedded file, or an error when the path is not in the table.
std::expected<std::string, std::string> read_embedded(std::string_view path);

// The same files as the table the disk copy of the UI is seeded from.
web_root::AssetTable embedded_asset_table();

} // namespace app_lib::assets
