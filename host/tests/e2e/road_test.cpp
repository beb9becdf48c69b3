// The whole road in the real host against a real local service: a new user registers on the app's own screens
// with the code the service sends, creates a task, and after a restart is still signed in with the task
// listed; a newer UI bundle published with tools/release/publish is found, verified and downloaded, and the
// next start serves it.
#include "host_process.h"
#include "service_process.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using desktop_test::HostProcess;
using desktop_test::LocalService;
using desktop_test::next_report;

namespace {

constexpr const char* k_task_title = "整理桌面端发布清单";
constexpr const char* k_new_ui_version = "1.2.1";
// A file only the newer bundle carries: the page asks its own origin for it.
constexpr const char* k_release_marker = "road-release.txt";

// Runs in every page the host loads and works the UI as a user would: fields get text the way typing gives
// it (value and an input event), buttons get clicks. PHASE picks the part of the road: "signup" on the first
// start, "signed-in" after a restart, "updated" after the update.
constexpr const char* page_script = R"JS((async (phase) => {
  const report = (value) => window.webkit.messageHandlers.tallywayTestReport.postMessage(JSON.stringify(value));
  if (!location.origin.startsWith("http://127.0.0.1:") || !window.__TALLYWAY_HOST__) return;
  const until = async (test, what, ms = 30000) => {
    for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
      const value = test();
      if (value) return value;
    }
    throw new Error("timed out waiting for " + what + " at " + location.pathname);
  };
  const button = (name, scope = document) => [...scope.querySelectorAll("button")].find(
    (b) => b.getAttribute("aria-label") === name || b.textContent.replace(/\s/g, "") === name);
  const type = (field, text) => {
    field.focus();
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const taskListed = () => location.pathname === "/app/tasks/" && document.body.innerText.includes("TASK_TITLE");
  try {
    if (phase === "signup") {
      if (location.pathname === "/app/login/" || location.pathname === "/app/tasks/") {
        (await until(() => document.querySelector('a[href="/app/register/"]'), "the link to registration")).click();
      }
      const email = await until(() => document.getElementById("register-email"), "the registration form");
      type(email, "road-" + Date.now() + "@example.com");
      button("获取验证码").click();
      await until(() => !button("获取验证码"), "the code to be sent");
      type(document.getElementById("register-code"), "EMAIL_CODE");
      type(document.getElementById("register-password"), "correct horse 8");
      document.querySelector('form button[type="submit"]').click();
      await until(() => location.pathname === "/app/tasks/" && button("新建任务"), "the tasks screen");
      button("新建任务").click();
      const title = await until(() => document.querySelector('[role="dialog"] [placeholder="请输入任务内容"]'),
                                "the task editor");
      type(title, "TASK_TITLE");
      // The editor's own dialog: the day's quote may be open beside it.
      const editor = title.closest('[role="dialog"]');
      (await until(() => button("保存", editor), "the editor's save button")).click();
      await until(taskListed, "the new task in the list");
      report({ step: "signed-up", session: localStorage.getItem("app_auth_session") !== null });
    } else if (phase === "signed-in") {
      await until(taskListed, "the task listed after the restart");
      report({ step: "signed-in" });
    } else if (phase === "updated") {
      await until(taskListed, "the task listed after the update");
      const answer = await fetch("/MARKER", { cache: "no-store" });
      report({ step: "updated", status: answer.status, text: (await answer.text()).trim() });
    }
  } catch (error) {
    report({ step: "failed", error: String(error && error.message || error) });
  }
})("PHASE");
)JS";

fs::path write_script(const fs::path& home, const std::string& phase) {
    std::string source = page_script;
    const auto put = [&](const std::string& name, const std::string& value) {
        for (size_t at; (at = source.find(name)) != std::string::npos;)
            source.replace(at, name.size(), value);
    };
    put("EMAIL_CODE", desktop_test::k_email_code);
    put("TASK_TITLE", k_task_title);
    put("MARKER", k_release_marker);
    put("PHASE", phase);
    const fs::path file = home / ("road-" + phase + ".js");
    std::ofstream(file) << source;
    return file;
}

