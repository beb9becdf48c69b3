// One host per loopback port: a second instance ends at once with the bind message and status 101, while the
// first keeps serving and writes its log into the log folder.
#include "host_process.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::HostProcess;

TEST(DesktopInstance, ASecondInstanceEndsWithTheBindMessageAndTheLogLandsInTheLogFolder) {
    const fs::path home = desktop_test::fresh_dir("instance");
    HostProcess first(home);
    ASSERT_TRUE(first.wait_for_text("Serving UI at " + first.loopback_origin(), 60s))
        << "the first instance never served its UI";

    // Same data folder, same port: what a user starting the app twice gets.
    HostProcess second(home);
    const auto status = second.wait_for_exit(60s);
    ASSERT_TRUE(status) << "the second instance kept running";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 101);
    const std::string port = std::to_string(desktop_test::ui_port_for(home));
    EXPECT_TRUE(second.wait_for_text("web server failed to bind 127.0.0.1:" + port, 0ms));
    EXPECT_TRUE(second.wait_for_text("quit other Tallyway instances if running", 0ms));

    const fs::path log_file = home / "data/com.orvane.tallyway.desktop/logs/Tallyway.log";
    std::ifstream in(log_file);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("[app_lib][INFO] Serving UI at " + first.loopback_origin() + "/app/tasks/"),
              std::string::npos)
        << log_file << ":\n"
        << log;
    EXPECT_FALSE(first.wait_for_exit(0ms)) << "the first instance ended too";
}

TEST(DesktopMenu, AboutShowsBothVersionsAndQuitEndsTheApp) {
    // GTK's untranslated labels, whatever the machine's language.
    HostProcess host(desktop_test::fresh_dir("menu"),
                     {"LC_ALL=C.UTF-8", "LANGUAGE=", "TALLYWAY_TEST_MENU_ITEMS=About Tallyway|退出Tallyway"});
    EXPECT_TRUE(host.wait_for_text("about dialog: Tallyway 1.2.0 (UI 1.2.0)", 60s))
        << "no about dialog with the version line";
    const auto status = host.wait_for_exit(30s);
    ASSERT_TRUE(status) << "the quit item did not end the app";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(host.wait_for_text("menu activated: 退出Tallyway", 0ms));
}
