/*
 * Drives the account and sign-in endpoints end to end through a TestService and checks statuses,
 * bodies and headers. It covers token rotation and expiry, email codes, input checks, password
 * changes, ending sessions, back-off limits, account deletion and restarts. Time-dependent tests
 * build a ManualClock from k_start, hand its clock to the service, and move it with advance_ms or
 * set so each window is crossed by an exact amount. Most tests get a fresh account from
 * register_account and then act with its access and refresh tokens. One test runs
 * crypto::HashSlots directly on threads instead of through the service.
 */
#include "crypto/hash_slots.hpp"
#include "support/test_service.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace service::testing {
namespace {

using nlohmann::json;

// Fixed starting instant, in milliseconds, for every ManualClock in this file, so each expiry is
// crossed by a known amount from it.
constexpr std::int64_t k_start = 1'773'115'200'000; // 2026-03-10T04:00:00Z

// Posts the refresh token to the refresh endpoint and returns the whole response; callers either
// read the new pair from its json or check only the status.
Response refresh(TestService& service, const std::string& token) {
    return service.send("POST", "/v1/auth/refresh", json{{"refreshToken", token}});
}

// The registration session and a later sign-in session are tracked apart: signing out with the
// rotated refresh token ends only the registration session, including its first access token.
TEST(Accounts, LifeCycleRotatesRefreshTokensAndSignOutEndsTheSession) {
    TestService service;
    Account account = register_account(service, " Ann@Example.com ");
    ASSERT_FALSE(account.access_token.empty());

    auto me = service.get("/v1/auth/me", account.access_token);
    ASSERT_EQ(me.status, 200) << me.body;
    // The address was registered with surrounding spaces and capitals and comes back trimmed and
    // lower-cased.
    EXPECT_EQ(me.json["email"], "ann@example.com");
    // A fresh account has a password and no phone or avatar yet.
    EXPECT_EQ(me.json["hasPassword"], true);
    EXPECT_TRUE(me.json["phone"].is_null());
    EXPECT_TRUE(me.json["avatarUrl"].is_null());
    EXPECT_EQ(me.json["id"], account.id);

    // Refresh rotates: the new pair works, the old refresh token is dead.
    auto rotated = refresh(service, account.refresh_token);
    ASSERT_EQ(rotated.status, 200) << rotated.body;
    EXPECT_EQ(rotated.json["user"]["id"], account.id);
    std::string new_refresh = rotated.json["refreshToken"];
    std::string new_access = rotated.json["accessToken"];
    EXPECT_NE(new_refresh, account.refresh_token);
    EXPECT_EQ(service.get("/v1/auth/me", new_access).status, 200);
    auto reused = refresh(service, account.refresh_token);
    EXPECT_EQ(reused.status, 401);
    // A refused refresh still carries error text for the client.
    EXPECT_FALSE(reused.error().empty());

    // A second sign-in is a separate session that outlives signing out of the first.
    auto login = service.send("POST", "/v1/auth/login",
                              json{{"email", "ann@example.com"}, {"password", account.password}});
    ASSERT_EQ(login.status, 200) << login.body;
    std::string other_access = login.json["accessToken"];

    // Logout takes the refresh token, not an access token, and answers 204.
    EXPECT_EQ(service.send("POST", "/v1/auth/logout", json{{"refreshToken", new_refresh}}).status, 204);
    EXPECT_EQ(service.get("/v1/auth/me", new_access).status, 401);
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 401); // the whole session went
    EXPECT_EQ(refresh(service, new_refresh).status, 401);
    // The second sign-in's access token still works after the first session has ended.
    EXPECT_EQ(service.get("/v1/auth/me", other_access).status, 200);
}

