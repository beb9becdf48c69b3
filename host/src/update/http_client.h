#pragma once
// The updater's HTTP client (libcurl, opened at the first request): plain GET requests, no custom headers;
// bodies in memory or, for large artifacts, in a file.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace app_lib::update {

struct HttpResponse {
    long status = 0;
    std::string body;
    // Set when the status line arrived but the body did not arrive whole: the client's description.
    std::optional<std::string> body_error;
};

// Bounds on one artifact download, so a stalled or endless answer cannot hold the check or fill the memory.
struct DownloadLimits {
    std::uint64_t max_bytes = std::uint64_t(512) << 20;
    std::chrono::milliseconds deadline{std::chrono::minutes(15)};
    // Slower than `low_speed_bytes` per second for `low_speed_time` ends the transfer.
    long low_speed_bytes = 1024;
    std::chrono::seconds low_speed_time{60};
};

// An open file a download writes its body into; `path` names it in error texts.
struct BodyFile {
    int fd = -1;
    std::filesystem::path path;
};

class HttpClient {
  public:
    // `total_limit` bounds each request from connecting to the last body byte; nullopt means no limit.
    static std::expected<HttpClient, std::string>
    create(std::optional<std::chrono::milliseconds> total_limit);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // An error (the client's description) when no response arrived: bad URL, no connection, TLS failure,
    // time limit. Redirects are followed (http and https only).
    std::expected<HttpResponse, std::string> get(const std::string& url);

    // get() within `limits` on top of the client's own limit: a body beyond `max_bytes`, a transfer past the
    // deadline or one too slow for too long fails with a description (a body cut short is `body_error`).
    std::expected<HttpResponse, std::string> download(const std::string& url, const DownloadLimits& limits);

    // download() with the body written to `file` instead of `HttpResponse::body` (which stays empty); a
    // failed write ends the transfer with the file's error text as `body_error`.
    std::expected<HttpResponse, std::string> download_to(const std::string& url, const BodyFile& file,
                                                         const DownloadLimits& limits);

  private:
    struct Impl;
    std::expected<HttpResponse, std::string>
    perform(const std::string& url, const std::optional<DownloadLimits>& limits, const BodyFile* file);
    explicit HttpClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// "503 Service Unavailable": the three-digit code and its standard reason phrase, or "<unknown status code>".
std::string status_text(long status);

} // namespace app_lib::update
