#pragma once
// Unpacking of downloaded gzip tar archives (UI bundles and native install trees).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace app_lib::update {

// Unpacks the gzip-compressed tar `archive` into the existing folder `dest`. Only regular files, folders,
// symbolic links and hard links are accepted, and nothing may land outside `dest`: an entry path that is
// absolute or climbs with "..", a symbolic link whose target leaves `dest`, or a hard link to a path outside
// it fails the whole unpack with an error naming the entry. `dest` may lie behind symbolic links. Permission
// bits are kept apart from set-id bits, and the process's file-creation mask applies. On an error, what was
// unpacked so far stays in `dest`.
// Bounds on what one archive may unpack to, so a small archive cannot fill the disk.
struct ArchiveLimits {
    std::uint64_t max_total_bytes = std::uint64_t(2) << 30;
    std::uint64_t max_entries = 100'000;
};

std::expected<void, std::string> extract_tar_gz(std::string_view archive, const std::filesystem::path& dest,
                                                const ArchiveLimits& limits = {});

} // namespace app_lib::update
