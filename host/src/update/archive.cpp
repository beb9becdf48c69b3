#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <vector>

namespace app_lib::update {
namespace {

namespace fs = std::filesystem;

using ReadArchive = std::unique_ptr<struct archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<struct archive, decltype(&archive_write_free)>;

// The entry path as components below the root, or nullopt when it is absolute or climbs with "..".
// "./a//b/" gives {"a", "b"}; "." and "./" give {} (the root itself).
std::optional<std::vector<std::string>> contained_components(std::string_view path) {
    if (path.starts_with('/'))
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// Whether a symbolic link at `link_parts` with target `target` stays inside the root. Targets climb first and
// then descend ("../lib/x.so"); a ".." after a descending step is refused, because the step may itself be a
// link and make the lexical answer wrong. With the link's own folders real (the writer refuses to create
// anything through a link), this makes the lexical check exact.
bool link_target_inside(const std::vector<std::string>& link_parts, std::string_view target) {
    if (target.empty() || target.starts_with('/'))
        return false;
    size_t depth = link_parts.size() - 1; // folders above the link
    bool descended = false;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        const std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            if (descended || depth == 0)
                return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            descended = true;
        }
        start = end + 1;
    }
    return true;
}

fs::path join(const fs::path& dest, const std::vector<std::string>& parts) {
    fs::path out = dest;
    for (const auto& part : parts)
        out /= part;
    return out;
}

std::string in_quotes(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string archive_message(struct archive* a, std::string_view fallback) {
    const char* text = archive_error_string(a);
    return text != nullptr ? std::string(text) : std::string(fallback);
}

} // namespace

std::expected<void, std::string> extract_tar_gz(std::string_view archive, const fs::path& dest_path,
                                                const ArchiveLimits& limits) {
    // Entries are written by absolute path below the folder, and the writer refuses any path that passes
    // through a symbolic link, so the folder is resolved first: a symlinked home or data folder is fine.
    std::error_code resolve_ec;
    const fs::path dest = fs::canonical(dest_path, resolve_ec);
    if (resolve_ec)
        return std::unexpected("unpacking failed: resolve " + dest_path.string() + ": " +
                               resolve_ec.message());
    ReadArchive reader(archive_read_new(), archive_read_free);
    WriteArchive writer(archive_write_disk_new(), archive_write_free);
    if (!reader || !writer)
        return std::unexpected("unpacking failed: out of memory");
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Paths are made absolute below after checking them, so the "no absolute paths" guard stays off; the
    // others still refuse to write through a symbolic link or a ".." that slipped past.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME);
    if (archive_read_open_memory(reader.get(), archive.data(), archive.size()) != ARCHIVE_OK)
        return std::unexpected("unpacking failed: " +
                               archive_message(reader.get(), "cannot read the archive"));

    bool checked_filter = false;
    std::uint64_t entries = 0;
    std::uint64_t total_bytes = 0;
    while (true) {
        struct archive_entry* entry = nullptr;
        const int header = archive_read_next_header(reader.get(), &entry);
        if (header == ARCHIVE_EOF)
            break;
        if (header < ARCHIVE_WARN)
            return std::unexpected("unpacking failed: " +
                                   archive_message(reader.get(), "bad archive header"));
        if (!checked_filter) {
            if (archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
                return std::unexpected("unpacking failed: the archive is not gzip-compressed");
            checked_filter = true;
        }

        if (++entries > limits.max_entries)
            return std::unexpected("unpacking failed: the archive holds more than " +
                                   std::to_string(limits.max_entries) + " entries");
        const la_int64_t declared = archive_entry_size(entry);
        total_bytes += declared > 0 ? std::uint64_t(declared) : 0;
        if (total_bytes > limits.max_total_bytes)
            return std::unexpected("unpacking failed: the archive unpacks to more than " +
                                   std::to_string(limits.max_total_bytes) + " bytes");

        const char* raw_path = archive_entry_pathname(entry);
        const std::string path = raw_path != nullptr ? raw_path : "";
        const auto parts = contained_components(path);
        if (!parts)
            return std::unexpected("unpacking failed: archive entry " + in_quotes(path) +
                                   " points outside the destination folder");
        if (parts->empty())
            continue; // the root folder itself

        // A hard link names another archive path; it must stay inside too, and is rebased like the entry.
        const char* hard = archive_entry_hardlink(entry);
        const bool is_hard_link = hard != nullptr;
        if (is_hard_link) {
            const auto target = contained_components(hard);
            if (!target || target->empty())
                return std::unexpected("unpacking failed: hard link " + in_quotes(path) + " -> " +
                                       in_quotes(hard) + " points outside the destination folder");
            archive_entry_set_hardlink(entry, join(dest, *target).c_str());
        } else {
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
            case AE_IFDIR:
                break;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                if (target == nullptr || !link_target_inside(*parts, target))
                    return std::unexpected("unpacking failed: symbolic link " + in_quotes(path) + " -> " +
                                           in_quotes(target != nullptr ? target : "") +
                                           " points outside the destination folder");
                break;
            }
            default:
                return std::unexpected("unpacking failed: archive entry " + in_quotes(path) +
                                       " is not a file, folder "
                                       "or link");
            }
        }
        archive_entry_set_pathname(entry, join(dest, *parts).c_str());

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return std::unexpected("unpacking failed: " +
                                   archive_message(writer.get(), "cannot create " + path));
        if (archive_entry_size(entry) > 0 && !is_hard_link) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int r = ARCHIVE_OK;
            while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return std::unexpected("unpacking failed: " +
                                           archive_message(writer.get(), "cannot write " + path));
            }
            if (r != ARCHIVE_EOF)
                return std::unexpected("unpacking failed: " +
                                       archive_message(reader.get(), "cannot read " + path));
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return std::unexpected("unpacking failed: " +
                                   archive_message(writer.get(), "cannot finish " + path));
    }
    if (!checked_filter && archive_filter_code(reader.get(), 0) != ARCHIVE_FILTER_GZIP)
        return std::unexpected("unpacking failed: the archive is not gzip-compressed");
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return std::unexpected("unpacking failed: " + archive_message(writer.get(), "cannot finish writing"));
    return {};
}

} // namespace app_lib::update
