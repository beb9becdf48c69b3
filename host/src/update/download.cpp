/*
 * Fetches one artifact into a file of its own and hands it back memory-mapped. State holds the
 * path, the folders made for it, the HTTP status and the mapping. Its destructor is the only
 * clean-up, so every return from fetch after State exists (early error or later destruction of the
 * DownloadedFile) removes the file and the folders fetch created.
 */
#include "update/download.h"

#include "platform/posix/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <tallyway/expected_try.h>

namespace app_lib::update {

namespace fs = std::filesystem;
using platform::posix::os_error;

struct DownloadedFile::State {
    fs::path file;
    std::vector<fs::path> made_folders; // innermost first
    long status = 0;
    std::optional<platform::posix::MappedFile> mapped;

    // The mapping is dropped first, so the file is unmapped before it is removed.
    ~State() {
        mapped.reset();
        std::error_code ignored;
        fs::remove(file, ignored);
        for (const auto& folder : made_folders)
            fs::remove(folder, ignored); // only while empty: something else may have moved in meanwhile
    }
};

DownloadedFile::DownloadedFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
DownloadedFile::DownloadedFile(DownloadedFile&&) noexcept = default;
DownloadedFile::~DownloadedFile() = default;

long DownloadedFile::status() const {
    return m_state->status;
}

std::string_view DownloadedFile::bytes() const {
    return m_state->mapped ? m_state->mapped->bytes() : std::string_view();
}

std::expected<DownloadedFile, std::string> DownloadedFile::fetch(const std::string& url, const fs::path& file,
                                                                 const DownloadLimits& limits) {
    auto state = std::make_unique<State>();
    state->file = file;
    std::error_code ec;
    // Records each missing ancestor before creating any, innermost first. Example: for /a/b/c/x.gz
    // with only /a present, it records /a/b/c, then /a/b. The loop stops at the root, whose parent
    // is itself.
    for (fs::path folder = file.parent_path(); !folder.empty() && !fs::exists(folder, ec);
         folder = folder.parent_path()) {
        state->made_folders.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return std::unexpected(os_error("create", file.parent_path(), ec));

    // O_TRUNC replaces a leftover file. Mode 0600 keeps the partial download private to the user.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(os_error("create", file, errno));
    auto client = HttpClient::create(std::nullopt);
    auto response = client ? client->download_to(url, {.fd = fd, .path = file}, limits)
                           : std::expected<HttpResponse, std::string>(std::unexpected(client.error()));
    // The descriptor is closed before any result is examined, so no path leaks it. errno is saved
    // at once because later calls may overwrite it.
    const int closed = ::close(fd);
    const int close_error = errno;
    if (!response)
        return std::unexpected(response.error());
    if (response->body_error)
        return std::unexpected(*response->body_error);
    // Transfer errors take precedence. A close failure is reported only when the body itself
    // arrived whole.
    if (closed != 0)
        return std::unexpected(os_error("write", file, close_error));
    // The status is stored without checking; callers verify the content instead.
    state->status = response->status;
    // If mapping fails, `state` is destroyed on the way out and removes the file.
    state->mapped.emplace(TRY(platform::posix::MappedFile::open(file)));
    return DownloadedFile(std::move(state));
}

} // namespace app_lib::update
