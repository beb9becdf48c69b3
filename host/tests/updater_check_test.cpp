#include "update/check.h"
#include "update/state/state.h"
#include "web_root/web_root.h"

#include "updater_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace fs = std::filesystem;
using namespace app_lib::update;
using host_test::UpdaterFixture;

namespace {

const std::string up_to_date = "当前已是最新版本";
const std::string up_to_date_pending = "当前已是最新版本。\n\n已下载的 UI 更新将在下次启动时自动生效。";
const std::string fetch_failed =
    "无法获取更新信息，请检查网络或稍后再试。\n\n若持续失败，可从官网下载最新安装包。";

std::string primary_doc(const std::string& web, const std::string& native, const std::string& platforms,
                        bool native_required = false, const std::string& notes = "null") {
    return R"({"webVersion": ")" + web + R"(", "nativeVersion": ")" + native + R"(", "notes": )" + notes +
           R"(, "platforms": )" + platforms + R"(, "nativeRequired": )" +
           (native_required ? "true" : "false") + "}";
}

std::string linux_web(const std::string& artifact) {
    return R"({"linux-x86_64": {"web": )" + artifact + "}}";
}

void save_state(UpdaterFixture& f, const std::string& web, const std::optional<std::string>& pending = {}) {
    state::UpdateState s = state::default_state();
    s.web_version = web;
    s.native_version = "1.2.0";
    if (pending) {
        s.pending_web_version = *pending;
        s.pending_web_cache_path = f.cache() / *pending;
    }
    ASSERT_TRUE(state::save(s, f.app).has_value());
}

} // namespace

TEST(CheckForUpdates, DisabledBuildFetchesNothing) {
    for (const auto kind : {CheckKind::Automatic, CheckKind::Manual}) {
        UpdaterFixture f;
        f.config.enabled = false;
        EXPECT_TRUE(check_for_updates(f.app, f.config, kind).has_value());
        EXPECT_TRUE(f.server.requested().empty());
        const std::vector<std::string> shown = {"当前构建未启用自动更新"};
        EXPECT_EQ(f.message_texts(), kind == CheckKind::Manual ? shown : std::vector<std::string>{});
    }
}

TEST(CheckForUpdates, NetworkDownIsOneWarningAndANoticeOnlyWhenManual) {
    for (const auto kind : {CheckKind::Automatic, CheckKind::Manual}) {
        UpdaterFixture f;
        f.config.service_origin = host_test::closed_origin();
        const auto result = check_for_updates(f.app, f.config, kind);
        EXPECT_TRUE(result.has_value()) << result.error();
        const auto warnings = f.log.starting_with("WARN");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(
            warnings[0].starts_with("WARN [app_lib::update] update manifest fetch failed: error sending "
                                    "request for url (http://127.0.0.1:"))
            << warnings[0];
        EXPECT_EQ(f.message_texts(),
                  kind == CheckKind::Manual ? std::vector{fetch_failed} : std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(f.data()));
    }
}

// Each way a check can end without touching the disk, with what it returns and shows.
TEST(CheckForUpdates, EndingsWithoutADownload) {
    const struct {
        const char* name;
        std::string primary;              // empty: 404
        std::string latest;               // empty: 404
        std::optional<std::string> state; // file text; nullopt: no file
        CheckKind kind;
        const char* error; // nullptr: success
        std::vector<std::string> messages;
    } cases[] = {
        {"up to date, manual",
         primary_doc("1.2.0", "1.2.0", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Manual,
         nullptr,
         {up_to_date}},
        {"up to date, automatic",
         primary_doc("1.2.0", "1.2.0", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Automatic,
         nullptr,
         {}},
        {"manifest older than the active UI",
         primary_doc("1.1.9", "1.2.0", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Manual,
         nullptr,
         {up_to_date}},
        {"up to date with a pending UI",
         primary_doc("1.2.0", "1.2.0", linux_web("null")),
         "",
         R"({"webVersion": "1.2.0", "nativeVersion": "1.2.0", "webCachePath": null, "pendingWebVersion": "1.1.0",
             "pendingWebCachePath": "/x"})",
         CheckKind::Manual,
         nullptr,
         {up_to_date_pending}},
        {"manifest server error", "", "", std::nullopt, CheckKind::Manual, nullptr, {fetch_failed}},
        {"malformed state file is set aside for the default",
         primary_doc("1.2.5", "1.2.0", linux_web("null")),
         "",
         "{not json",
         CheckKind::Manual,
         "manifest missing web artifact",
         {}},
        {"platform missing",
         primary_doc("1.2.5", "1.2.0", R"({"darwin-aarch64": {}})"),
         "",
         std::nullopt,
         CheckKind::Manual,
         "manifest missing linux-x86_64",
         {}},
        {"invalid native version is ignored",
         primary_doc("1.2.0", "latest", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Manual,
         nullptr,
         {up_to_date}},
        {"invalid UI version",
         primary_doc("1.3", "1.2.0", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Manual,
         "invalid version \"1.3\"",
         {}},
        {"newer UI without an artifact",
         primary_doc("1.2.5", "1.2.0", linux_web("null")),
         "",
         std::nullopt,
         CheckKind::Automatic,
         "manifest missing web artifact",
         {}},
        {"only latest.json, newer",
         "",
         R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "http://x/n.tar.gz", "signature": "s"}}})",
         R"({"webVersion": "1.1.0", "nativeVersion": "1.2.0", "webCachePath": null})",
         CheckKind::Manual,
         "manifest missing web artifact",
         {}},
    };
    for (const auto& c : cases) {
        UpdaterFixture f;
        if (!c.primary.empty())
            f.primary(c.primary);
        else if (std::string(c.name) == "manifest server error")
            f.server.answer("/desktop/desktop-manifest.json", {.status = 503, .body = ""});
        if (!c.latest.empty())
            f.latest(c.latest);
        if (c.state)
            host_test::write_file(f.data() / "update-state.json", *c.state);

        const auto result = check_for_updates(f.app, f.config, c.kind);
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
        }
        EXPECT_EQ(f.message_texts(), c.messages) << c.name;
        EXPECT_TRUE(f.app.questions().empty()) << c.name;
        EXPECT_FALSE(fs::exists(f.cache())) << c.name;
    }
}

