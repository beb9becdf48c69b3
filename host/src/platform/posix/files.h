#pragma once
// File operations on the POSIX system calls, with the system's error text ("read /a/b: Is a directory"),
// never an exception.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace app_lib::platform::posix {

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

struct OpenedFile {
    int fd = -1; // the caller closes it
    std::uint64_t size = 0;
};

// Opens a file for reading and tells its size.
std::expected<OpenedFile, std::string> open_for_reading(const std::filesystem::path& path);

// Creates the file or truncates it and writes `bytes`; no flush to stable storage.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Writes every byte to an open descriptor, retrying after interruptions; the error names `path`.
std::expected<void, std::string> write_all(int fd, std::string_view bytes, const std::filesystem::path& path);

// Replaces `target` atomically: a temporary file of its own in the same folder, flushed to stable storage,
// renamed over the old one, so an interrupted replace leaves either the old or the new file. Replaces running
// at the same time each use their own temporary file; the last rename wins.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& target,
                                                         std::string_view bytes);

// Flushes every file and folder under `dir` (and `dir` itself) to stable storage, so that a rename of the
// folder that follows never publishes a tree whose files a crash could still lose.
std::expected<void, std::string> flush_tree(const std::filesystem::path& dir);

// The same for several trees (or files) at once: one flush for each file system they lie on.
std::expected<void, std::string> flush_trees(std::span<const std::filesystem::path> paths);

// A new content for `target`, written to a temporary file of its own beside it but not yet in place and not
// flushed: the caller flushes it together with other files (flush_trees on `temporary()`), then commits,
// which renames it over `target`. Dropped without a commit, the temporary file is removed.
class StagedReplace {
  public:
    static std::expected<StagedReplace, std::string> write(const std::filesystem::path& target,
                                                           std::string_view bytes);
    StagedReplace(StagedReplace&& other) noexcept;
    StagedReplace& operator=(StagedReplace&&) = delete;
    ~StagedReplace();
    const std::filesystem::path& temporary() const { return m_temporary; }
    // The rename alone: once flushed, the file is whole under either name, so a crash that loses the rename
    // leaves the old file, as if the replace had not happened.
    std::expected<void, std::string> commit();

  private:
    StagedReplace(std::filesystem::path target, std::filesystem::path temporary)
        : m_target(std::move(target)), m_temporary(std::move(temporary)) {}
    std::filesystem::path m_target;
    std::filesystem::path m_temporary; // empty once committed or moved from
};

// Exchanges the two folders' names in one step (both must exist). False, with nothing changed, when the file
// system cannot do that; an error text for any other failure.
std::expected<bool, std::string> exchange_directories(const std::filesystem::path& a,
                                                      const std::filesystem::path& b);

// A whole file mapped read-only into memory: its bytes are read from the page cache on demand, so a large
// download is never copied onto the heap. The view stays valid while the value lives.
class MappedFile {
  public:
    static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();
    std::string_view bytes() const { return {static_cast<const char*>(m_data), m_size}; }

  private:
    MappedFile(void* data, std::size_t size) : m_data(data), m_size(size) {}
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// "{what} {path}: {system text for err}"
std::string os_error(std::string_view what, const std::filesystem::path& path, int err);
std::string os_error(std::string_view what, const std::filesystem::path& path, const std::error_code& ec);

} // namespace app_lib::platform::posix
