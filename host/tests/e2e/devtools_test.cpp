// The developer tools item of the window menu toggles the inspector by asking the inspector whether it is
// open, so an inspector the user closed from its own window is noticed: the item opens it again instead of
// "closing" one that is gone.
#include "host_process.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using desktop_test::HostProcess;

namespace {

// The host's own answer to "are the developer tools open?", which decides what the item does next.
std::string devtools_state(HostProcess& host) {
    if (!host.send("devtools state"))
        return "host ended";
    return host.wait_for_line("devtools open: ", 30s).value_or("no answer");
}

} // namespace

TEST(DesktopMenu, DeveloperToolsFollowTheInspectorClosedFromItsOwnWindow) {
    HostProcess host(desktop_test::fresh_dir("devtools"), {"TALLYWAY_TEST_STDIN_COMMANDS=1"});
    ASSERT_TRUE(host.wait_for_line("page loaded: ", 60s)) << "the app's page never loaded";
    EXPECT_EQ(devtools_state(host), "devtools open: no");

    ASSERT_TRUE(host.send("menu 开发者工具"));
    ASSERT_TRUE(host.wait_for_line("inspector shown", 60s)) << "the item did not open the inspector";
    EXPECT_EQ(devtools_state(host), "devtools open: yes");

    ASSERT_TRUE(host.send("close inspector window"));
    ASSERT_TRUE(host.wait_for_line("closing the inspector window", 30s)) << "the inspector had no window";
    ASSERT_TRUE(host.wait_for_line("inspector closed", 30s)) << "closing its window left the inspector open";
    EXPECT_EQ(devtools_state(host), "devtools open: no");

    // A host that kept its own flag would take this for the second press and close nothing.
    ASSERT_TRUE(host.send("menu 开发者工具"));
    ASSERT_TRUE(host.wait_for_line("inspector shown", 60s)) << "the item did not open the inspector again";
    EXPECT_EQ(devtools_state(host), "devtools open: yes");

    ASSERT_TRUE(host.send("menu 开发者工具"));
    ASSERT_TRUE(host.wait_for_line("inspector closed", 30s)) << "the second press did not close it";
    EXPECT_EQ(devtools_state(host), "devtools open: no");
}
