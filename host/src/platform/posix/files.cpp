/*
 * Wraps POSIX file calls in std::expected results whose error text os_error builds from the
 * operation, the path and errno or an error_code. Reads and writes loop until done, retrying on
 * EINTR. Replacements go through a uniquely named temporary beside the target and then rename:
 * replace_file_atomically writes, fsyncs and renames in one call, while StagedReplace separates
 * writing from commit and its destructor removes an uncommitted temporary. flush_trees syncs each
 * file system once, exchange_directories swaps two paths where the kernel supports it, and
 * MappedFile keeps a read-only mapping until destroyed.
 */
#include "platform/posix/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace app_lib::platform::posix {

namespace fs = std::filesystem;

// Gives text such as "open /a/b: No such file or directory".
std::string os_error(std::string_view what, const std::filesystem::path& path, int err) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

std::string os_error(std::string_view what, const std::filesystem::path& path, const std::error_code& ec) {
    return std::string(what) + " " + path.string() + ": " + ec.message();
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error("open", path, errno));
    // Read straight into a string of the file's size (one read for a file that does not change meanwhile);
    // it grows if the file does.
    struct stat info {};
    // A failed fstat or a size of zero falls back to expected 0, which yields a 4096-byte first
    // buffer.
    const size_t expected =
        ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
    // The extra byte lets the final read that returns 0 run without first doubling: a 10000-byte
    // file gets 10001 bytes, one read of 10000, then a read of 0.
    std::string bytes(std::max<size_t>(expected + 1, 4096), '\0');
    size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved because close may overwrite it.
            const int err = errno;
            ::close(fd);
            return std::unexpected(os_error("read", path, err));
        }
        if (n == 0)
            break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return bytes;
}

std::expected<OpenedFile, std::string> open_for_reading(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(os_error("open", path, errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(os_error("stat", path, err));
    }
    // A negative size is clamped to 0; the caller owns the descriptor and must close it.
    return OpenedFile{.fd = fd, .size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0))};
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error("write", path, errno));
        }
        // write may take fewer bytes than offered, so the written prefix is dropped and the rest
        // sent again.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    // Truncates in place, so a reader meanwhile can see partial content; replace_file_atomically
    // avoids that.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(os_error("create", path, errno));
    auto written = write_all(fd, bytes, path);
    // A close error is reported only when the writes succeeded; otherwise the write error wins.
    if (::close(fd) != 0 && written)
        return std::unexpected(os_error("write", path, errno));
    return written;
}

namespace {

// Each replace gets its own temporary file, also when two run at once in one process.
fs::path temporary_path(const fs::path& target) {
    // Pid plus counter keeps names apart within and across processes, e.g.
    // "settings.json.4242-7.tmp".
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / (target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(counter++) + ".tmp");
}

// A new file beside `target` for writing its next content; another name is tried only when one exists.
std::expected<std::pair<fs::path, int>, std::string> create_temporary(const fs::path& target) {
    // O_EXCL never reuses an existing file; at most nine names are tried, and any error other than
    // EEXIST stops at once.
    for (int attempt = 0;; ++attempt) {
        fs::path temp = temporary_path(target);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::pair{temp, fd};
        if (errno != EEXIST || attempt == 8)
            return std::unexpected(os_error("create", temp, errno));
    }
}

} // namespace

