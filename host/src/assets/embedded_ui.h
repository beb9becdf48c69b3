#pragma once
// The UI bundle compiled into the host: its files stored as they are in one blob, with an index, generated
// from ui/dist.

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
    size_t size;
};

// Every embedded file, sorted by path.
std::span<const EmbeddedEntry> embedded_entries();

// The bytes of one embedded file, in the host's own image (valid for the life of the process), or an error
// when the path is not in the table.
std::expected<std::string_view, std::string> embedded_file(std::string_view path);

// The same bytes as a string of their own.
std::expected<std::string, std::string> read_embedded(std::string_view path);

// Unmaps the pages of the embedded files that reading them brought into this process (they stay in the page
// cache): a seeded copy on disk is served instead, and the process's memory should not count them.
void release_embedded_pages();

// The same files as the table the disk copy of the UI is seeded from; it releases its pages once copied.
web_root::AssetTable embedded_asset_table();

} // namespace app_lib::assets
