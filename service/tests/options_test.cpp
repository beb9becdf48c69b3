#include "app/options.hpp"
#include "db/database.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace service::app {
namespace {

TEST(Options, DefaultDatabaseFollowsXdgDataHomeThenHome) {
    struct Case {
        Environment environment;
        std::string expected;
    };
    std::vector<Case> cases = {
        {{"/data", "/home/u"}, "/data/tallyway-service/service.db"},
        {{std::nullopt, "/home/u"}, "/home/u/.local/share/tallyway-service/service.db"},
        {{"", "/home/u"}, "/home/u/.local/share/tallyway-service/service.db"},
        // A relative XDG_DATA_HOME is invalid by the XDG rules and ignored.
        {{"relative/dir", "/home/u"}, "/home/u/.local/share/tallyway-service/service.db"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(default_db_path(c.environment).string(), c.expected);
}

TEST(Options, ParsesEveryFlag) {
    std::vector<std::string_view> args = {"--listen",
                                          "0.0.0.0:0",
                                          "--db",
                                          "/tmp/x.db",
                                          "--desktop-dir",
                                          "/srv/d",
                                          "--seed-demo",
                                          "--dev-email-code",
                                          "000123",
                                          "--access-token-ttl",
                                          "5",
                                          "--smtp-url",
                                          "smtps://mail.example.com:465",
                                          "--smtp-from",
                                          "no-reply@example.com",
                                          "--smtp-from-name",
                                          "Tallyway 团队",
                                          "--smtp-user",
                                          "mailer",
                                          "--sign-in-free-failures",
                                          "3",
                                          "--sign-in-failures-per-minute",
                                          "20",
                                          "--allowed-host",
                                          "todo.example.org",
                                          "--allowed-host",
                                          "nas.local",
                                          "--public-origin",
                                          "https://todo.example.org"};
    auto options = parse_options(args, {std::nullopt, "/home/u", "secret"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->host, "0.0.0.0");
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->db_path, "/tmp/x.db");
    EXPECT_EQ(options->desktop_dir, std::filesystem::path("/srv/d"));
    EXPECT_TRUE(options->seed_demo);
    EXPECT_EQ(options->dev_email_code, "000123");
    EXPECT_EQ(options->access_token_ttl_sec, 5);
    ASSERT_TRUE(options->smtp);
    EXPECT_EQ(options->smtp->url, "smtps://mail.example.com:465");
    EXPECT_EQ(options->smtp->from_address, "no-reply@example.com");
    EXPECT_EQ(options->smtp->from_name, "Tallyway 团队");
    EXPECT_EQ(options->smtp->user, "mailer");
    EXPECT_EQ(options->smtp->password, "secret"); // from the environment, never from a flag
    EXPECT_EQ(options->sign_in_limits.free_failures, 3);
    EXPECT_EQ(options->sign_in_limits.failures_per_minute, 20);
    EXPECT_EQ(options->allowed_hosts, (std::vector<std::string>{"todo.example.org", "nas.local"}));
    EXPECT_EQ(options->public_origin, "https://todo.example.org");

    auto defaults = parse_options({}, {std::nullopt, "/home/u"});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->host, "127.0.0.1");
    EXPECT_EQ(defaults->port, 3001);
    EXPECT_EQ(defaults->access_token_ttl_sec, 3600);
    EXPECT_FALSE(defaults->dev_email_code);
    EXPECT_FALSE(defaults->smtp);

    auto ipv6 = parse_options(std::vector<std::string_view>{"--listen", "[::1]:8080"}, {});
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host, "::1");
    EXPECT_EQ(ipv6->port, 8080);
}

TEST(Options, RefusesMalformedValues) {
    std::vector<std::vector<std::string_view>> cases = {
        {"--listen", "127.0.0.1"},
        {"--listen", "127.0.0.1:70000"},
        {"--listen", ":80"},
        {"--listen", "host:8o"},
        {"--dev-email-code", "12345"},
        {"--dev-email-code", "1234567"},
        {"--access-token-ttl", "0"},
        {"--access-token-ttl", "ten"},
        {"--db"},
        {"--db", ""},
        {"--db", "sqlite:///tmp/x.db"},
        {"--db", "mysql://db.example.com/tallyway"},
        {"--db", "HTTP://example.com/x.db"},
        {"--allowed-host", "todo.example.org:3001"},
        {"--allowed-host", ""},
        {"--unknown"},
        {"--smtp-url", "http://mail.example.com"},
        {"--smtp-url", "smtp://user:pw@mail.example.com", "--smtp-from", "a@example.com"},
        {"--smtp-url", "smtp://mail.example.com"}, // no sender
        {"--smtp-from", "a@example.com"},          // no server
        {"--smtp-url", "smtp://mail.example.com", "--smtp-from", "a@example.com\r\nBcc: x@y.z"},
        {"--smtp-url", "smtp://mail.example.com", "--smtp-from", "a@example.com", "--smtp-from-name", "a\nb"},
        {"--public-origin", "todo.example.org"},
        {"--public-origin", "https://todo.example.org/api"},
        {"--public-origin", "https://user@todo.example.org"},
        {"--public-origin", "https://"},
        {"--sign-in-free-failures", "0"},
        {"--sign-in-failures-per-minute", "many"},
    };
    for (const auto& args : cases)
        EXPECT_FALSE(parse_options(args, {})) << args.front() << " " << (args.size() > 1 ? args[1] : "");
}

TEST(Options, DbTakesAPathOrAPostgresUrl) {
    struct Case {
        std::string_view given;
        std::string path;
        std::string url;
    };
    const Case cases[] = {
        {"relative/service.db", "relative/service.db", ""},
        {"/srv/tallyway/service.db", "/srv/tallyway/service.db", ""},
        {"a:b.db", "a:b.db", ""}, // a colon alone does not make a URL
        {"postgres://app@db.example.com/tallyway", "", "postgres://app@db.example.com/tallyway"},
        {"postgresql://app:pw@/tallyway?host=/run/postgresql", "",
         "postgresql://app:pw@/tallyway?host=/run/postgresql"},
        {"PostgreSQL://db/tallyway", "", "PostgreSQL://db/tallyway"},
    };
    for (const Case& c : cases) {
        auto options = parse_options(std::vector<std::string_view>{"--db", c.given}, {});
        ASSERT_TRUE(options) << c.given << ": " << options.error();
        EXPECT_EQ(options->db_path.string(), c.path) << c.given;
        EXPECT_EQ(options->db_url, c.url) << c.given;
    }
    auto refused = parse_options(std::vector<std::string_view>{"--db", "sqlite:///tmp/x.db"}, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("postgres://"), std::string::npos) << refused.error();
}

TEST(Options, PrintableDbLocationHidesThePassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"postgres://app:s3cret@db.example.com:5432/tallyway",
         "postgres://app:***@db.example.com:5432/tallyway"},
        {"postgres://app@db.example.com/tallyway", "postgres://app@db.example.com/tallyway"},
        {"postgresql:///tallyway?host=/run/pg&password=s3cret&sslmode=require",
         "postgresql:///tallyway?host=/run/pg&password=***&sslmode=require"},
        {"postgresql://db/tallyway?password=s3cret", "postgresql://db/tallyway?password=***"},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(db::printable(db::Location{{}, url}), shown);
}

} // namespace
} // namespace service::app
