// The real host under Xvfb with a private session bus: a page of the app drives the tray through the bridge,
// the test plays the desktop's tray watcher, and a page of another origin is refused.
#include "host_process.h"
#include "page_server.h"
#include "tray_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using desktop_test::HostProcess;
using desktop_test::next_report;
using desktop_test::PageServer;
using desktop_test::TrayWatcher;

namespace {

// Runs in every page the host loads (TALLYWAY_TEST_PAGE_SCRIPT) and reports each step on the host's output.
// With `appSteps` false the app's own page does nothing, so only a foreign page can have touched the tray.
std::string page_script(bool app_steps) {
    return R"JS((async (appSteps) => {
  const report = (value) => window.webkit.messageHandlers.tallywayTestReport.postMessage(JSON.stringify(value));
  const bridge = window.__TALLYWAY_HOST__;
  if (!bridge) {
    // Not an app page: try the transport directly, as a hostile page would.
    let result;
    try {
      result = { ok: await window.webkit.messageHandlers.tallywayBridge.postMessage(
        { key: "guessed", cmd: "sync_tray_state", args: { phase: "done", remainingSec: 0 } }) };
    } catch (error) {
      result = { error: String(error && error.message || error) };
    }
    report({ step: "foreign", origin: location.origin, internals: typeof window.__TALLYWAY_INTERNALS__, result });
    return;
  }
  if (!appSteps) return;
  const attempt = (cmd, args) => bridge.invoke(cmd, args).then((ok) => ({ ok }), (error) => ({ error }));
  await bridge.listen("navigate-pomodoro", (payload) => report({ step: "event", payload }));
  report({ step: "ready", origin: location.origin, sameObject: bridge === window.__TALLYWAY_INTERNALS__,
           badArgs: await attempt("sync_tray_state", { phase: "running", remainingSec: -1 }),
           sync: await attempt("sync_tray_state", { phase: "running", remainingSec: 61 }) });
  window.tallywayTestStartCountdown = async () =>
    report({ step: "started", result: await attempt("start_tray_countdown", { endsAtMs: Date.now() + 2500 }) });
})()JS" + std::string(app_steps ? "true" : "false") +
           ");\n";
}

std::filesystem::path write_page_script(const std::filesystem::path& dir, bool app_steps = true) {
    const auto file = dir / "page-script.js";
    std::ofstream(file) << page_script(app_steps);
    return file;
}

