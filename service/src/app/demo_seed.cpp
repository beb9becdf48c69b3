#include "app/demo_seed.hpp"

#include "auth/users.hpp"
#include "crypto/secrets.hpp"
#include "dates/civil.hpp"
#include "dates/local_zone.hpp"
#include "http/api_error.hpp"
#include "leaderboards/demo_peers.hpp"
#include "mottos/demo.hpp"
#include "tasks/task_store.hpp"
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
        return dates::local_day_start(today + days, offset) + static_cast<std::int64_t>(minutes) * 60'000;
    };
    int weekday = dates::weekday(today);
    int days_to_friday = (5 - weekday + 7) % 7;

    struct Category {
        const char* name;
        const char* color;
    };
    const std::vector<Category> categories = {{"工作", "#576B95"}, {"生活", "#10AEFF"}, {"学习", "#4CAF50"}};
    for (std::size_t i = 0; i < categories.size(); ++i)
        TRY(conn.execute("INSERT INTO categories(id, user_id, name, color, position, created_at) VALUES (?, "
                         "?, ?, ?, ?, ?)",
                         {crypto::random_id(), user_id, categories[i].name, categories[i].color,
                          static_cast<std::int64_t>(i), now}));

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
            auto rule = tasks::parse_rule(nlohmann::json::parse(sample.recurrence), *input.due_at, offset);
            if (!rule)
                return std::unexpected("demo rule: " + rule.error());
            input.rule = *rule;
        }
        auto created = tasks::create_task(conn, user_id, input, now);
        if (!created)
            return std::unexpected("demo task: " + created.error().detail + created.error().message);
    }

    // Finished focus sessions: two earlier today (when the day is old enough) and one yesterday.
    std::vector<std::int64_t> starts = {local(-1, 15 * 60)};
    for (std::int64_t start : {now - 3 * 3'600'000LL, now - 2 * 3'600'000LL}) {
        if (start >= local(0, 0))
            starts.push_back(start);
    }
    for (std::int64_t start : starts)
        TRY(conn.execute(
            "INSERT INTO pomodoro_sessions(id, user_id, task_id, planned_duration_sec, status, started_at, "
            "ended_at, actual_duration_sec) VALUES (?, ?, NULL, 1500, 'completed', ?, ?, 1500)",
            {crypto::random_id(), user_id, start, start + 1'500'000}));
    TRY(thoughts::seed_demo_thoughts(conn, user_id, now, offset));
    TRY(mottos::seed_demo_mottos(conn, user_id, now));
    return {};
}

} // namespace

std::expected<DemoAccount, std::string> seed_demo(Context& context) {
    DemoAccount account{k_demo_email, crypto::random_token().substr(0, 16), false};
    auto hash = crypto::hash_password(account.password);
    if (!hash)
        return std::unexpected(hash.error());
    std::int64_t now = context.now();
    auto seeded = context.db.transaction([&](db::Connection& conn) -> std::expected<void, std::string> {
        auto existing = TRY(auth::find_user_by_email(conn, account.email));
        if (existing) {
            TRY(conn.execute("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?",
                             {*hash, now, existing->id}));
        } else {
            TRY(conn.execute(
                "INSERT INTO users(email, password_hash, created_at, updated_at) VALUES (?, ?, ?, ?)",
                {account.email, *hash, now, now}));
            account.created = true;
            TRY(add_samples(conn, conn.last_insert_rowid(), now));
        }
        // Other users for the leaderboards, given activity in each week the demo is seeded again.
        return leaderboards::seed_demo_peers(conn, now);
    });
    if (!seeded)
        return std::unexpected("seeding the demo account failed: " + seeded.error());
    return account;
}

} // namespace service::app