TEST(Accounts, AccessTokensExpireAndAreRenewedByRefresh) {
    ManualClock clock(k_start);
    // Setup swaps in the manual clock and shortens the access-token lifetime to 60 seconds; fields
    // not named keep their defaults.
    TestService service(TestService::Setup{.clock = clock.clock(), .access_token_ttl_sec = 60});
    Account account = register_account(service, "bo@example.com");
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 200);
    // 61,000 ms is one second past the 60-second lifetime, so the access token is refused while
    // its refresh token still yields a new pair.
    clock.advance_ms(61'000);
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 401);
    auto rotated = refresh(service, account.refresh_token);
    ASSERT_EQ(rotated.status, 200);
    // The renewed pair reports the same 60-second lifetime.
    EXPECT_EQ(rotated.json["expiresIn"], 60);
    EXPECT_EQ(service.get("/v1/auth/me", rotated.json["accessToken"].get<std::string>()).status, 200);

    // Refresh tokens last thirty days.
    clock.advance_ms(31LL * 24 * 3600 * 1000);
    // 31 days is 2,678,400,000 ms, one day past the refresh lifetime, so even the newest refresh
    // token is refused.
    EXPECT_EQ(refresh(service, rotated.json["refreshToken"]).status, 401);
}

// Each missing or malformed Authorization form must be refused the same way: no header, an empty
// Bearer value, a Bearer value that is no token, and a non-Bearer scheme.
TEST(Accounts, GuardedCallsNeedAValidBearerToken) {
    TestService service;
    register_account(service, "cy@example.com");
    struct Case {
        std::map<std::string, std::string> headers;
    };
    std::vector<Case> cases = {
        {{}},
        {{{"Authorization", "Bearer "}}},
        {{{"Authorization", "Bearer not-a-token"}}},
        {{{"Authorization", "Basic abc"}}},
    };
    for (const auto& c : cases) {
        auto answer = service.get("/v1/auth/me", "", c.headers);
        EXPECT_EQ(answer.status, 401);
        EXPECT_FALSE(answer.error().empty());
    }
}

