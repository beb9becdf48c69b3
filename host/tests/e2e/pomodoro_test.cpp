// A real focus session in the real host: the page signs a fresh user up with the local service, starts a
// session on the pomodoro screen, the tray label counts down, and a tray click brings the screen back.
#include "host_process.h"
#include "service_process.h"
#include "tray_watcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

using namespace std::chrono_literals;
using desktop_test::HostProcess;
using desktop_test::LocalService;
using desktop_test::next_report;
using desktop_test::TrayWatcher;

namespace {

// Runs in every page the host loads. On the app's loopback origin it signs a new user up straight with the
// service the host hands the page (the sign-in screens have tests of their own), then works the pomodoro
// screen as a user would and reports each step on the host's output.
constexpr const char* page_script = R"JS((async () => {
  const report = (value) => window.webkit.messageHandlers.tallywayTestReport.postMessage(JSON.stringify(value));
  if (!location.origin.startsWith("http://127.0.0.1:") || !window.__TALLYWAY_HOST__) return;
  const api = window.__TALLYWAY_API_ROOT__;
  const until = async (test, what, ms = 20000) => {
    for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
      const value = test();
      if (value) return value;
    }
    throw new Error("timed out waiting for " + what);
  };
  const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
  const overlay = () => document.querySelector('[role="region"][aria-label="专注中"]');
  try {
    if (!localStorage.getItem("app_auth_session")) {
      const post = async (path, body) => {
        const response = await fetch(api + path, {
          method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
        if (!response.ok) throw new Error(path + " answered " + response.status);
        return response.status === 204 ? null : response.json();
      };
      const email = "desktop-pomodoro-" + Date.now() + "@example.com";
      await post("/v1/auth/email/send-code", { email, purpose: "register" });
      const tokens = await post("/v1/auth/register", { email, password: "correct horse 8", code: "EMAIL_CODE" });
      localStorage.setItem("app_auth_session", JSON.stringify({
        accessToken: tokens.accessToken, refreshToken: tokens.refreshToken, userEmail: email,
        userId: tokens.user.id, hasPassword: true, userPhone: null }));
      location.assign("/app/pomodoro/");
      return;
    }
    if (location.pathname !== "/app/pomodoro/") return;
    (await until(() => button("开始"), "the start button")).click();
    const running = await until(overlay, "the focus overlay");
    report({ step: "running", countdown: running.querySelector('[role="timer"]').textContent });

    // leave for the tasks screen inside the app, as the sidebar would
    history.pushState(null, "", "/app/tasks/");
    dispatchEvent(new PopStateEvent("popstate"));
    await until(() => location.pathname === "/app/tasks/" && !overlay(), "the tasks screen");
    report({ step: "left" });

    await until(() => location.pathname === "/app/pomodoro/" && overlay(), "the pomodoro screen after the tray click");
    report({ step: "back" });
    button("提前完成").click();
    await until(() => document.body.innerText.includes("本次专注已完成"), "the finished session");
    report({ step: "done" });
  } catch (error) {
    report({ step: "failed", error: String(error && error.message || error) });
  }
})();
)JS";

// The first label at index `from` or later that matches `pattern`, within `timeout`.
std::optional<size_t> wait_for_label_like(TrayWatcher& watcher, const std::regex& pattern, size_t from,
                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const auto labels = watcher.labels();
        for (size_t i = from; i < labels.size(); ++i) {
            if (std::regex_match(labels[i], pattern))
                return i;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

TEST(DesktopPomodoro, FocusSessionCountsDownInTheTrayAndATrayClickBringsItsScreen) {
    const auto home = desktop_test::fresh_dir("pomodoro");
    LocalService service(home);
    ASSERT_TRUE(service.wait_until_listening(20s))
        << "the local service did not start (see " << service.log() << ")";
    TrayWatcher watcher;
    ASSERT_TRUE(watcher.owns_name()) << "another watcher runs on this bus";
    const auto script = home / "page-script.js";
    std::string source = page_script;
    source.replace(source.find("EMAIL_CODE"), 10, desktop_test::k_email_code);
    std::ofstream(script) << source;
    HostProcess host(home, {"TALLYWAY_TEST_PAGE_SCRIPT=" + script.string(),
                            "TALLYWAY_SERVICE_ORIGIN=" + service.origin()});
    ASSERT_TRUE(watcher.wait_for_item(30s)) << "the tray item never registered";

    const auto running = next_report(host, "running", 90s);
    ASSERT_TRUE(running) << "the session never started on the page";
    EXPECT_NE(running->find("countdown\\\":\\\"2"), std::string::npos) << *running;

    // A 25-minute session: the host counts down on its own, one label a second.
    const std::regex countdown(R"(2[45]:\d\d)");
    const auto first = wait_for_label_like(watcher, countdown, 0, 5s);
    ASSERT_TRUE(first) << "no countdown on the tray label";
    const auto later = wait_for_label_like(watcher, countdown, *first + 1, 5s);
    ASSERT_TRUE(later) << "the tray label did not tick";
    EXPECT_NE(watcher.labels()[*first], watcher.labels()[*later]);

    ASSERT_TRUE(next_report(host, "left", 20s)) << "the page never left the pomodoro screen";
    ASSERT_TRUE(watcher.click("Activate"));
    ASSERT_TRUE(next_report(host, "back", 20s)) << "the tray click did not bring the pomodoro screen";

    const size_t before_done = watcher.labels().size();
    ASSERT_TRUE(next_report(host, "done", 20s)) << "the session did not complete";
    const auto done = watcher.wait_for_label("完成", before_done, 5s);
    ASSERT_TRUE(done) << "the tray never showed 完成";
    EXPECT_TRUE(watcher.wait_for_label("", *done + 1, 6s)) << "the tray label was not cleared after 完成";
    EXPECT_FALSE(next_report(host, "failed", 100ms));
}

} // namespace
