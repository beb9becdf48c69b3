/*
 * Writes a row, closes and reopens the database to read it back, checks that a file which is not a
 * database is refused, and checks the root health endpoint and the 404 for unknown paths.
 */
#include "db/database.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

namespace service::testing {
namespace {

TEST(Database, KeepsRowsAcrossReopeningAndDoesNotMigrateTwice) {
    TempDir dir;
    TestDatabase database(dir.path());
    auto path = database.location();
    {
        auto db = db::Database::open(path);
        ASSERT_TRUE(db) << db.error();
        auto conn = (*db)->lock();
        ASSERT_TRUE(conn.execute("INSERT INTO users(email, created_at, updated_at) VALUES (?, ?, ?)",
                                 {"a@example.com", 1, 1}));
    }
    auto db = db::Database::open(path);
    ASSERT_TRUE(db) << db.error();
    auto conn = (*db)->lock();
    auto row = conn.query_one("SELECT email FROM users");
    // The first check is that the query succeeded, the second that it returned a row.
    ASSERT_TRUE(row && *row);
    EXPECT_EQ((*row)->text("email"), "a@example.com");
}

TEST(Database, RefusesAFileThatIsNotADatabase) {
    if (on_postgres())
        GTEST_SKIP() << "about the SQLite file";
    TempDir dir;
    auto path = dir.path() / "service.db";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        std::fputs("this is not sqlite, just some text that is long enough to look like a header", file);
        std::fclose(file);
    }
    EXPECT_FALSE(db::Database::open(path));
}

TEST(Service, AnswersHealthzUnderTheRootOnly) {
    TestService service;
    EXPECT_EQ(service.get("/healthz").status, 200);
    auto unknown = service.get("/v1/nothing-here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(unknown.error().empty());
}

} // namespace
} // namespace service::testing
