// The release host serves its UI from the bundle on disk through the loopback server: the page's origin is
// http://127.0.0.1:PORT (the port TALLYWAY_UI_PORT names), so its local storage outlives a restart; without a
// usable disk copy the embedded UI stays. Development builds (updater off) never start the log or the server,
// so these tests skip there.
#include "host_process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::HostProcess;

namespace {

// Reports the page's origin and the value a previous run left in local storage, then leaves one.
fs::path write_probe(const fs::path& home) {
    const fs::path script = home / "probe.js";
    std::ofstream(script) << R"JS((() => {
  const previous = localStorage.getItem('disk-ui-probe');
  localStorage.setItem('disk-ui-probe', 'kept');
  window.webkit.messageHandlers.tallywayTestReport.postMessage(
      { origin: location.origin, path: location.pathname, previous });
})();)JS";
    return script;
}

bool logged(const HostProcess& host, const std::string& text) {
    for (const auto& line : host.lines()) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// The log runs only in the release configuration.
bool release_build(const HostProcess& host) {
    return logged(host, "][app_lib");
}

} // namespace

TEST(DesktopDiskUi, ServesTheUiFromLoopbackAndKeepsLocalStorageAcrossRestarts) {
    const fs::path home = desktop_test::fresh_dir("disk-ui");
    const std::string probe = "TALLYWAY_TEST_PAGE_SCRIPT=" + write_probe(home).string();
    {
        HostProcess host(home, {probe});
        const auto loaded = host.wait_for_line("page loaded: ", 60s);
        ASSERT_TRUE(loaded.has_value()) << "the host never reported a page load";
        if (!release_build(host))
            GTEST_SKIP() << "updater off in this build: the embedded UI is used";
        const std::string page = host.loopback_origin() + "/app/tasks/";
        EXPECT_TRUE(logged(host, "[app_lib][INFO] Serving UI at " + page));
        EXPECT_EQ(*loaded, "page loaded: " + page);
        const auto report = host.wait_for_line("page report: ", 30s);
        ASSERT_TRUE(report.has_value());
        EXPECT_NE(report->find("\"origin\":\"" + host.loopback_origin() + "\""), std::string::npos)
            << *report;
        EXPECT_NE(report->find(R"("previous":null)"), std::string::npos) << *report;
        EXPECT_TRUE(fs::is_regular_file(home / "data/com.orvane.tallyway.desktop/update-state.json"));
        ASSERT_TRUE(desktop_test::wait_for_local_storage(home, "disk-ui-probe", 20s));
    }
    HostProcess again(home, {probe});
    const auto report = again.wait_for_line("page report: ", 60s);
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(report->find(R"("previous":"kept")"), std::string::npos) << *report;
    EXPECT_FALSE(logged(again, "seeding embedded web assets")) << "the copy from the first start is reused";
}

TEST(DesktopDiskUi, UnreadableStateFileKeepsTheEmbeddedUi) {
    const fs::path home = desktop_test::fresh_dir("disk-ui-fallback");
    const fs::path data = home / "data/com.orvane.tallyway.desktop";
    // A malformed file is set aside and replaced by the default; one that cannot be read at all (here a
    // folder in its place) still keeps the embedded UI.
    fs::create_directories(data / "update-state.json");
    HostProcess host(home);
    const auto loaded = host.wait_for_line("page loaded: ", 60s);
    ASSERT_TRUE(loaded.has_value());
    if (!release_build(host))
        GTEST_SKIP() << "updater off in this build: the embedded UI is used";
    EXPECT_TRUE(logged(host, "[app_lib][ERROR] web root unavailable, falling back to embedded assets: "));
    EXPECT_FALSE(logged(host, "Serving UI at"));
    EXPECT_EQ(*loaded, "page loaded: tallyway://localhost/app/tasks/");
    const auto text = host.wait_for_line("page text: ", 30s);
    EXPECT_TRUE(text.has_value()) << "the embedded UI shows";
}
