// The UI bundle compiled into the host: every file of ui/dist comes back byte for byte, from the table and
// from the disk copy seeded from it.
#include "assets/embedded_ui.h"

#include "platform/fake/fake_platform.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using app_lib::assets::embedded_entries;
using app_lib::assets::read_embedded;
using host_test::read_file;

TEST(EmbeddedUi, EveryBundleFileComesBackByteForByte) {
    const fs::path dist = TALLYWAY_UI_DIST;
    std::set<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
        on_disk.insert(key);
        auto data = read_embedded(key);
        ASSERT_TRUE(data.has_value()) << key << ": " << data.error();
        EXPECT_EQ(*data, read_file(entry.path())) << key;
    }
    std::set<std::string> embedded;
    for (const auto& e : embedded_entries())
        embedded.insert(e.path);
    EXPECT_EQ(embedded, on_disk);
}

TEST(EmbeddedUi, UnknownPathsAreErrors) {
    for (const char* path : {"", "/", "/app/tasks/", "/app/tasks/index.htm", "app/tasks/index.html"}) {
        EXPECT_FALSE(read_embedded(path).has_value()) << path;
    }
}

TEST(EmbeddedUi, SeedsTheDiskCopyByteForByte) {
    host_test::TempDir tmp;
    const fs::path data = tmp.path() / "data";
    app_lib::platform::fake::FakePlatform app(
        {.app_data = data, .logs = data / "logs", .resources = tmp.path() / "no-resources"});
    const auto root =
        app_lib::web_root::ensure_web_root_on_disk(app, app_lib::assets::embedded_asset_table());
    ASSERT_TRUE(root.has_value()) << root.error();
    const fs::path dist = TALLYWAY_UI_DIST;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const fs::path relative = fs::relative(entry.path(), dist);
        EXPECT_EQ(read_file(*root / relative), read_file(entry.path())) << relative;
    }
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(*root))
        written += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(written, files);
}