TEST(CheckForUpdates, DownloadsANewerUiThatTheNextStartActivates) {
    UpdaterFixture f;
    save_state(f, "1.2.0");
    fs::create_directories(f.cache() / "1.2.0");
    host_test::write_file(f.cache() / "1.2.0" / "app/tasks/index.html", "<!DOCTYPE html>old");
    fs::create_directories(f.cache() / "0.9.0");
    f.primary(primary_doc("1.2.5", "1.2.0",
                          linux_web(f.publish("web-1.2.5.tar.gz", host_test::ui_bundle("new"))), false,
                          "\"更快的列表\""));

    const auto result = check_for_updates(f.app, f.config, CheckKind::Automatic);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(f.message_texts(), std::vector<std::string>{
                                     "新版本 1.2.5 已下载完成（当前 "
                                     "1.2.0）。\n\n更快的列表\n\n下次启动应用时将自动生效，无需现在重启。"});
    EXPECT_EQ(
        f.log.starting_with("INFO [app_lib::update]"),
        std::vector<std::string>{"INFO [app_lib::update] downloading web update 1.2.5 (active UI 1.2.0)"});
    EXPECT_FALSE(fs::exists(f.cache() / "0.9.0")); // pruned
    std::vector<std::string> cache_entries;
    for (const auto& entry : fs::directory_iterator(f.cache()))
        cache_entries.push_back(entry.path().filename().string());
    std::ranges::sort(cache_entries);
    EXPECT_EQ(cache_entries, (std::vector<std::string>{"1.2.0", "1.2.5"}))
        << "the downloaded archive is gone";
    const auto pending = state::load(f.app);
    ASSERT_TRUE(pending.has_value()) << pending.error();
    EXPECT_EQ(pending->pending_web_version, "1.2.5");
    EXPECT_EQ(pending->pending_web_cache_path, f.cache() / "1.2.5");
    EXPECT_EQ(pending->web_version, "1.2.0");

    // The next start promotes it.
    const auto root = app_lib::web_root::ensure_web_root_on_disk(f.app, {});
    ASSERT_TRUE(root.has_value()) << root.error();
    EXPECT_EQ(*root, f.cache() / "1.2.5");
    EXPECT_EQ(host_test::read_file(*root / "app/tasks/index.html"), "<!DOCTYPE html><title>new</title>");
    const auto active = state::load(f.app);
    ASSERT_TRUE(active.has_value());
    EXPECT_EQ(active->web_version, "1.2.5");
    EXPECT_EQ(active->pending_web_version, std::nullopt);
}

TEST(CheckForUpdates, SameVersionFoundTwiceDownloadsOnce) {
    UpdaterFixture f;
    save_state(f, "1.2.0");
    f.primary(primary_doc("1.2.5", "1.2.0", linux_web(f.publish("web.tar.gz", host_test::ui_bundle()))));

    ASSERT_TRUE(check_for_updates(f.app, f.config, CheckKind::Automatic).has_value());
    ASSERT_TRUE(check_for_updates(f.app, f.config, CheckKind::Automatic).has_value());
    ASSERT_TRUE(check_for_updates(f.app, f.config, CheckKind::Manual).has_value());
    const auto requested = f.server.requested();
    EXPECT_EQ(std::ranges::count(requested, "/desktop/web.tar.gz"), 1);
    const auto messages = f.message_texts();
    ASSERT_EQ(messages.size(), 2u); // the download notice, then only the manual check's
    EXPECT_EQ(messages[1], "新版本 1.2.5 已下载完成，下次启动应用时将自动生效。");
}

