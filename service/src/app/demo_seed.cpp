/*
 * Seeds a demo account in one transaction. seed_demo makes a random password and hashes it. It
 * then either renews the password of an existing demo user, or inserts the user and fills it
 * through add_samples with categories, tasks, finished focus sessions, thoughts and mottos.
 * Leaderboard peers are seeded in both cases. All sample times are placed relative to the current
 * local day.
 */
#include "app/demo_seed.hpp"

#include "auth/store.hpp"
#include "categories/store.hpp"
#include "crypto/secrets.hpp"
#include "dates/civil.hpp"
#include "dates/local_zone.hpp"
#include "http/api_error.hpp"
#include "leaderboards/demo_peers.hpp"
#include "mottos/demo.hpp"
#include "pomodoro/store.hpp"
#include "tasks/store.hpp"
#include "thoughts/demo.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace service::app {
namespace {

struct SampleTask {
    const char* title;
    std::optional<std::pair<int, int>> due; // days from today, minutes after local midnight
    const char* category;
    const char* quadrant;
    const char* recurrence; // JSON text, or nullptr
    bool completed;
};

std::expected<void, std::string> add_samples(db::Connection& conn, std::int64_t user_id, std::int64_t now) {
    int offset = dates::local_offset_minutes(now);
    std::int64_t today = dates::local_day(now, offset);
    auto local = [&](int days, int minutes) {
        // Gives milliseconds: the start of local day today+days, plus the minutes. For example,
        // local(-1, 15 * 60) is yesterday's start plus 54,000,000 ms.
        return dates::local_day_start(today + days, offset) + static_cast<std::int64_t>(minutes) * 60'000;
    };
    int weekday = dates::weekday(today);
    // Days until weekday 5, never negative: weekday 3 gives 2, weekday 5 gives 0 (due today), and
    // weekday 6 gives 6.
    int days_to_friday = (5 - weekday + 7) % 7;

    struct Category {
        const char* name;
        const char* color;
    };
    const std::vector<Category> sample_categories = {
        {"工作", "#576B95"}, {"生活", "#10AEFF"}, {"学习", "#4CAF50"}};
    for (const Category& category : sample_categories)
        TRY(categories::insert_category(conn, user_id, category.name, category.color, now));

    const std::vector<SampleTask> samples = {
        {"缴纳水电费", std::pair{-2, 20 * 60}, "生活", "not_important_urgent", nullptr, false},
        {"提交季度报告", std::pair{-1, 18 * 60}, "工作", "important_urgent", nullptr, false},
        {"回复客户邮件", std::pair{0, 23 * 60}, "工作", "important_urgent", nullptr, false},
        {"准备周会材料", std::pair{1, 10 * 60}, "工作", "important_not_urgent", nullptr, false},
        {"预约牙医", std::pair{3, 15 * 60}, "生活", "not_important_urgent", nullptr, false},
        {"阅读《深度工作》第三章", std::nullopt, "学习", "important_not_urgent", nullptr, false},
        {"整理桌面", std::nullopt, "", "not_important_not_urgent", nullptr, false},
        {"晨跑", std::pair{1, 7 * 60}, "生活", "important_not_urgent", R"({"frequency":"daily"})", false},
        {"站会", std::pair{1, 9 * 60 + 30}, "工作", "not_important_urgent", R"({"frequency":"weekdays"})",
         false},
        {"写周报", std::pair{days_to_friday, 17 * 60}, "工作", "important_not_urgent",
         R"({"frequency":"weekly","weekdays":[5]})", false},
        {"背单词", std::pair{-1, 21 * 60}, "学习", "not_important_not_urgent", nullptr, true},
        {"整理邮箱", std::nullopt, "工作", "not_important_not_urgent", nullptr, true},
    };
    for (const auto& sample : samples) {
        tasks::NewTask input;
        input.title = sample.title;
        if (sample.due)
            input.due_at = local(sample.due->first, sample.due->second);
        input.category = std::string(sample.category);
        input.quadrant = sample.quadrant;
        input.completed = sample.completed;
        if (sample.recurrence) {
            // Every sample with a recurrence also has a due pair, so due_at is set here; it
            // anchors the rule together with the local offset.
            auto rule = tasks::parse_rule(nlohmann::json::parse(sample.recurrence), *input.due_at, offset);
            if (!rule)
                return std::unexpected("demo rule: " + rule.error());
            input.rule = *rule;
        }
        auto created = tasks::create_task(conn, user_id, input, now);
        // On failure the error's detail and message are joined into one string, which the
        // enclosing transaction sees as its failure.
        if (!created)
            return std::unexpected("demo task: " + created.error().detail + created.error().message);
    }

    // Finished focus sessions: two earlier today (when the day is old enough) and one yesterday.
    std::vector<std::int64_t> starts = {local(-1, 15 * 60)};
    // A start is kept only if it is at or after today's local midnight. At 02:30 the 23:30 start
    // is dropped and the 00:30 one is kept.
    for (std::int64_t start : {now - 3 * 3'600'000LL, now - 2 * 3'600'000LL}) {
        if (start >= local(0, 0))
            starts.push_back(start);
    }
    for (std::int64_t start : starts)
        TRY(pomodoro::insert_finished_session(conn, user_id, "completed", start, start + 1'500'000));
    TRY(thoughts::seed_demo_thoughts(conn, user_id, now, offset));
    TRY(mottos::seed_demo_mottos(conn, user_id, now));
    return {};
}

} // namespace

std::expected<DemoAccount, std::string> seed_demo(Context& context) {
    // The password is the first 16 characters of a random token, and created starts as false.
    DemoAccount account{k_demo_email, crypto::random_token().substr(0, 16), false};
    // Hashed before the transaction opens, so a hashing failure touches no data.
    auto hash = crypto::hash_password(account.password);
    if (!hash)
        return std::unexpected(hash.error());
    std::int64_t now = context.now();
    auto seeded = context.db.transaction([&](db::Connection& conn) -> std::expected<void, std::string> {
        auto existing = TRY(auth::find_user_by_email(conn, account.email));
        // An existing demo user keeps its data: only the hash is replaced, and add_samples does
        // not run.
        if (existing) {
            TRY(auth::set_password_hash(conn, existing->id, *hash, now));
        } else {
            std::int64_t id = TRY(auth::insert_user(conn, account.email, *hash, now));
            account.created = true;
            TRY(add_samples(conn, id, now));
        }
        // Other users for the leaderboards, given activity in each week the demo is seeded again.
        return leaderboards::seed_demo_peers(conn, now);
    });
    if (!seeded)
        return std::unexpected("seeding the demo account failed: " + seeded.error());
    return account;
}

} // namespace service::app
