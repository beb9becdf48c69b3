#pragma once
// What the updater needs from the build's configuration, gathered in one value so tests can point it at a
// local server, a test key and a temporary install tree.

#include "update/http_client.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace app_lib::update {

struct UpdaterConfig {
    bool enabled = false;
    std::string service_origin;  // manifests live under <origin>/desktop/
    std::string public_key;      // Minisign key text every download must verify against
    std::string platform_key;    // the `platforms` entry this build reads
    std::string running_version; // the native version of this build
    std::chrono::milliseconds manifest_time_limit{30000};
    DownloadLimits download_limits{}; // UI bundles and native packages
    // Root of the self-contained install tree the native updater may replace; none when this build does not
    // run from one (a build tree, a system package).
    std::optional<std::filesystem::path> install_root;
};

// The compiled-in configuration; the install tree is found from the running executable.
UpdaterConfig built_in_config();

} // namespace app_lib::update
