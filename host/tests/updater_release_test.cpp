// The release tool's output, served as the local service serves it, read by the real update check.
#include "update/check.h"
#include "update/native.h"
#include "update/semver.h"
#include "web_root/web_root.h"

#include "updater_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace app_lib::update;

namespace {

struct Published : host_test::UpdaterFixture {
    fs::path out = home.path() / "publish";
    fs::path dist = home.path() / "dist";

    Published() {
        host_test::write_file(dist / "app/tasks/index.html", "<!DOCTYPE html><p>published</p>");
        host_test::write_file(dist / "assets/app.js", "console.log(1)");
        fs::create_directories(out);
        EXPECT_TRUE(server.serve_folder("/desktop", out.string()));
    }

    void publish(const std::string& options) {
        host_test::run_command(std::string(TALLYWAY_SOURCE_DIR) + "/tools/release/publish --out " +
                               host_test::quote(out) + " --base-url " + server.origin() + "/desktop --key " +
                               host_test::quote(key.secret_path()) + " --ui-dist " + host_test::quote(dist) +
                               " " + options + " >/dev/null");
    }
};

} // namespace

TEST(ReleaseTool, PublishedUiBundleIsDownloadedAndActivatedAtTheNextStart) {
    Published f;
    f.publish("--web-version 1.2.1 --notes '列表更快'");

    const auto result = check_for_updates(f.app, f.config, CheckKind::Manual);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(f.message_texts(),
              std::vector<std::string>{"新版本 1.2.1 已下载完成（当前 1.2.0）。\n\n列表更快\n\n"
                                       "下次启动应用时将自动生效，无需现在重启。"});
    const auto root = app_lib::web_root::ensure_web_root_on_disk(f.app, {});
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ(*root, f.cache() / "1.2.1");
    EXPECT_EQ(host_test::read_file(*root / "app/tasks/index.html"), "<!DOCTYPE html><p>published</p>");
    // Publishing lists the bundle's files; the copy is complete only with all of them.
    EXPECT_EQ(host_test::read_file(*root / "ui-files.txt"), "31 app/tasks/index.html\n14 assets/app.js\n");
    fs::remove(*root / "assets/app.js");
    EXPECT_FALSE(app_lib::web_root::has_app_entry(*root));
}

TEST(ReleaseTool, PublishedNativeTreeReplacesTheInstalledOne) {
    Published f;
    const fs::path built = f.home.path() / "built";
    host_test::write_file(built / "bin/tallyway", "new binary");
    fs::permissions(built / "bin/tallyway", fs::perms::owner_all);
    const fs::path installed = f.home.path() / "opt/tallyway";
    host_test::write_file(installed / native::install_marker, "");
    host_test::write_file(installed / "bin/tallyway", "old binary");
    fs::permissions(installed / "bin/tallyway", fs::perms::owner_all);
    f.config.install_root = installed;
    f.publish("--web-version 1.2.0 --native-version 1.3.0 --native-tree " + host_test::quote(built));
    f.app.queue_answer(true);

    const auto result = check_for_updates(f.app, f.config, CheckKind::Automatic);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(host_test::read_file(installed / "bin/tallyway"), "new binary");
    EXPECT_TRUE(fs::exists(installed / native::install_marker));
    EXPECT_EQ(f.app.restarts, 1);
}

TEST(ReleaseTool, RefusesVersionsThatAreNotPlainSemanticVersions) {
    Published f;
    // The host's version parser refuses every one of these too.
    for (const char* version :
         {"../1.2.1", "1.2", "1.2.1/x", "1.2.1 x", "1.0.0-01", "1.0.0-a..b", "1.0.0+", "01.2.3"}) {
        ASSERT_FALSE(app_lib::update::parse_version(version).has_value()) << version;
        const std::string command = std::string(TALLYWAY_SOURCE_DIR) + "/tools/release/publish --out " +
                                    host_test::quote(f.out) + " --ui-dist " + host_test::quote(f.dist) +
                                    " --key " + host_test::quote(f.key.secret_path()) + " --web-version '" +
                                    version + "' >/dev/null 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << version;
    }
    EXPECT_TRUE(fs::is_empty(f.out));
}

TEST(ReleaseTool, UiOnlyPublishKeepsThePreviousNativePackage) {
    Published f;
    const fs::path built = f.home.path() / "built";
    host_test::write_file(built / "bin/tallyway", "new binary");
    fs::permissions(built / "bin/tallyway", fs::perms::owner_all);
    f.publish("--web-version 1.2.0 --native-version 1.3.0 --native-tree " + host_test::quote(built));
    const auto before = nlohmann::json::parse(host_test::read_file(f.out / "desktop-manifest.json"));
    const auto latest_before = nlohmann::json::parse(host_test::read_file(f.out / "latest.json"));

    f.publish("--web-version 1.2.1");
    const auto after = nlohmann::json::parse(host_test::read_file(f.out / "desktop-manifest.json"));
    const auto latest_after = nlohmann::json::parse(host_test::read_file(f.out / "latest.json"));
    EXPECT_EQ(after["webVersion"], "1.2.1");
    EXPECT_EQ(after["nativeVersion"], "1.3.0");
    EXPECT_EQ(after["platforms"]["linux-x86_64"]["native"], before["platforms"]["linux-x86_64"]["native"]);
    EXPECT_FALSE(after["platforms"]["linux-x86_64"]["native"].is_null());
    EXPECT_EQ(latest_after["version"], "1.3.0");
    EXPECT_EQ(latest_after["platforms"], latest_before["platforms"]);
}