TEST(DesktopBridge, PageDrivesTheTrayCountdownAndHearsTheTrayClick) {
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.owns_name()) << "another watcher runs on this bus";
    const auto home = desktop_test::fresh_dir("bridge");
    HostProcess host(home, {"TALLYWAY_TEST_PAGE_SCRIPT=" + write_page_script(home).string(),
                            "TALLYWAY_TEST_STDIN_COMMANDS=1"});
    ASSERT_TRUE(watcher.wait_for_item(30s)) << "the tray item never registered";

    GVariant* id = watcher.property("Id");
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(g_variant_get_string(id, nullptr), "pomodoro-tray");
    g_variant_unref(id);
    GVariant* pixmaps = watcher.property("IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
    gint32 width = 0, height = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
    EXPECT_EQ(width, 44);
    EXPECT_EQ(height, 44);
    EXPECT_EQ(g_variant_n_children(bytes), 44u * 44u * 4u);
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);

    const auto ready = next_report(host, "ready", 60s);
    ASSERT_TRUE(ready) << "the page never reported";
    EXPECT_NE(ready->find("sameObject\\\":true"), std::string::npos) << *ready;
    EXPECT_NE(ready->find("remainingSec"), std::string::npos)
        << "the argument error names the key: " << *ready;
    EXPECT_NE(ready->find("\\\"sync\\\":{\\\"ok\\\":null}"), std::string::npos) << *ready;
    const auto synced = watcher.wait_for_label("01:01", 0, 10s);
    ASSERT_TRUE(synced);

    // The app's own focus-timer store stops any countdown as it starts; a countdown started before that stop
    // reaches the host would be cancelled by it.
    ASSERT_TRUE(host.wait_for_text("bridge command: stop_tray_countdown", 30s))
        << "the app's page never stopped the countdown as it started";
    ASSERT_TRUE(host.send("script window.tallywayTestStartCountdown()"));
    const auto started = next_report(host, "started", 10s);
    ASSERT_TRUE(started);
    EXPECT_NE(started->find("{\\\"ok\\\":null}"), std::string::npos) << *started;
    // The start clears the title first; an empty label from before "01:01" does not count.
    const auto cleared = watcher.wait_for_label("", *synced + 1, 5s);
    ASSERT_TRUE(cleared);
    // The end instant is 2.5 s after the page's clock and the host ticks once a second after each title: a
    // command that arrives late or a tick that wakes late on a loaded machine skips a second, so which of
    // 00:02, 00:01 and 00:00 show is not fixed. At least one does, counting down, before 完成. (The app's
    // start-up stop may have cleared the title after "01:01" as well, so empty labels do not count.)
    const auto done = watcher.wait_for_label("完成", *cleared, 10s);
    const auto labels = watcher.labels();
    std::string seen;
    for (const auto& label : labels)
        seen += " \"" + label + "\"";
    ASSERT_TRUE(done) << "the countdown never ended; labels:" << seen;
    std::vector<std::string> ticks;
    std::copy_if(labels.begin() + static_cast<std::ptrdiff_t>(*cleared) + 1,
                 labels.begin() + static_cast<std::ptrdiff_t>(*done), std::back_inserter(ticks),
                 [](const std::string& label) { return !label.empty(); });
    EXPECT_FALSE(ticks.empty()) << "no countdown on the label; labels:" << seen;
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_TRUE(ticks[i] == "00:02" || ticks[i] == "00:01" || ticks[i] == "00:00") << seen;
        if (i > 0) {
            EXPECT_LT(ticks[i], ticks[i - 1]) << "the countdown must go down a second a tick:" << seen;
        }
    }
    const auto shown_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(watcher.wait_for_label("", *done, 6s)) << "the label was never cleared";
    EXPECT_GE(std::chrono::steady_clock::now() - shown_at, 2500ms) << "完成 stays for 3 seconds";
    GVariant* label = watcher.property("XAyatanaLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(g_variant_get_string(label, nullptr), "");
    g_variant_unref(label);

    // Right and middle clicks do nothing; the left click reaches the page, once.
    ASSERT_TRUE(watcher.click("ContextMenu"));
    ASSERT_TRUE(watcher.click("SecondaryActivate"));
    ASSERT_TRUE(watcher.click("Activate"));
    const auto event = next_report(host, "event", 10s);
    ASSERT_TRUE(event) << "the page never heard navigate-pomodoro";
    EXPECT_NE(event->find("\\\"payload\\\":null"), std::string::npos) << *event;
    EXPECT_FALSE(next_report(host, "event", 500ms)) << "only the left click counts";
}

TEST(DesktopBridge, APageOfAnotherOriginCannotCallCommands) {
    TrayWatcher watcher;
    PageServer foreign("<!doctype html><html><body><h1>elsewhere</h1></body></html>");
    ASSERT_FALSE(foreign.url().empty());
    const auto home = desktop_test::fresh_dir("bridge-foreign");
    HostProcess host(home, {"TALLYWAY_TEST_PAGE_SCRIPT=" + write_page_script(home, false).string(),
                            "TALLYWAY_TEST_OPEN_URL=" + foreign.url()});
    const auto report = next_report(host, "foreign", 60s);
    ASSERT_TRUE(report) << "the foreign page never reported";
    EXPECT_NE(report->find(foreign.url().substr(0, foreign.url().size() - 1)), std::string::npos) << *report;
    EXPECT_NE(report->find("internals\\\":\\\"undefined"), std::string::npos)
        << "no bridge object: " << *report;
    EXPECT_NE(report->find("refused"), std::string::npos) << *report;
    ASSERT_TRUE(watcher.wait_for_item(10s));
    // The app's own page may clear the title as it starts; the foreign "done" must never show.
    for (const auto& label : watcher.labels())
        EXPECT_NE(label, "完成") << "the foreign page's command reached the tray";
}

} // namespace
