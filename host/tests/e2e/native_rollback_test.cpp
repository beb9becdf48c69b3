// A native update that never finishes starting is rolled back by the real host binary: run from an install
// tree freshly swapped in by the updater, its first start is recorded, and the start after one that never
// confirmed puts the previous tree back and runs it.
#include "host_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `exe` without a display (a real start-up would stop there with status 101) and with its data folders
// inside `home`; its exit status, and its output in `out`.
int run_without_display(const fs::path& exe, const fs::path& home, const fs::path& out) {
    const std::string command = "env DISPLAY= WAYLAND_DISPLAY= HOME='" + home.string() + "' XDG_DATA_HOME='" +
                                (home / "data").string() + "' XDG_CACHE_HOME='" + (home / "cache").string() +
                                "' XDG_CONFIG_HOME='" + (home / "config").string() + "' timeout 60 '" +
                                exe.string() + "' >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DesktopNativeRollback, AnUpdateThatNeverConfirmsGoesBackToThePreviousTree) {
    const fs::path home = desktop_test::fresh_dir("native-rollback");
    const fs::path root = home / "opt" / "tallyway";
    const fs::path previous = home / "opt" / ".tallyway.update-old";
    // The tree the updater just swapped in: this build's host, marked as never started.
    fs::create_directories(root / "bin");
    fs::copy_file(TALLYWAY_HOST_BIN, root / "bin/tallyway");
    write_file(root / "tallyway-install-tree", "");
    write_file(root / "tallyway-update-unconfirmed", "installed\n");
    // The tree it replaced, kept beside it.
    write_file(previous / "tallyway-install-tree", "");
    write_file(previous / "bin/tallyway", "#!/bin/sh\necho previous tree running\n");
    fs::permissions(previous / "bin/tallyway", fs::perms::owner_all);

    // First start: recorded, then it fails for want of a display, before it could confirm.
    EXPECT_EQ(run_without_display(root / "bin/tallyway", home, home / "first.log"), 101)
        << read_file(home / "first.log");
    EXPECT_EQ(read_file(root / "tallyway-update-unconfirmed"), "started\n");
    EXPECT_TRUE(fs::exists(previous / "bin/tallyway"));

    // Second start of the same tree: the previous tree is back in place and runs instead.
    EXPECT_EQ(run_without_display(root / "bin/tallyway", home, home / "second.log"), 0)
        << read_file(home / "second.log");
    EXPECT_NE(read_file(home / "second.log").find("previous tree running"), std::string::npos)
        << read_file(home / "second.log");
    EXPECT_EQ(read_file(root / "bin/tallyway"), "#!/bin/sh\necho previous tree running\n");
    EXPECT_FALSE(fs::exists(root / "tallyway-update-unconfirmed"));
    EXPECT_FALSE(fs::exists(previous)) << "the tree that failed is removed";
}
