/*
 * Parses the two manifest formats and fetches them from the service origin. The desktop manifest
 * carries separate UI and native versions, a required-native flag and optional web and native
 * artifacts per platform. The latest manifest carries one version and one artifact per platform.
 * from_latest maps it onto the desktop shape: that version for both, no web artifacts,
 * native_required false. fetch_manifest asks for the desktop manifest first and falls back to the
 * latest one only on a 404.
 */
#include "update/manifest.h"

#include "json_read/json_read.h"
#include "log/log.h"

#include <tallyway/expected_try.h>

namespace app_lib::update::manifest {
namespace {

using nlohmann::json;

// Both fields must be present strings. `what` only labels the error text.
std::expected<Artifact, std::string> read_artifact(const json& value, std::string_view what) {
    if (!value.is_object())
        return std::unexpected(json_read::type_error(value, "an artifact map for " + std::string(what)));
    auto url = TRY(json_read::required_string(value, "url"));
    auto signature = TRY(json_read::required_string(value, "signature"));
    return Artifact{.url = std::move(url), .signature = std::move(signature)};
}

// A missing key yields an empty optional. A present map is parsed, and its errors fail the whole
// manifest.
std::expected<std::optional<Artifact>, std::string> read_optional_artifact(const json& object,
                                                                           const char* key) {
    const auto* value = TRY(json_read::optional_object(object, key));
    if (value == nullptr)
        return std::optional<Artifact>();
    return std::optional<Artifact>(TRY(read_artifact(*value, std::string("`") + key + "`")));
}

// Parse errors pass through unchanged. A valid document whose top level is not an object is
// rejected with `what` in the message.
std::expected<json, std::string> read_object_document(std::string_view text, std::string_view what) {
    auto doc = TRY(json_read::parse(text));
    if (!doc.is_object())
        return std::unexpected(json_read::type_error(doc, what));
    return doc;
}

std::string decode_error(const std::string& reason) {
    return "error decoding response body: " + reason;
}

// Plain concatenation with no separator handling. An origin ending in "/" gives "//desktop/...".
std::string joined(std::string_view origin, std::string_view path) {
    return std::string(origin) + std::string(path);
}

} // namespace

std::expected<DesktopManifest, std::string> parse_desktop_manifest(std::string_view text) {
    const auto doc = TRY(read_object_document(text, "a desktop manifest object"));
    DesktopManifest m;
    m.web_version = TRY(json_read::required_string(doc, "webVersion"));
    m.native_version = TRY(json_read::required_string(doc, "nativeVersion"));
    m.notes = TRY(json_read::optional_string(doc, "notes"));
    const auto* platforms = TRY(json_read::required_object(doc, "platforms"));
    // Every platform entry must be an object. One bad entry fails the whole manifest, not just
    // that platform.
    for (const auto& [key, value] : platforms->items()) {
        if (!value.is_object())
            return std::unexpected(json_read::type_error(value, "a platform map for `" + key + "`"));
        auto web = TRY(read_optional_artifact(value, "web"));
        auto native = TRY(read_optional_artifact(value, "native"));
        m.platforms.emplace(key, PlatformArtifacts{.web = std::move(web), .native = std::move(native)});
    }
    // Read after the platforms, so a manifest missing this flag still fails, only later.
    m.native_required = TRY(json_read::required_bool(doc, "nativeRequired"));
    return m;
}

std::expected<LatestManifest, std::string> parse_latest_manifest(std::string_view text) {
    const auto doc = TRY(read_object_document(text, "a latest manifest object"));
    LatestManifest m;
    m.version = TRY(json_read::required_string(doc, "version"));
    m.notes = TRY(json_read::optional_string(doc, "notes"));
    const auto* platforms = TRY(json_read::required_object(doc, "platforms"));
    // Here each platform's value must itself be the artifact map, with no web/native level in
    // between.
    for (const auto& [key, value] : platforms->items())
        m.platforms.emplace(key, TRY(read_artifact(value, "`" + key + "`")));
    return m;
}

// Taking `latest` by value lets its notes and artifacts be moved rather than copied.
DesktopManifest from_latest(LatestManifest latest) {
    DesktopManifest m{
        .web_version = latest.version,
        .native_version = latest.version,
        .notes = std::move(latest.notes),
        .platforms = {},
        .native_required = false,
    };
    // With no web artifact, a UI step driven by this manifest fails with "manifest missing web
    // artifact".
    for (auto& [key, artifact] : latest.platforms)
        m.platforms.emplace(key, PlatformArtifacts{.web = std::nullopt, .native = std::move(artifact)});
    return m;
}

std::string desktop_manifest_url(std::string_view service_origin) {
    return joined(service_origin, "/desktop/desktop-manifest.json");
}

std::string latest_manifest_url(std::string_view service_origin) {
    return joined(service_origin, "/desktop/latest.json");
}

std::expected<DesktopManifest, std::string> fetch_manifest(HttpClient& client,
                                                           std::string_view service_origin) {
    // A transport error returns here. Only a response with a status code goes on.
    const auto response = TRY(client.get(desktop_manifest_url(service_origin)));
    if (response.status >= 200 && response.status <= 299) {
        // body_error is checked before parsing, so a body that was cut short is never parsed.
        if (response.body_error)
            return std::unexpected(*response.body_error);
        auto parsed = parse_desktop_manifest(response.body);
        if (!parsed)
            return std::unexpected(decode_error(parsed.error()));
        return parsed;
    }
    // Only a 404 falls back. Any other non-2xx status fails, for example "manifest HTTP 503
    // Service Unavailable".
    if (response.status == 404) {
        log::info(log_target, "desktop-manifest.json not found, falling back to latest.json");
        return fetch_manifest_from_latest(client, service_origin);
    }
    return std::unexpected("manifest HTTP " + status_text(response.status));
}

std::expected<DesktopManifest, std::string> fetch_manifest_from_latest(HttpClient& client,
                                                                       std::string_view service_origin) {
    const auto response = TRY(client.get(latest_manifest_url(service_origin)));
    // There is no further fallback. A non-2xx status here fails the check, and the status test
    // runs before the body_error test.
    if (response.status < 200 || response.status > 299)
        return std::unexpected("latest HTTP " + status_text(response.status));
    if (response.body_error)
        return std::unexpected(*response.body_error);
    auto parsed = parse_latest_manifest(response.body);
    if (!parsed)
        return std::unexpected(decode_error(parsed.error()));
    return from_latest(std::move(*parsed));
}

} // namespace app_lib::update::manifest