// What the page did, for a failure message: its loads and reports.
std::string page_trace(const HostProcess& host) {
    std::string out;
    for (const auto& line : host.lines()) {
        if (line.starts_with("page loaded: ") || line.starts_with("page report: "))
            out += line + "\n";
    }
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_for_file_text(const fs::path& file, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        if (read_file(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// A copy of the built UI bundle with one file more, published as version 1.2.1 with the release tool into the
// service's publishing folder.
testing::AssertionResult publish_newer_ui(const fs::path& home, const LocalService& service) {
    const fs::path dist = home / "ui-1.2.1";
    fs::copy(TALLYWAY_UI_DIST, dist, fs::copy_options::recursive);
    std::ofstream(dist / k_release_marker) << k_new_ui_version << "\n";
    const std::string command =
        std::string("'") + TALLYWAY_SOURCE_DIR + "/tools/release/publish' --web-version " + k_new_ui_version +
        " --notes 'road test' --ui-dist '" + dist.string() + "' --out '" + service.desktop_dir().string() +
        "' --base-url '" + service.origin() + "/desktop' --key '" + TALLYWAY_SIGNING_KEY + "' >'" +
        (home / "publish.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "publish failed: " << read_file(home / "publish.log");
    return testing::AssertionSuccess();
}

TEST(DesktopRoad, RegisterCreateATaskRestartSignedInThenAPublishedUiIsServedAfterTheUpdate) {
    if (!fs::is_regular_file(TALLYWAY_SIGNING_KEY))
        GTEST_SKIP() << "no signing key beside the trusted public key: " << TALLYWAY_SIGNING_KEY;
    const fs::path home = desktop_test::fresh_dir("road");
    LocalService service(home);
    ASSERT_TRUE(service.wait_until_listening(20s))
        << "the local service did not start (see " << service.log() << ")";
    const std::string origin = "TALLYWAY_SERVICE_ORIGIN=" + service.origin();
    const auto script = [&](const std::string& phase) {
        return "TALLYWAY_TEST_PAGE_SCRIPT=" + write_script(home, phase).string();
    };
    const fs::path state_file = home / "data/com.orvane.tallyway.desktop/update-state.json";

    {
        HostProcess host(home, {origin, script("signup")});
        const auto signed_up = next_report(host, "signed-up", 60s);
        ASSERT_TRUE(signed_up) << "registration or the new task did not complete:\n" << page_trace(host);
        EXPECT_NE(signed_up->find("session\\\":true"), std::string::npos) << *signed_up;
        ASSERT_TRUE(desktop_test::wait_for_local_storage(home, "app_auth_session", 20s))
            << "the session never reached the disk";
    }

    ASSERT_TRUE(publish_newer_ui(home, service));
    {
        HostProcess host(home, {origin, script("signed-in")});
        EXPECT_TRUE(next_report(host, "signed-in", 60s)) << "not signed in with the task after a restart:\n"
                                                         << page_trace(host);
        // The check 3 s after start downloads and verifies the bundle and records it for the next start.
        ASSERT_TRUE(
            wait_for_file_text(state_file, std::string("\"pendingWebVersion\": \"") + k_new_ui_version, 60s))
            << "the update was never recorded: " << read_file(state_file);
        EXPECT_TRUE(host.wait_for_text(std::string("downloading web update ") + k_new_ui_version, 5s));
    }

    HostProcess host(home, {origin, script("updated")});
    const auto updated = next_report(host, "updated", 60s);
    ASSERT_TRUE(updated) << "no report after the update:\n" << page_trace(host);
    EXPECT_NE(updated->find("status\\\":200"), std::string::npos) << *updated;
    EXPECT_NE(updated->find(std::string("text\\\":\\\"") + k_new_ui_version), std::string::npos) << *updated;
    EXPECT_TRUE(host.wait_for_text(std::string("activating pending web update ") + k_new_ui_version, 5s));
    EXPECT_NE(read_file(state_file).find(std::string("\"webVersion\": \"") + k_new_ui_version),
              std::string::npos)
        << read_file(state_file);
}

} // namespace
