#pragma once
// Native self-update on Linux: the release's package is a gzip tar of a whole install tree. It is found
// through latest.json, verified with the same Minisign key as UI bundles, unpacked beside the running install
// tree, swapped in, and the application restarts from the new tree.

#include "update/download.h"
#include "update/http_client.h"
#include "update/manifest.h"
#include "update/updater_config.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app_lib::platform {
class Platform;
}

namespace app_lib::update::native {

// An install tree carries this file at its root. Only such a tree is ever replaced, so a build run from a
// build folder or a system prefix such as /usr is never touched.
inline constexpr const char* install_marker = "tallyway-install-tree";
// The executable inside an install tree.
inline constexpr const char* executable_path = "bin/tallyway";
// A tree the updater has just swapped in carries this file until its binary has started once ("installed",
// then "started"); the tree it replaced waits beside it until then, as the way back.
inline constexpr const char* unconfirmed_marker = "tallyway-update-unconfirmed";

struct NativeRelease {
    std::string version;
    std::optional<std::string> notes;
    manifest::Artifact package;
};

// Whether this copy can replace itself: it runs from an install tree (with the marker) and has a public key.
bool can_update_itself(const UpdaterConfig& config);

class NativeUpdater {
  public:
    // Fails when this build cannot update itself: no install tree, no public key.
    static std::expected<NativeUpdater, std::string> build(const UpdaterConfig& config);

    // Reads latest.json; nullopt when it does not publish a version newer than the running one.
    std::expected<std::optional<NativeRelease>, std::string> check();
    // The package, downloaded beside the install tree and verified against the public key.
    std::expected<DownloadedFile, std::string> download(const NativeRelease& release);
    // Unpacks the package beside the install tree and swaps it in.
    std::expected<void, std::string> install(std::string_view package);

  private:
    explicit NativeUpdater(UpdaterConfig config) : m_config(std::move(config)) {}
    UpdaterConfig m_config;
};

// Replaces the install tree at `root` with the tree in `package`, which must be complete (marker and an
// executable bin/tallyway). The new tree is staged in a hidden sibling folder, marked unconfirmed, flushed
// and exchanged with the old one in one step; the old tree is kept at previous_tree_path(root). On any
// failure the old tree stays in place.
std::expected<void, std::string> replace_install_tree(const std::filesystem::path& root,
                                                      std::string_view package);

// Where the tree an update replaced waits until the new one has started: ".<name>.update-old" beside it.
std::filesystem::path previous_tree_path(const std::filesystem::path& root);

enum class InstallTreeStart {
    Confirmed,  // no update on probation: start as usual
    FirstStart, // the first start of a freshly installed tree: start, then confirm once the UI is up
    RolledBack, // an earlier start of this tree never confirmed: the previous tree is back; restart into it
};

// Run at every start of an install tree, before anything else. The second start of a tree that never
// confirmed swaps the previous tree back (the failed one is removed). An error when that cannot be done;
// without a previous tree the new one stays and its mark is dropped.
std::expected<InstallTreeStart, std::string> begin_install_tree_start(const std::filesystem::path& root);

// The binary started fine (window and loopback server up): drop the mark and the previous tree.
std::expected<void, std::string> confirm_install_tree_start(const std::filesystem::path& root);

// The install tree the running executable belongs to, if it is one.
std::optional<std::filesystem::path> running_install_root();

// Build, check, download, install, then ask the platform to restart the application.
std::expected<void, std::string> run_native_update(platform::Platform& app, const UpdaterConfig& config);

} // namespace app_lib::update::native