TEST(CheckForUpdates, RejectedDownloadsWriteNothing) {
    const std::string bundle = host_test::ui_bundle();
    const host_test::MinisignKey stranger;
    const struct {
        const char* name;
        host_test::Reply archive;
        std::string signature; // empty: the test key's signature of `bundle` for 1.2.5; "older": for 1.2.1;
                               // "plain": with no version
        const char* error;
    } cases[] = {
        {"404 HTML page instead of the archive",
         {404, "<html><body>Not Found</body></html>", "text/html"},
         "",
         "the data does not match"},
        {"tampered archive", {200, bundle + "x", "application/gzip"}, "", "the data does not match"},
        {"signed by another key", {200, bundle, "application/gzip"}, stranger.sign(bundle), "another key"},
        {"empty signature", {200, bundle, "application/gzip"}, " ", "invalid encoding"},
        // An old bundle, validly signed, served under a newer number.
        {"signed for an older version",
         {200, bundle, "application/gzip"},
         "older",
         "the signature is for version 1.2.1, not 1.2.5"},
        {"signature without a version", {200, bundle, "application/gzip"}, "plain", "names no version"},
        {"redirect to a local file",
         {.status = 302, .body = "", .content_type = "text/plain", .location = "file:///etc/passwd"},
         "",
         "\"file\" not supported"},
    };
    for (const auto& c : cases) {
        UpdaterFixture f;
        f.server.answer("/desktop/web.tar.gz", c.archive);
        const std::string signature = c.signature.empty()      ? f.key.sign_release(bundle, "1.2.5")
                                      : c.signature == "older" ? f.key.sign_release(bundle, "1.2.1")
                                      : c.signature == "plain" ? f.key.sign(bundle)
                                                               : c.signature;
        f.primary(primary_doc("1.2.5", "1.2.0", linux_web(f.artifact_json("web.tar.gz", signature))));
        const auto result = check_for_updates(f.app, f.config, CheckKind::Manual);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.name << ": " << result.error();
        EXPECT_TRUE(f.app.messages().empty()) << c.name;
        EXPECT_FALSE(fs::exists(f.data())) << c.name;
    }
}

TEST(CheckForUpdates, UnreachableArchiveIsTheClientsError) {
    UpdaterFixture f;
    const std::string artifact =
        R"({"url": ")" + host_test::closed_origin() + R"(/web.tar.gz", "signature": "s"})";
    f.primary(primary_doc("1.2.5", "1.2.0", linux_web(artifact)));
    const auto result = check_for_updates(f.app, f.config, CheckKind::Manual);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("error sending request for url")) << result.error();

    f.primary(primary_doc("1.2.5", "1.2.0", linux_web(R"({"url": "not a url", "signature": "s"})")));
    EXPECT_FALSE(check_for_updates(f.app, f.config, CheckKind::Manual).has_value());
    EXPECT_FALSE(fs::exists(f.data()));
}

TEST(CheckForUpdates, OneCheckAtATime) {
    UpdaterFixture f;
    f.primary(primary_doc("1.2.0", "1.2.0", linux_web("null")));
    std::promise<void> showing;
    std::promise<void> release;
    f.app.on_message = [&, release_future = release.get_future().share()](const auto&) {
        showing.set_value();
        release_future.wait();
    };
    auto first =
        std::async(std::launch::async, [&] { return check_for_updates(f.app, f.config, CheckKind::Manual); });
    showing.get_future().wait(); // the first check holds its notice open

    const auto second = check_for_updates(f.app, f.config, CheckKind::Automatic);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), k_check_already_running);
    release.set_value();
    EXPECT_TRUE(first.get().has_value());
    EXPECT_EQ(f.server.requested().size(), 1u);

    f.app.on_message = nullptr;
    EXPECT_TRUE(check_for_updates(f.app, f.config, CheckKind::Automatic).has_value()) << "free again";
}

TEST(CheckForUpdates, DownloadsStayWithinTheirLimits) {
    const auto big = host_test::ui_bundle("big");
    const struct {
        const char* name;
        std::uint64_t max_bytes;
        std::chrono::milliseconds deadline;
        std::chrono::milliseconds server_delay;
        const char* error_part;
    } cases[] = {
        {"larger than the cap", 64, std::chrono::seconds(30), {}, "larger than 64 bytes"},
        {"past the deadline", 1 << 20, std::chrono::milliseconds(200), std::chrono::seconds(3), "timed out"},
    };
    for (const auto& c : cases) {
        UpdaterFixture f;
        save_state(f, "1.2.0");
        f.config.download_limits.max_bytes = c.max_bytes;
        f.config.download_limits.deadline = c.deadline;
        const std::string artifact = f.publish("web-1.2.5.tar.gz", big);
        f.server.answer("/desktop/web-1.2.5.tar.gz", {.status = 200, .body = big, .delay = c.server_delay});
        f.primary(primary_doc("1.2.5", "1.2.0", linux_web(artifact)));
        const auto result = check_for_updates(f.app, f.config, CheckKind::Automatic);
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << c.name << ": " << result.error();
        EXPECT_FALSE(fs::exists(f.cache())) << c.name;
    }
}
