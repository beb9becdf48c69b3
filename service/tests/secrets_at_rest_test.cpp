#include "crypto/secrets.hpp"
#include "logging/log.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace service::testing {
namespace {

using nlohmann::json;

unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

TEST(SecretsAtRest, TheDataFolderAndEveryDatabaseFileAreTheOwnersOnly) {
    if (on_postgres())
        GTEST_SKIP() << "about the SQLite file and its companions";
    TempDir dir;
    {
        auto db = dir.path() / "data" / "tallyway" / "service.db";
        TestService service(TestService::Setup{.db_path = db});
        register_account(service, "ann@example.com"); // a write, so the write-ahead files exist
        for (const auto& folder : {dir.path() / "data", dir.path() / "data" / "tallyway"})
            EXPECT_EQ(mode_of(folder), 0700u) << folder;
        for (const char* name : {"service.db", "service.db-wal", "service.db-shm", "service.db.key"}) {
            ASSERT_TRUE(std::filesystem::exists(db.parent_path() / name)) << name;
            EXPECT_EQ(mode_of(db.parent_path() / name), 0600u) << name;
        }
    }
    // Files an older build left readable are tightened when the service opens them; a folder given with
    // --db that already existed is left as it was.
    auto old_db = dir.path() / "old.db";
    { TestService service(TestService::Setup{.db_path = old_db}); }
    for (const char* name : {"old.db", "old.db.key"})
        ASSERT_EQ(chmod((dir.path() / name).c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    TestService service(TestService::Setup{.db_path = old_db});
    EXPECT_EQ(mode_of(old_db), 0600u);
    EXPECT_EQ(mode_of(dir.path() / "old.db.key"), 0600u);
    EXPECT_EQ(mode_of(dir.path()), 0755u);
}

TEST(SecretsAtRest, EmailCodesAreHashedWithTheKeyBesideTheDatabase) {
    TempDir dir;
    TestDatabase database(dir.path()); // on PostgreSQL the key is kept in the database
    auto send_code = [](TestService& service) {
        return service.send("POST", "/v1/auth/email/send-code",
                            json{{"email", "bo@example.com"}, {"purpose", "register"}});
    };
    {
        TestService service(TestService::Setup{.db = database.location()});
        ASSERT_EQ(send_code(service).status, 200);
        auto conn = service.context().db.lock();
        auto row = conn.query_one("SELECT code_hash FROM email_codes");
        ASSERT_TRUE(row && *row);
        // Six digits are a million guesses: a bare hash of them gives the code away to whoever copies the
        // database.
        EXPECT_NE((*row)->text("code_hash"),
                  crypto::hash_secret("bo@example.com\nregister\n" + std::string(k_test_code)));
    }
    // The key lasts across restarts, so a code sent before one still works after it.
    {
        TestService service(TestService::Setup{.db = database.location()});
        auto registered = service.send(
            "POST", "/v1/auth/register",
            json{{"email", "bo@example.com"}, {"password", "password-1"}, {"code", k_test_code}});
        EXPECT_EQ(registered.status, 200) << registered.body;
    }
    if (on_postgres())
        return;
    // A damaged key stops the service rather than being replaced, which would void every stored code.
    auto db = database.location().path;
    std::ofstream(dir.path() / "service.db.key", std::ios::trunc) << "short";
    app::Options options;
    options.port = 0;
    options.db_path = db;
    auto opened = app::Service::open(options);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("service.db.key"), std::string::npos) << opened.error();
}

TEST(SecretsAtRest, LogLinesCarryRequestTextOnlyInPrintableForm) {
    struct Case {
        std::string text;
        std::string logged;
    };
    std::vector<Case> cases = {
        {"/v1/tasks", "/v1/tasks"},
        {"/v1/x\n2026-01-01T00:00:00Z [tallyway_service] [INFO] forged",
         "/v1/x\\x0a2026-01-01T00:00:00Z [tallyway_service] [INFO] forged"},
        {"a\rb\tc\x1b[31m\x7f", "a\\x0db\\x09c\\x1b[31m\\x7f"},
        {"back\\slash", "back\\x5cslash"},
        {"中文 é", "中文 é"},
        {"bad \xff\xc3 utf8 \xc2\x9b", "bad \\xff\\xc3 utf8 \\xc2\\x9b"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
        {std::string("nul \0 byte", 10), "nul \\x00 byte"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logging::printable(c.text), c.logged) << c.text;
}

} // namespace
} // namespace service::testing
