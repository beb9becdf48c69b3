#pragma once
// The steps of an over-the-air UI bundle update: unpack a verified archive into "web-cache"/<version>, record
// it as pending for the next start, and prune cache folders nobody needs any more.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::platform {
class Platform;
}

namespace app_lib::update::web_ota {

// Unpacks `archive` (gzip tar, already verified) into ".staging-<version>" beside the final folder, checks
// that it holds app/tasks/index.html at its top, flushes it and renames it to "<version>" (replacing an older
// copy). Returns the final folder.
std::expected<std::filesystem::path, std::string>
install_web_bundle(const platform::Platform& app, std::string_view version, std::string_view archive);

// Where the archive of `version` is downloaded to: a staging entry of the cache root, so that a prune removes
// it if a crash left it behind.
std::expected<std::filesystem::path, std::string> download_path(const platform::Platform& app,
                                                                std::string_view version);

// Loads the update state, sets the pending version and folder, saves it.
std::expected<void, std::string> persist_pending_web_update(const platform::Platform& app,
                                                            std::string_view version,
                                                            const std::filesystem::path& dir);

// Removes every staging entry of the cache root (".staging-*", and "*.tmp" from older releases unless a kept
// version has that name) and every folder whose name is not in `keep`; plain files stay. Removal failures are
// ignored; failing to list the root is an error.
std::expected<void, std::string> prune_old_caches(const platform::Platform& app,
                                                  const std::vector<std::string>& keep);

} // namespace app_lib::update::web_ota
