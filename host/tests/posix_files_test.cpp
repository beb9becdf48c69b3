// File helpers on the system calls: a staged replace is invisible until committed and leaves nothing behind
// when dropped; whole-file reads return every byte whatever the file's size.
#include "platform/posix/files.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using app_lib::platform::posix::read_whole_file;
using app_lib::platform::posix::StagedReplace;
using host_test::read_file;
using host_test::write_file;

namespace {

size_t files_in(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

} // namespace

TEST(StagedReplace, TheTargetChangesOnlyOnCommitAndADroppedReplaceLeavesNoFile) {
    host_test::TempDir tmp;
    const fs::path target = tmp.path() / "state.json";
    write_file(target, "old");
    {
        auto staged = StagedReplace::write(target, "dropped");
        ASSERT_TRUE(staged.has_value()) << staged.error();
        EXPECT_EQ(read_file(staged->temporary()), "dropped");
        EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(files_in(tmp.path()), 1u) << "the dropped replace's temporary file is gone";

    auto staged = StagedReplace::write(target, "new");
    ASSERT_TRUE(staged.has_value()) << staged.error();
    const fs::path flushed[] = {tmp.path(), staged->temporary()};
    ASSERT_TRUE(app_lib::platform::posix::flush_trees(flushed).has_value());
    ASSERT_TRUE(staged->commit().has_value());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(files_in(tmp.path()), 1u);

    const auto missing_folder = StagedReplace::write(tmp.path() / "no-such" / "state.json", "x");
    ASSERT_FALSE(missing_folder.has_value());
    EXPECT_NE(missing_folder.error().find("no-such"), std::string::npos) << missing_folder.error();
}

TEST(ReadWholeFile, ReturnsEveryByteOfEmptySmallAndLargeFiles) {
    host_test::TempDir tmp;
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{300000}}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7);
        const fs::path file = tmp.path() / ("f" + std::to_string(size));
        write_file(file, bytes);
        const auto read = read_whole_file(file);
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, bytes) << size;
    }
    // A file whose size the system does not know ahead (as under /proc) is read to its end all the same.
    const auto status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_FALSE(read_whole_file(tmp.path() / "missing").has_value());
}
