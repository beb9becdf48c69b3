/*
 * Wraps one libcurl easy handle per HttpClient. The library is loaded lazily through dlopen, and
 * its functions are looked up once per process. Each request resets the handle, sets its options
 * and streams the body through append_body into a BodySink, which holds either a memory string or
 * a file descriptor and enforces the byte cap. The outcome becomes one of three results: an error
 * when no status arrived, a response carrying body_error when the body failed after a status, or a
 * complete response. status_text turns codes into text for error messages.
 */
#include "update/http_client.h"

#include "platform/posix/files.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace app_lib::update {
namespace {

// libcurl is opened at the first request instead of being linked: with the TLS, SSH, LDAP and Kerberos
// libraries it brings, resolving its symbols and running their constructors cost every start 10 to 20 ms
// before the window could open, and kept 3 MB of their pages in the process, while the first update check
// comes seconds after the page has painted.
struct Curl {
    // Each pointer has the exact type of the libcurl function it replaces, so calls through it are
    // type-checked like direct calls.
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
};

constexpr const char* k_curl_library = "libcurl.so.4";

std::expected<Curl, std::string> open_curl() {
    // RTLD_NOW resolves every symbol at load time, so a broken dependency fails here rather than
    // mid-request. The handle is never closed, so the pointers stay valid for the life of the
    // process.
    void* library = dlopen(k_curl_library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::unexpected(fmt::format("cannot load {}: {}", k_curl_library, dlerror()));
    Curl curl{};
    std::string missing;
    // The generic lambda deduces the pointer type from the slot. Only the first missing name is
    // kept, so the error names a single symbol.
    const auto bind = [&]<typename Function>(Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(library, name));
        if (slot == nullptr && missing.empty())
            missing = name;
    };
    bind(curl.global_init, "curl_global_init");
    bind(curl.easy_strerror, "curl_easy_strerror");
    bind(curl.easy_init, "curl_easy_init");
    bind(curl.easy_cleanup, "curl_easy_cleanup");
    bind(curl.easy_reset, "curl_easy_reset");
    bind(curl.easy_setopt, "curl_easy_setopt");
    bind(curl.easy_perform, "curl_easy_perform");
    bind(curl.easy_getinfo, "curl_easy_getinfo");
    if (!missing.empty())
        return std::unexpected(fmt::format("{} has no {}", k_curl_library, missing));
    // Global set-up is not safe to race with other threads' first use: it runs once, here.
    if (const CURLcode global = curl.global_init(CURL_GLOBAL_DEFAULT); global != CURLE_OK)
        return std::unexpected(std::string(curl.easy_strerror(global)));
    return curl;
}

// call_once makes the first caller do the loading. Its result, success or failure, is kept for
// good, so a failed load is not retried and every later caller gets the same error.
std::expected<const Curl*, std::string> loaded_curl() {
    static std::once_flag once;
    // This initial error is replaced inside call_once before anyone reads it.
    static std::expected<Curl, std::string> curl = std::unexpected(std::string());
    std::call_once(once, [] { curl = open_curl(); });
    if (!curl)
        return std::unexpected(curl.error());
    // Points into the function-local static, so the pointer outlives every client.
    return &*curl;
}

// Where the body goes: into memory, or into an open file when `fd` is set.
struct BodySink {
    std::string* body;
    std::uint64_t max_bytes;
    int fd = -1;
    const std::filesystem::path* file = nullptr;
    // Counts only the bytes accepted so far, which is what the cap is checked against.
    std::uint64_t received = 0;
    bool too_large = false;
    std::optional<std::string> write_error = std::nullopt;
};

// The write callback. It returns the byte count to continue, or 0 to make libcurl abort. Example:
// with a cap of 100, 90 received and a 20-byte chunk, 110 exceeds 100, so it sets too_large and
// aborts. With the cap at the uint64 maximum, the test never fires.
size_t append_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (sink->received + bytes > sink->max_bytes) {
        sink->too_large = true;
        return 0; // ends the transfer with a write error
    }
    if (sink->fd >= 0) {
        if (auto written = platform::posix::write_all(sink->fd, std::string_view(data, bytes), *sink->file);
            !written) {
            sink->write_error = written.error();
            return 0;
        }
    } else {
        // The memory path assumes `body` is set. perform always points it at the response.
        sink->body->append(data, bytes);
    }
    sink->received += bytes;
    return bytes;
}

// Codes outside this list fall through to the default, and so does 0 when no response arrived.
const char* reason_phrase(long status) {
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 102:
        return "Processing";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 203:
        return "Non Authoritative Information";
    case 204:
        return "No Content";
    case 205:
        return "Reset Content";
    case 206:
        return "Partial Content";
    case 207:
        return "Multi-Status";
    case 208:
        return "Already Reported";
    case 226:
        return "IM Used";
    case 300:
        return "Multiple Choices";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 305:
        return "Use Proxy";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 402:
        return "Payment Required";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 406:
        return "Not Acceptable";
    case 407:
        return "Proxy Authentication Required";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 416:
        return "Range Not Satisfiable";
    case 417:
        return "Expectation Failed";
    case 418:
        return "I'm a teapot";
    case 421:
        return "Misdirected Request";
    case 422:
        return "Unprocessable Entity";
    case 423:
        return "Locked";
    case 424:
        return "Failed Dependency";
    case 426:
        return "Upgrade Required";
    case 428:
        return "Precondition Required";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 451:
        return "Unavailable For Legal Reasons";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    case 505:
        return "HTTP Version Not Supported";
    case 506:
        return "Variant Also Negotiates";
    case 507:
        return "Insufficient Storage";
    case 508:
        return "Loop Detected";
    case 510:
        return "Not Extended";
    case 511:
        return "Network Authentication Required";
    default:
        return "<unknown status code>";
    }
}

} // namespace

