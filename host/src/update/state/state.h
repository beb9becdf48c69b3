#pragma once
// "update-state.json" in the application data directory: which UI bundle is active and where it lies, which
// downloaded bundle waits for the next start, and the native version the update check compares against.
// Every user follows load, change, save; there is no shared in-memory copy and no lock (the last save wins).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::platform {
class Platform;
}

namespace app_lib::update::state {

struct UpdateState {
    std::string web_version;
    std::string native_version;
    std::optional<std::filesystem::path> web_cache_path = std::nullopt;
    // Writers keep these two either both present or both absent.
    std::optional<std::string> pending_web_version = std::nullopt;
    std::optional<std::filesystem::path> pending_web_cache_path = std::nullopt;
    std::optional<std::string> web_build_id = std::nullopt;

    bool operator==(const UpdateState&) const = default;
};

// Both versions equal to the running application's version, nothing else known.
UpdateState default_state();

// The file's text: two-space pretty print, members in a fixed order, `webCachePath` null when absent, the
// optional members only when present, no newline at the end. Fails for a path that is not valid UTF-8.
std::expected<std::string, std::string> serialize(const UpdateState& state);
// Strict about the listed keys (required keys, types, a key repeated in one object), lenient about others.
std::expected<UpdateState, std::string> parse(std::string_view text);

std::expected<std::filesystem::path, std::string> state_path(const platform::Platform& app);

// The default state when the file does not exist (nothing is written); an error for an unreadable or
// malformed file, which is left as it is.
std::expected<UpdateState, std::string> load(const platform::Platform& app);

// Replaces the file atomically (temporary file in the same folder, flushed, renamed over the old one), so an
// interrupted save leaves either the old or the new file. Creates the data directory when missing.
std::expected<void, std::string> save(const UpdateState& state, const platform::Platform& app);

// Start-up: makes the stored native version follow the running one after a native update (or a manual
// reinstall), so the update check stops offering the version that is already installed. Writes only when the
// stored value differs; a missing file stays missing.
std::expected<void, std::string> sync_native_version(const platform::Platform& app, std::string_view running);

} // namespace app_lib::update::state
