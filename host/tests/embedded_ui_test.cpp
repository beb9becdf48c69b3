#include "assets/embedded_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using app_lib::assets::embedded_entries;
using app_lib::assets::read_embedded;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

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