std::expected<void, std::string> replace_file_atomically(const fs::path& target, std::string_view bytes) {
    auto created = create_temporary(target);
    if (!created)
        return std::unexpected(created.error());
    auto [temp, fd] = *created;
    // Closes the descriptor unless already closed, and removes the temporary so no stray file
    // remains.
    auto fail = [&](std::string message) -> std::expected<void, std::string> {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(std::move(message));
    };
    if (auto written = write_all(fd, bytes, temp); !written)
        return fail(written.error());
    // Flushing before the rename keeps the target name from pointing at data not yet on disk.
    if (::fsync(fd) != 0)
        return fail(os_error("flush", temp, errno));
    const int closed = ::close(fd);
    // Marked closed so that `fail` does not close it a second time.
    fd = -1;
    if (closed != 0)
        return fail(os_error("close", temp, errno));
    // The temporary lies in the target's directory, so the rename stays on one file system and
    // replaces the target in one step.
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return fail(os_error("rename", target, errno));
    // Make the rename itself durable; the new file is complete either way, so a failure here changes nothing.
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

std::expected<void, std::string> flush_tree(const fs::path& dir) {
    return flush_trees(std::span(&dir, 1));
}

// One syncfs() per file system instead of an fsync() per file and folder: on a disk without a
// journal each fsync() flushes the device's cache again, which made seeding the UI bundle dozens of times
// slower than copying it. Since Linux 5.8 syncfs() also reports a write-back error hit while it flushes.
std::expected<void, std::string> flush_trees(std::span<const fs::path> paths) {
    std::vector<dev_t> flushed;
    for (const fs::path& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return std::unexpected(os_error("stat", path, errno));
        // Paths on an already flushed device are skipped; the list is searched linearly.
        if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end())
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(os_error("open", path, errno));
        const int synced = ::syncfs(fd);
        // errno is read before close can change it.
        const int err = errno;
        ::close(fd);
        if (synced != 0)
            return std::unexpected(os_error("flush", path, err));
        flushed.push_back(info.st_dev);
    }
    return {};
}

// Writes without fsync, so durability rests on a later flush such as flush_trees before commit.
std::expected<StagedReplace, std::string> StagedReplace::write(const fs::path& target,
                                                               std::string_view bytes) {
    auto created = create_temporary(target);
    if (!created)
        return std::unexpected(created.error());
    auto [temp, fd] = *created;
    StagedReplace staged(target, temp); // removes the temporary file on every early return
    auto written = write_all(fd, bytes, temp);
    if (::close(fd) != 0 && written)
        return std::unexpected(os_error("write", temp, errno));
    if (!written)
        return std::unexpected(written.error());
    // Returning moves out of `staged`, whose emptied temporary path keeps its destructor from
    // unlinking the file.
    return staged;
}

// Clearing the source's path leaves exactly one object responsible for the temporary.
StagedReplace::StagedReplace(StagedReplace&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, fs::path())) {}

StagedReplace::~StagedReplace() {
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

// A failed rename keeps the temporary path, so the destructor still removes it; after success it
// is cleared and the target stays.
std::expected<void, std::string> StagedReplace::commit() {
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        return std::unexpected(os_error("rename", m_target, errno));
    m_temporary.clear();
    return {};
}

std::expected<bool, std::string> exchange_directories(const fs::path& a, const fs::path& b) {
    // RENAME_EXCHANGE swaps both names in one step and needs both to exist.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    const int error = errno;
    // These errors mean the kernel or file system lacks the exchange; false tells the caller to
    // use another way, while any other error is reported.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP)
        return false;
    return std::unexpected("exchange " + a.string() + " with " + b.string() + ": " + std::strerror(error));
}

std::expected<MappedFile, std::string> MappedFile::open(const fs::path& path) {
    const auto file = open_for_reading(path);
    if (!file)
        return std::unexpected(file.error());
    const auto size = static_cast<std::size_t>(file->size);
    if (size == 0) {
        ::close(file->fd);
        return MappedFile(nullptr, 0); // mmap refuses a length of 0
    }
    // The mapping is read-only and private, so nothing is ever written back to the file.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file->fd, 0);
    // errno is saved before close can change it.
    const int error = errno;
    ::close(file->fd); // the mapping keeps the file
    if (data == MAP_FAILED)
        return std::unexpected(os_error("map", path, error));
    return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

// An empty file was never mapped, so a null pointer skips munmap.
MappedFile::~MappedFile() {
    if (m_data != nullptr)
        ::munmap(m_data, m_size);
}

} // namespace app_lib::platform::posix