// Pins the email-code rules with a manual clock: a one-minute resend gap, five wrong attempts per
// code, a ten-minute lifetime, binding to the address, single use, and an hourly cap per address.
TEST(Accounts, EmailCodesAreSingleUseExpireAndLimitAttemptsAndResends) {
    ManualClock clock(k_start);
    TestService service(TestService::Setup{.clock = clock.clock()});
    auto send = [&](const std::string& email, const std::string& purpose) {
        return service.send("POST", "/v1/auth/email/send-code", json{{"email", email}, {"purpose", purpose}});
    };
    auto reg = [&](const std::string& email, const std::string& code) {
        return service.send("POST", "/v1/auth/register",
                            json{{"email", email}, {"password", "password-1"}, {"code", code}});
    };

    // Resending within a minute is refused; after it, allowed.
    EXPECT_EQ(send("dee@example.com", "register").status, 200);
    // A second request straight after the first is refused with 429.
    EXPECT_EQ(send("dee@example.com", "register").status, 429);
    // 61,000 ms clears the one-minute gap by a second.
    clock.advance_ms(61'000);
    EXPECT_EQ(send("dee@example.com", "register").status, 200);

    // A wrong code is refused; five wrong attempts kill the code even for the right value.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(reg("dee@example.com", "000000").error(), "验证码错误");
    // After five wrong guesses the right code also gets 400: the code itself is spent, not only
    // the attempts counted.
    EXPECT_EQ(reg("dee@example.com", k_test_code).status, 400);

    // Codes expire after ten minutes.
    EXPECT_EQ(send("eve@example.com", "register").status, 200);
    // 600,001 ms is one millisecond past ten minutes, enough to expire eve's code.
    clock.advance_ms(10 * 60 * 1000 + 1);
    EXPECT_EQ(reg("eve@example.com", k_test_code).status, 400);

    // A code of another purpose or for another address does not register.
    clock.advance_ms(61'000);
    EXPECT_EQ(send("eve@example.com", "register").status, 200);
    // A code sent for eve does not register another address; eve's own attempt then succeeds with
    // it.
    EXPECT_EQ(reg("fay@example.com", k_test_code).status, 400);
    EXPECT_EQ(reg("eve@example.com", k_test_code).status, 200);

    // Used once, gone: resetting twice with one code works once.
    clock.advance_ms(61'000);
    EXPECT_EQ(send("eve@example.com", "reset").status, 200);
    auto reset = [&] {
        return service.send(
            "POST", "/v1/auth/password/reset",
            json{{"email", "eve@example.com"}, {"code", k_test_code}, {"newPassword", "password-2"}});
    };
    // The first reset consumes the code, so the identical second request gets 400.
    EXPECT_EQ(reset().status, 200);
    EXPECT_EQ(reset().status, 400);

    // An hourly cap on codes per address.
    int refused_at = -1;
    // Each round advances 61 s to stay clear of the resend gap, and the loop stops at the first
    // refusal. Rounds 0 through 9 succeed and round 10 gets 429: eleven requests within 671 s, so
    // the cap is ten codes per address per hour.
    for (int i = 0; i < 12 && refused_at < 0; ++i) {
        clock.advance_ms(61'000);
        if (send("gil@example.com", "register").status == 429)
            refused_at = i;
    }
    EXPECT_EQ(refused_at, 10);
}

// Table of bad inputs per endpoint with the expected status. A registered address gets 409 on both
// code request and registration, while login answers 401 alike for a wrong password and for an
// unknown address.
TEST(Accounts, RegistrationAndCodeRequestsValidateTheirInput) {
    TestService service;
    register_account(service, "hal@example.com");
    struct Case {
        std::string path;
        json body;
        int status;
    };
    std::vector<Case> cases = {
        {"/v1/auth/email/send-code", {{"email", "hal@example.com"}, {"purpose", "register"}}, 409},
        {"/v1/auth/email/send-code", {{"email", "not-an-address"}, {"purpose", "register"}}, 400},
        {"/v1/auth/email/send-code", {{"email", "ivy@example.com"}, {"purpose", "party"}}, 400},
        {"/v1/auth/email/send-code", {{"email", 42}, {"purpose", "register"}}, 400},
        {"/v1/auth/register",
         {{"email", "hal@example.com"}, {"password", "password-1"}, {"code", k_test_code}},
         409},
        {"/v1/auth/register",
         {{"email", "ivy@example.com"}, {"password", "short"}, {"code", k_test_code}},
         400},
        {"/v1/auth/register",
         {{"email", "ivy@example.com"}, {"password", "password-1"}, {"code", "12345"}},
         400},
        {"/v1/auth/register", {{"email", "ivy@example.com"}, {"password", "password-1"}}, 400},
        {"/v1/auth/login", {{"email", "hal@example.com"}, {"password", "wrong password"}}, 401},
        {"/v1/auth/login", {{"email", "nobody@example.com"}, {"password", "whatever1"}}, 401},
        {"/v1/auth/login", {{"email", "hal@example.com"}}, 400},
        {"/v1/auth/email/check", {{"email", "HAL@example.com"}}, 200},
    };
    for (const auto& c : cases) {
        auto answer = service.send("POST", c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body.dump() << " -> " << answer.body;
        // Every refusal must carry error text, not only a status.
        if (c.status >= 400) {
            EXPECT_FALSE(answer.error().empty()) << c.path;
        }
    }
    // email/check matches addresses regardless of case.
    EXPECT_EQ(
        service.send("POST", "/v1/auth/email/check", json{{"email", "HAL@example.com"}}).json["registered"],
        true);
    // An unregistered address reports false.
    EXPECT_EQ(
        service.send("POST", "/v1/auth/email/check", json{{"email", "ivy@example.com"}}).json["registered"],
        false);
    // A reset code for an unknown address answers like a real one, but nothing can use it.
    EXPECT_EQ(service
                  .send("POST", "/v1/auth/email/send-code",
                        json{{"email", "ivy@example.com"}, {"purpose", "reset"}})
                  .status,
              200);
    // Passwords of eight spaces are eight characters.
    auto spaces = register_account(service, "jo@example.com", "        ");
    EXPECT_FALSE(spaces.access_token.empty());
}

// Covers the three password paths: a change with the current password, setting an initial
// password, and a reset by email code.
TEST(Accounts, PasswordChangeInitialAndReset) {
    TestService service;
    Account account = register_account(service, "kit@example.com");
    // put always uses the account's original access token; it still works after the change,
    // because a change does not end the caller's own session.
    auto put = [&](const std::string& path, const json& body) {
        return service.send("PUT", path, body, account.access_token);
    };
    auto login = [&](const std::string& password) {
        return service
            .send("POST", "/v1/auth/login", json{{"email", "kit@example.com"}, {"password", password}})
            .status;
    };

    // A wrong current password is a 400: a 401 would make the client drop the session.
    auto wrong =
        put("/v1/auth/password", json{{"currentPassword", "nope nope"}, {"newPassword", "new-password-1"}});
    EXPECT_EQ(wrong.status, 400);
    EXPECT_EQ(wrong.error(), "当前密码错误");
    // A too-short new password is refused, and the next call still succeeds with the old password,
    // so nothing changed.
    EXPECT_EQ(put("/v1/auth/password", json{{"currentPassword", account.password}, {"newPassword", "short"}})
                  .status,
              400);
    EXPECT_EQ(put("/v1/auth/password",
                  json{{"currentPassword", account.password}, {"newPassword", "new-password-1"}})
                  .status,
              200);
    // After the change only the new password signs in.
    EXPECT_EQ(login(account.password), 401);
    EXPECT_EQ(login("new-password-1"), 200);

    // The account already has a password (hasPassword was true after registration), and the
    // initial-password call answers 409.
    EXPECT_EQ(put("/v1/auth/password/initial", json{{"newPassword", "another-pass"}}).status, 409);

    EXPECT_EQ(service
                  .send("POST", "/v1/auth/email/send-code",
                        json{{"email", "kit@example.com"}, {"purpose", "reset"}})
                  .status,
              200);
    // The code is sent padded with spaces and is still accepted, so it is trimmed before
    // comparison.
    auto reset = service.send(
        "POST", "/v1/auth/password/reset",
        json{{"email", "kit@example.com"}, {"code", " 246810 "}, {"newPassword", "reset-pass-1"}});
    EXPECT_EQ(reset.status, 200) << reset.body;
    // The reset replaces the changed password, so only reset-pass-1 signs in.
    EXPECT_EQ(login("new-password-1"), 401);
    EXPECT_EQ(login("reset-pass-1"), 200);
    // A reset ends every session, the one that asked for it too: it comes with no token to tell it apart.
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 401);
}

TEST(Sessions, APasswordChangeEndsTheOtherSessionsOnly) {
    TestService service;
    Account account = register_account(service, "pia@example.com");
    auto login = service.send("POST", "/v1/auth/login",
                              json{{"email", "pia@example.com"}, {"password", account.password}});
    ASSERT_EQ(login.status, 200);
    std::string other_access = login.json["accessToken"];
    std::string other_refresh = login.json["refreshToken"];
    Account bystander = register_account(service, "quin@example.com");

    // The change uses the first session's access token. That session keeps working, refresh
    // included, while the second sign-in is ended.
    auto changed = service.send(
        "PUT", "/v1/auth/password",
        json{{"currentPassword", account.password}, {"newPassword", "new-password-1"}}, account.access_token);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 200);
    EXPECT_EQ(refresh(service, account.refresh_token).status, 200);
    EXPECT_EQ(service.get("/v1/auth/me", other_access).status, 401);
    EXPECT_EQ(refresh(service, other_refresh).status, 401);
    // Another account's session is not affected.
    EXPECT_EQ(service.get("/v1/auth/me", bystander.access_token).status, 200);
}

TEST(Sessions, AReplayedRefreshTokenEndsItsSession) {
    TestService service;
    Account account = register_account(service, "ray@example.com");
    auto login = service.send("POST", "/v1/auth/login",
                              json{{"email", "ray@example.com"}, {"password", account.password}});
    ASSERT_EQ(login.status, 200);

    // Rotation marks the first refresh token as used, so presenting it again counts as a replay.
    auto rotated = refresh(service, account.refresh_token);
    ASSERT_EQ(rotated.status, 200);
    std::string new_access = rotated.json["accessToken"];
    // The old token comes back: from a thief or from the client, the session can no longer be trusted.
    EXPECT_EQ(refresh(service, account.refresh_token).status, 401);
    // The replay also ends the rotated session: its new access and refresh tokens both stop
    // working.
    EXPECT_EQ(service.get("/v1/auth/me", new_access).status, 401);
    EXPECT_EQ(refresh(service, rotated.json["refreshToken"]).status, 401);
    // The account's other sign-in is not touched.
    EXPECT_EQ(service.get("/v1/auth/me", login.json["accessToken"].get<std::string>()).status, 200);
}

TEST(Sessions, EndNinetyDaysAfterSignInHoweverOftenRefreshed) {
    ManualClock clock(k_start);
    TestService service(TestService::Setup{.clock = clock.clock()});
    Account account = register_account(service, "sue@example.com");
    std::string token = account.refresh_token;
    std::string access;
    // Refreshes happen on days 20, 40, 60 and 80. Each 20-day gap is inside the thirty-day refresh
    // lifetime, so every refresh succeeds.
    for (int day = 20; day <= 80; day += 20) {
        clock.set(k_start + day * 24LL * 3600 * 1000);
        auto rotated = refresh(service, token);
        ASSERT_EQ(rotated.status, 200) << "day " << day;
        token = rotated.json["refreshToken"];
        access = rotated.json["accessToken"];
    }
    // Day 90 is 7,776,000,000 ms past k_start. The refresh token issued on day 80 is refused
    // although it is only ten days old, so refreshing never extends the session's end.
    clock.set(k_start + 90LL * 24 * 3600 * 1000);
    EXPECT_EQ(service.get("/v1/auth/me", access).status, 401);
    EXPECT_EQ(refresh(service, token).status, 401);
    // Signing in again starts a new one.
    EXPECT_EQ(service
                  .send("POST", "/v1/auth/login",
                        json{{"email", "sue@example.com"}, {"password", account.password}})
                  .status,
              200);
}

TEST(SignIn, WrongPasswordsBackOffPerAccountWithDoublingWaits) {
    ManualClock clock(k_start);
    // Three free failures, then a 1 s wait that doubles up to a 4 s cap; the overall limit is
    // raised to 100 per minute so it cannot interfere here.
    TestService service(TestService::Setup{
        .clock = clock.clock(),
        .sign_in_limits =
            {.free_failures = 3, .first_delay_ms = 1000, .max_delay_ms = 4000, .failures_per_minute = 100},
    });
    Account ann = register_account(service, "tia@example.com");
    Account bob = register_account(service, "ugo@example.com");
    auto login = [&](const Account& who, const std::string& password) {
        return service.send("POST", "/v1/auth/login", json{{"email", who.email}, {"password", password}});
    };

    // Three wrong passwords use up the free failures.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(login(ann, "wrong password").status, 401);
    // Now even the right password waits, and the answer says how long.
    auto refused = login(ann, ann.password);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.error(), "密码错误次数过多，请 1 秒后再试");
    // Retry-After matches the wait given in the error text.
    EXPECT_EQ(refused.headers["Retry-After"], "1");
    // Another account is not held up.
    EXPECT_EQ(login(bob, bob.password).status, 200);

    // Each further failure doubles the wait, up to the cap.
    struct Step {
        std::int64_t wait_ms;
        std::string password;
        int status;
    };
    // Each step advances the clock, then tries a password. Trace: after 1 s the wait has passed
    // and a failure makes it 2 s. 1 s later the right password is early; 1 s more completes the 2
    // s and a failure makes it 4 s. 3 s is early; 1 s more completes the 4 s and the next failure
    // stays at the 4 s cap. After 4 s the right password succeeds.
    std::vector<Step> steps = {
        {1000, "wrong password", 401},                                // wait now 2 s
        {1000, ann.password, 429},     {1000, "wrong password", 401}, // wait now 4 s
        {3000, ann.password, 429},     {1000, "wrong password", 401}, // wait capped at 4 s
        {4000, ann.password, 200},                                    // success forgets the failures
        {0, "wrong password", 401},    {0, "wrong password", 401},
    };
    // The two wrong passwords after the success get 401, not 429, because the free failures start
    // over.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        clock.advance_ms(steps[i].wait_ms);
        EXPECT_EQ(login(ann, steps[i].password).status, steps[i].status) << "step " << i;
    }

    // Guessing the current password with a signed-in token counts against the same account.
    EXPECT_EQ(service
                  .send("PUT", "/v1/auth/password",
                        json{{"currentPassword", "wrong"}, {"newPassword", "new-password-1"}},
                        ann.access_token)
                  .status,
              400);
    // The wrong current password was the third failure since the success (two in the table plus
    // the PUT). The right current password now falls inside the 1 s wait and gets 429.
    EXPECT_EQ(service
                  .send("PUT", "/v1/auth/password",
                        json{{"currentPassword", ann.password}, {"newPassword", "new-password-1"}},
                        ann.access_token)
                  .status,
              429);
}

TEST(SignIn, WrongPasswordsAcrossAccountsBackOffOverall) {
    ManualClock clock(k_start);
    // Only the overall limit is set, to four failures per minute; the other limits keep their
    // defaults.
    TestService service(
        TestService::Setup{.clock = clock.clock(), .sign_in_limits = {.failures_per_minute = 4}});
    Account ann = register_account(service, "vic@example.com");
    auto login = [&](const std::string& email, const std::string& password) {
        return service.send("POST", "/v1/auth/login", json{{"email", email}, {"password", password}});
    };
    // Right passwords do not count towards the limit.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(login(ann.email, ann.password).status, 200);
    // One failure on each of four different addresses reaches the overall limit without any one
    // address building up its own back-off.
    for (const char* email : {"w1@example.com", "w2@example.com", "w3@example.com", "w4@example.com"})
        EXPECT_EQ(login(email, "password-x").status, 401);
    // The fifth attempt is refused even with the right password of a registered account.
    auto refused = login(ann.email, ann.password);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.error(), "登录尝试过于频繁，请稍后再试");
    // Sixty seconds later the window has passed and sign-in works again.
    clock.advance_ms(60'000);
    EXPECT_EQ(login(ann.email, ann.password).status, 200);
}

TEST(SignIn, PasswordHashesRunAtMostSlotsAtATime) {
    // Six threads share a HashSlots bound of 2. Each body counts itself in, records the peak, then
    // waits for a partner before leaving. A peak above 2 would mean the bound failed, and waiting
    // for a partner makes runs that only go one at a time show 1, so only exactly 2 passes.
    crypto::HashSlots slots(2);
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    int finished = 0;
    int peak = 0;
    constexpr int k_threads = 6;
    std::vector<std::thread> threads;
    for (int i = 0; i < k_threads; ++i) {
        threads.emplace_back([&] {
            slots.run([&] {
                std::unique_lock lock(mutex);
                peak = std::max(peak, ++inside);
                // Wakes a waiting body so it sees inside reach 2.
                changed.notify_all();
                // Stay until a second hash runs beside this one (or no other is left), so that a missing
                // bound shows as a higher peak.
                changed.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return inside >= 2 || finished + inside == k_threads; });
                // The wait ends once a partner is inside, or once finished plus inside equals
                // k_threads so the last body does not wait for one that cannot come; the timeout
                // caps it at five seconds.
                --inside;
                ++finished;
                changed.notify_all();
                return 0;
            });
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(peak, 2);
}

TEST(Accounts, DeletingAnAccountNeedsItsCodeAndRemovesIt) {
    TestService service;
    Account account = register_account(service, "lee@example.com");
    auto del = [&](const std::string& code) {
        return service.send("POST", "/v1/auth/account/delete", json{{"code", code}}, account.access_token);
    };
    // The delete code is requested with the access token and no body.
    EXPECT_EQ(
        service.send("POST", "/v1/auth/account/send-delete-code", std::nullopt, account.access_token).status,
        200);
    // A wrong code leaves the account in place.
    EXPECT_EQ(del("000000").status, 400);
    // The right code deletes it with 204. Afterwards its tokens fail, the address reads as
    // unregistered, and it can be registered again.
    EXPECT_EQ(del(k_test_code).status, 204);
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 401);
    EXPECT_EQ(refresh(service, account.refresh_token).status, 401);
    EXPECT_EQ(
        service.send("POST", "/v1/auth/email/check", json{{"email", "lee@example.com"}}).json["registered"],
        false);
    // The address is free again.
    EXPECT_FALSE(register_account(service, "lee@example.com").access_token.empty());
}

TEST(Accounts, AnswerUnderBothApiRootsAndKeepDataAcrossARestart) {
    // The temporary directory holds the database, so both service instances open the same
    // location.
    TempDir dir;
    TestDatabase database(dir.path());
    Account account;
    {
        TestService service(TestService::Setup{.db = database.location()});
        account = register_account(service, "max@example.com");
        EXPECT_EQ(service.get("/api/todo/v1/auth/me", account.access_token).status, 200);
    }
    // A second service over the same database still accepts the first instance's access token and
    // password.
    TestService service(TestService::Setup{.db = database.location()});
    EXPECT_EQ(service.get("/v1/auth/me", account.access_token).status, 200);
    auto login = service.send("POST", "/api/todo/v1/auth/login",
                              json{{"email", "max@example.com"}, {"password", account.password}});
    EXPECT_EQ(login.status, 200);
}

} // namespace
} // namespace service::testing
