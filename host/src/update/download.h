#pragma once
// Artifacts (UI bundles, native packages) are downloaded into a file of their own instead of memory, then
// mapped for verifying and unpacking. The file is temporary: it goes away with the value, whether the
// download, the verification or the install failed or not, and so do the folders made for it.

#include "update/http_client.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::update {

class DownloadedFile {
  public:
    // GET `url` within `limits` into `file` (replaced if present; missing parent folders are made). A failed
    // request, a body that did not arrive whole or a file error is the error text, with nothing left behind.
    // The status code is not examined: callers verify what arrived.
    static std::expected<DownloadedFile, std::string>
    fetch(const std::string& url, const std::filesystem::path& file, const DownloadLimits& limits);

    DownloadedFile(DownloadedFile&&) noexcept;
    DownloadedFile& operator=(DownloadedFile&&) = delete;
    ~DownloadedFile();

    long status() const;
    std::string_view bytes() const;

  private:
    struct State;
    explicit DownloadedFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace app_lib::update
