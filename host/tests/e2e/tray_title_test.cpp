// The tray item's Title and ToolTip carry the countdown as well as its label, for status hosts that show no
// label (KDE Plasma reads the title and tool tip): read over D-Bus while the real host counts down.
#include "host_process.h"
#include "tray_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

using namespace std::chrono_literals;
using desktop_test::HostProcess;
using desktop_test::next_report;
using desktop_test::TrayWatcher;

namespace {

// On the app's loopback page (which has the bridge only once the host trusts the origin of the port it
// bound), starts a countdown of ten and a half minutes through the host bridge when the test asks.
constexpr const char* page_script = R"JS((async () => {
  const report = (value) => window.webkit.messageHandlers.tallywayTestReport.postMessage(JSON.stringify(value));
  if (!location.origin.startsWith("http://127.0.0.1:")) return;
  if (!window.__TALLYWAY_HOST__) { report({ step: "no bridge" }); return; }
  window.tallywayTestStartCountdown = async () => {
    try {
      await window.__TALLYWAY_HOST__.invoke("start_tray_countdown", { endsAtMs: Date.now() + 630000 });
      report({ step: "started" });
    } catch (error) {
      report({ step: "failed", error: String(error) });
    }
  };
  report({ step: "ready" });
})();)JS";

std::string string_property(TrayWatcher& watcher, const char* name) {
    GVariant* value = watcher.property(name);
    if (value == nullptr)
        return "<missing>";
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(value, nullptr)
                           : "<not a string>";
    g_variant_unref(value);
    return text;
}

// The tool tip's title: the third member of (icon name, icon pixmaps, title, description).
std::string tool_tip_title(TrayWatcher& watcher) {
    GVariant* value = watcher.property("ToolTip");
    if (value == nullptr)
        return "<missing>";
    std::string text = "<not a tool tip>";
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
        GVariant* title = g_variant_get_child_value(value, 2);
        text = g_variant_get_string(title, nullptr);
        g_variant_unref(title);
    }
    g_variant_unref(value);
    return text;
}

} // namespace

TEST(DesktopTray, TitleAndToolTipCarryTheCountdown) {
    const auto home = desktop_test::fresh_dir("tray-title");
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.owns_name()) << "another watcher runs on this bus";
    const auto script = home / "page-script.js";
    std::ofstream(script) << page_script;
    HostProcess host(home,
                     {"TALLYWAY_TEST_PAGE_SCRIPT=" + script.string(), "TALLYWAY_TEST_STDIN_COMMANDS=1"});
    ASSERT_TRUE(watcher.wait_for_item(30s)) << "the tray item never registered";
    ASSERT_TRUE(next_report(host, "ready", 60s)) << "the page never got the bridge";
    // The app's own focus-timer store stops any countdown as it starts; one started before that stop reaches
    // the host would be cleared by it.
    ASSERT_TRUE(host.wait_for_text("bridge command: stop_tray_countdown", 30s))
        << "the app's page never stopped the countdown as it started";
    ASSERT_TRUE(host.send("script window.tallywayTestStartCountdown()"));
    ASSERT_TRUE(next_report(host, "started", 30s)) << "the page could not start a countdown";

    // The label announces each tick; the properties are read after it and hold the same text.
    const std::regex countdown(R"(10:[0-2]\d)");
    const auto ticking = [&] {
        const auto labels = watcher.labels();
        return std::ranges::any_of(labels,
                                   [&](const std::string& l) { return std::regex_match(l, countdown); });
    };
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !ticking() && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ticking()) << "no countdown on the tray label";
    const std::string title = string_property(watcher, "Title");
    EXPECT_TRUE(std::regex_match(title, countdown)) << title;
    EXPECT_TRUE(std::regex_match(tool_tip_title(watcher), countdown)) << tool_tip_title(watcher);
    EXPECT_FALSE(next_report(host, "failed", 100ms));
    EXPECT_FALSE(next_report(host, "no bridge", 100ms));
}