// `api` points at the process-wide Curl table. `curl` is owned here and freed with the client.
// Each request reuses it after a reset.
struct HttpClient::Impl {
    const Curl* api = nullptr;
    CURL* curl = nullptr;
    std::optional<std::chrono::milliseconds> total_limit;
    ~Impl() {
        if (curl != nullptr)
            api->easy_cleanup(curl);
    }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string>
HttpClient::create(std::optional<std::chrono::milliseconds> total_limit) {
    // The first client ever created triggers the library load.
    const auto api = loaded_curl();
    if (!api)
        return std::unexpected(fmt::format("HTTP client set-up failed: {}", api.error()));
    auto impl = std::make_unique<Impl>();
    impl->api = *api;
    impl->curl = impl->api->easy_init();
    // The handle is still null here, so the Impl destructor skips the cleanup call.
    if (impl->curl == nullptr)
        return std::unexpected("HTTP client set-up failed: out of memory");
    impl->total_limit = total_limit;
    return HttpClient(std::move(impl));
}

std::expected<HttpResponse, std::string> HttpClient::get(const std::string& url) {
    return perform(url, std::nullopt, nullptr);
}

std::expected<HttpResponse, std::string> HttpClient::download(const std::string& url,
                                                              const DownloadLimits& limits) {
    return perform(url, limits, nullptr);
}

std::expected<HttpResponse, std::string> HttpClient::download_to(const std::string& url, const BodyFile& file,
                                                                 const DownloadLimits& limits) {
    return perform(url, limits, &file);
}

std::expected<HttpResponse, std::string> HttpClient::perform(const std::string& url,
                                                             const std::optional<DownloadLimits>& limits,
                                                             const BodyFile* file) {
    const Curl& api = *m_impl->api;
    CURL* curl = m_impl->curl;
    // The reset drops every option from the previous request, including a WRITEDATA pointer to
    // that call's stack-allocated sink.
    api.easy_reset(curl);
    HttpResponse response;
    // The buffer lives in this frame. It is detached again after the transfer, so the handle never
    // keeps a pointer into a finished call.
    char error[CURL_ERROR_SIZE] = {};
    api.easy_setopt(curl, CURLOPT_URL, url.c_str());
    api.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // worker threads: no SIGALRM for name look-ups
    // Only http and https are allowed, both for the first URL and for any redirect target.
    api.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    api.easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    // For plain get() there are no limits, so the cap is the uint64 maximum, which the write
    // callback can never exceed.
    BodySink sink{.body = &response.body,
                  .max_bytes = limits ? limits->max_bytes : std::numeric_limits<std::uint64_t>::max(),
                  .fd = file != nullptr ? file->fd : -1,
                  .file = file != nullptr ? &file->path : nullptr};
    api.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    std::optional<std::chrono::milliseconds> time_limit = m_impl->total_limit;
    if (limits) {
        // The tighter of the two limits applies. Example: a 10 s client limit and a 15 min
        // deadline give 10 s.
        time_limit = time_limit ? std::min(*time_limit, limits->deadline) : limits->deadline;
        // A declared length over the cap is refused before any byte arrives.
        api.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits->max_bytes));
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits->low_speed_bytes);
        api.easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits->low_speed_time.count()));
    }
    if (time_limit)
        api.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit->count()));

    const CURLcode result = api.easy_perform(curl);
    // The status is read even after a failure. It stays 0 when no status line arrived, and the
    // branch below depends on that.
    api.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    api.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // A completed transfer returns whatever its status code, 404 included. Judging the code is
    // left to the caller.
    if (result == CURLE_OK)
        return response;

    // The first matching cause names the failure: the size cap (either our callback or libcurl's
    // declared-length check), then a file write error, then libcurl's detailed buffer, then its
    // generic text for the code.
    const std::string detail =
        sink.too_large || result == CURLE_FILESIZE_EXCEEDED
            ? fmt::format("the download is larger than {} bytes", sink.max_bytes)
        : sink.write_error ? *sink.write_error
                           : (error[0] != '\0' ? std::string(error) : std::string(api.easy_strerror(result)));
    // If a status arrived, the failure becomes body_error on a returned response. Callers must
    // check it even for a 2xx code.
    if (response.status == 0)
        return std::unexpected(fmt::format("error sending request for url ({}): {}", url, detail));
    response.body_error = fmt::format("error reading response body from url ({}): {}", url, detail);
    return response;
}

std::string status_text(long status) {
    // {:03} pads to three digits, so 0 gives "000 <unknown status code>".
    return fmt::format("{:03} {}", status, reason_phrase(status));
}

} // namespace app_lib::update
