/*
 * Tests the thought journal in two parts. The first part checks the HTML-to-text conversion,
 * excerpts and page cursors directly. The second part checks, through a test service, writing
 * thoughts, filtering by local day, paging, archiving, tags and separation between accounts.
 * ThoughtFixture pins a manual clock, starts the service and registers one account. Its helpers
 * post thoughts and tags, list with a raw query, collect bodyPlain texts, or follow nextCursor
 * through every page. write_at moves the clock before writing, so the test sets each thought's
 * creation instant and hence its local day.
 */
#include "dates/iso8601.hpp"
#include "support/test_service.hpp"
#include "thoughts/page_cursor.hpp"
#include "thoughts/plain_text.hpp"

#include <gtest/gtest.h>

#include <set>

namespace service::testing {
namespace {

using nlohmann::json;

// Turns an ISO 8601 literal into a clock instant. Callers pass only well-formed literals, because
// the parsed result is used without a check.
std::int64_t at(const char* text) {
    return *dates::parse_instant(text);
}

struct ThoughtFixture {
    ManualClock clock{at("2026-05-04T04:00:00Z")};
    // A one-year token lifetime keeps the account signed in through every clock move in these
    // tests.
    TestService service{TestService::Setup{.clock = clock.clock(), .access_token_ttl_sec = 365 * 24 * 3600}};
    Account user = register_account(service, "thinker@example.com");

    // Posts as the fixture's user unless another account is given. Any status but 201 is recorded
    // as a failure, and the body is still returned.
    json write(const std::string& html, const json& tag_ids = json::array(), const Account* who = nullptr) {
        auto answer = service.send("POST", "/v1/thoughts", json{{"bodyHtml", html}, {"tagIds", tag_ids}},
                                   (who ? *who : user).access_token);
        EXPECT_EQ(answer.status, 201) << answer.body;
        return answer.json;
    }
    json write_at(const char* instant, const std::string& html, const json& tag_ids = json::array()) {
        clock.set(at(instant));
        return write(html, tag_ids);
    }
    // The emoji defaults to null, so a tag is created without one unless the caller passes an
    // emoji.
    json tag(const std::string& name, const json& emoji = nullptr) {
        auto answer = service.send("POST", "/v1/thought-tags", json{{"name", name}, {"emoji", emoji}},
                                   user.access_token);
        EXPECT_EQ(answer.status, 201) << answer.body;
        return answer.json;
    }
    // Returns the whole response, so tests can check refusals as well as items.
    Response list(const std::string& query, const Account* who = nullptr) {
        return service.get("/v1/thoughts?" + query, (who ? *who : user).access_token);
    }
    std::vector<std::string> texts(const std::string& query) {
        auto answer = list(query);
        EXPECT_EQ(answer.status, 200) << query << " -> " << answer.body;
        std::vector<std::string> out;
        for (const auto& item : answer.json["items"])
            out.push_back(item["bodyPlain"]);
        return out;
    }
    // Follows nextCursor to the end, writing `interleaved` new thoughts before each further page.
    std::vector<std::string> all_pages(const std::string& query, int interleaved = 0) {
        std::vector<std::string> seen;
        std::string cursor;
        // Stops after at most 50 pages, so a cursor that never runs out fails the test instead of
        // looping forever.
        for (int page = 0; page < 50; ++page) {
            auto answer = list(query + (cursor.empty() ? "" : "&cursor=" + cursor));
            EXPECT_EQ(answer.status, 200) << answer.body;
            for (const auto& item : answer.json["items"])
                seen.push_back(item["bodyPlain"]);
            if (answer.json["nextCursor"].is_null())
                return seen;
            // Each new thought is written after this cursor was taken, so a correct cursor must
            // keep it off every later page.
            cursor = answer.json["nextCursor"];
            for (int i = 0; i < interleaved; ++i)
                write("<p>新写的 " + std::to_string(page) + "-" + std::to_string(i) + "</p>");
        }
        ADD_FAILURE() << "paging did not end";
        return seen;
    }
};

TEST(ThoughtText, PlainTextAndExcerptComeFromTheHtml) {
    struct Case {
        std::string html;
        std::string plain;
    };
    // Paragraphs and headings end lines and br breaks a line. One empty paragraph gives one blank
    // line, and longer runs still give only one. List items get bullets or numbers. Inline
    // formatting vanishes and entities decode, while unknown entities stay as written. Attribute
    // text, scripts, styles and comments are dropped. Whitespace runs collapse to one space, and
    // an unclosed trailing tag is cut off.
    std::vector<Case> cases = {
        {"<p>一行</p><p>两行</p>", "一行\n两行"},
        {"<p>上</p><p></p><p>下</p>", "上\n\n下"},
        {"<p>a</p><p></p><p></p><p></p><p>b</p>", "a\n\nb"},
        {"<h1>标题</h1><p>正文<br>换行</p>", "标题\n正文\n换行"},
        {"<ul><li><p>牛奶</p></li><li><p>面包</p></li></ul><ol><li><p>一</p></li><li><p>二</p></li></ol>",
         "• 牛奶\n• 面包\n1. 一\n2. 二"},
        {"<p><strong>粗</strong><em>斜</em><u>线</u><s>删</s></p>", "粗斜线删"},
        {"<p>&lt;b&gt; &amp; &quot;x&quot; &#39;y&#39; &#x4F60;&#22909; a&nbsp;&nbsp;b</p>",
         "<b> & \"x\" 'y' 你好 a  b"},
        {"<p>5 < 6 &unknown; &#xD800; &#1114112;</p>", "5 < 6 &unknown; \xEF\xBF\xBD \xEF\xBF\xBD"},
        {"<p onclick=\"a>b\">属性里的 &gt;</p>", "属性里的 >"},
        {"<script>alert('x')</script><style>p{}</style><p>安全</p><!-- 注释 -->", "安全"},
        {"<p>   多个\n\n  空白   </p>", "多个 空白"},
        {"<p></p><p>  </p>", ""},
        {"<p>未闭合 <b", "未闭合"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thoughts::plain_text_from_html(c.html), c.plain) << c.html;

    // The excerpt joins lines with single spaces and trims both ends.
    EXPECT_EQ(thoughts::excerpt_from_plain("第一行\n\n第二行  末尾 "), "第一行 第二行 末尾");
    std::string long_text(130, 'a');
    // Longer text is cut to 120 characters and an ellipsis is added: 130 'a' give 120 'a' plus the
    // mark.
    EXPECT_EQ(thoughts::excerpt_from_plain(long_text), std::string(120, 'a') + "…");
    // Cut at characters, never inside one.
    std::string chinese;
    for (int i = 0; i < 121; ++i)
        chinese += "思";
    std::string expected;
    for (int i = 0; i < 120; ++i)
        expected += "思";
    // 121 multi-byte characters keep 120 whole ones, so the cut falls between characters rather
    // than between bytes.
    EXPECT_EQ(thoughts::excerpt_from_plain(chinese), expected + "…");
}

TEST(ThoughtText, DeepListsAndLongBodiesGiveABoundedText) {
    // Indentation stops growing at the deepest allowed level.
    std::string nested;
    // Each level opens a list and an item and never closes them, so item n sits n lists deep.
    for (int level = 0; level < 12; ++level)
        nested += "<ul><li>" + std::to_string(level);
    std::string plain = thoughts::plain_text_from_html(nested);
    // The deepest item, 11, is indented by k_max_list_indent - 1 steps of two spaces, showing that
    // indentation stopped there.
    std::string deepest = "\n" + std::string((thoughts::k_max_list_indent - 1) * 2, ' ') + "• 11";
    EXPECT_TRUE(plain.ends_with(deepest)) << plain;
    // The first levels still grow by two spaces each.
    EXPECT_TRUE(plain.starts_with("• 0\n  • 1\n")) << plain;

    // A body at the size limit made only of nested lists: without the caps its indentation alone would run to
    // hundreds of megabytes.
    std::string body;
    // Each 9-byte chunk opens a list and an item. The loop stops before the body would pass
    // 100,000 bytes.
    while (body.size() + 9 <= 100'000)
        body += "<ul><li>x";
    std::string bounded = thoughts::plain_text_from_html(body);
    std::size_t chars = 0;
    // Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so the cap is checked in
    // characters rather than bytes.
    for (char c : bounded)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(chars, thoughts::k_max_plain_chars);
    std::size_t longest_indent = 0;
    // Measures each line's leading spaces and keeps the longest run, which must not exceed the
    // capped indentation.
    for (std::size_t start = 0; start < bounded.size();) {
        std::size_t end = bounded.find('\n', start);
        if (end == std::string::npos)
            end = bounded.size();
        std::size_t text = std::min(bounded.find_first_not_of(' ', start), end);
        longest_indent = std::max(longest_indent, text - start);
        start = end + 1;
    }
    EXPECT_EQ(longest_indent, (thoughts::k_max_list_indent - 1) * 2);

    // Plain text longer than the cap is cut at a character boundary.
    std::string chinese;
    for (std::size_t i = 0; i < thoughts::k_max_plain_chars + 10; ++i)
        chinese += "思";
    std::string cut = thoughts::plain_text_from_html("<p>" + chinese + "</p>");
    // The byte length equals the cap times one character's byte size, so the cut keeps only whole
    // characters.
    EXPECT_EQ(cut.size(), thoughts::k_max_plain_chars * std::string("思").size());

    // derive_body returns both the plain text and the excerpt from a single HTML body.
    thoughts::DerivedBody derived = thoughts::derive_body("<p>一行</p><p>两行</p>");
    EXPECT_EQ(derived.plain, "一行\n两行");
    EXPECT_EQ(derived.excerpt, "一行 两行");
}

TEST(ThoughtText, CursorsRoundTripAndRefuseForeignText) {
    // A cursor that is formatted and then parsed compares equal to the original. Each malformed
    // string below parses to no value.
    thoughts::PageCursor cursor{1777867200000, "0123456789abcdef0123456789abcdef"};
    EXPECT_EQ(thoughts::parse_cursor(thoughts::format_cursor(cursor)), cursor);
    for (const char* bad :
         {"", "_abc", "12_", "12_XYZ", "-5_abc", "abc_def", "1_a'b", "99999999999999999_ab"})
        EXPECT_FALSE(thoughts::parse_cursor(bad).has_value()) << bad;
}

TEST(Thoughts, StoreHtmlAsSentAndDeriveTextFromIt) {
    ThoughtFixture f;
    // The HTML carries an img tag with an event attribute. It is stored exactly as sent, and only
    // the plain text and excerpt are derived from it.
    std::string html = "<p>今天<strong>读书</strong></p><p><img src=x onerror=alert(1)>第二段</p>";
    json thought = f.write(html);
    EXPECT_EQ(thought["bodyHtml"], html);
    EXPECT_EQ(thought["bodyPlain"], "今天读书\n第二段");
    EXPECT_EQ(thought["excerpt"], "今天读书 第二段");
    EXPECT_EQ(thought["tagIds"], json::array());
    EXPECT_EQ(thought["createdAt"], "2026-05-04T04:00:00.000Z");

    struct Case {
        json body;
        std::string error;
    };
    // Each invalid body is refused with its exact error text: blank content, a non-string body, no
    // body at all, an unknown tag id, and tagIds that is not an array.
    std::vector<Case> cases = {
        {{{"bodyHtml", "<p> </p>"}}, "请输入内容"},
        {{{"bodyHtml", 5}}, "内容格式不正确"},
        {json::object(), "内容不能为空"},
        {{{"bodyHtml", "<p>x</p>"}, {"tagIds", {"no-such-tag"}}}, "标签不存在，请刷新后重试"},
        {{{"bodyHtml", "<p>x</p>"}, {"tagIds", "t"}}, "标签格式不正确"},
    };
    for (const auto& c : cases) {
        auto answer = f.service.send("POST", "/v1/thoughts", c.body, f.user.access_token);
        EXPECT_EQ(answer.status, 400) << c.body.dump();
        EXPECT_EQ(answer.error(), c.error) << c.body.dump();
    }
}

TEST(Thoughts, LocalDateFilterFollowsTheCallersDay) {
    ThoughtFixture f;
    // 16:00 UTC is midnight in UTC+8; 07:00 UTC is midnight in UTC-7.
    f.write_at("2026-05-03T15:59:59.999Z", "<p>A</p>");
    f.write_at("2026-05-03T16:00:00.000Z", "<p>B</p>");
    f.write_at("2026-05-04T06:59:59.999Z", "<p>C</p>");
    f.write_at("2026-05-04T07:00:00.000Z", "<p>D</p>");
    struct Case {
        int offset;
        std::string date;
        std::vector<std::string> expected; // newest first
    };
    // With offset 0 the day boundary is midnight UTC, so A and B, both before 00:00 on the 4th,
    // fall on the 3rd. No thought falls on the 5th in UTC+8.
    std::vector<Case> cases = {
        {480, "2026-05-03", {"A"}},
        {480, "2026-05-04", {"D", "C", "B"}},
        {-420, "2026-05-03", {"C", "B", "A"}},
        {-420, "2026-05-04", {"D"}},
        {0, "2026-05-03", {"B", "A"}},
        {480, "2026-05-05", {}},
    };
    for (const auto& c : cases) {
        // Each query names the day and the offset. A limit of 15 is above the four thoughts, so
        // paging cannot hide any of them.
        std::string query =
            "archived=0&limit=15&tzOffsetMinutes=" + std::to_string(c.offset) + "&localDate=" + c.date;
        EXPECT_EQ(f.texts(query), c.expected) << query;
    }

    // The heatmap counts the same days for the same offset.
    auto stats = f.service.get("/v1/thoughts/stats?tzOffsetMinutes=-420", f.user.access_token);
    ASSERT_EQ(stats.status, 200) << stats.body;
    // At -420, C (23:59:59.999 local on the 3rd) joins A and B, which leaves only D on the 4th. At
    // 480 the split is A alone on the 3rd, then B, C and D on the 4th.
    EXPECT_EQ(stats.json["noteCount"], 4);
    EXPECT_EQ(stats.json["heatmap"], (json::array({{{"localDate", "2026-05-03"}, {"count", 3}},
                                                   {{"localDate", "2026-05-04"}, {"count", 1}}})));
    auto east = f.service.get("/v1/thoughts/stats?tzOffsetMinutes=480", f.user.access_token);
    EXPECT_EQ(east.json["heatmap"], (json::array({{{"localDate", "2026-05-03"}, {"count", 1}},
                                                  {{"localDate", "2026-05-04"}, {"count", 3}}})));
}

TEST(Thoughts, PagesFollowTheirCursorWhileThoughtsAreAdded) {
    ThoughtFixture f;
    // Five thoughts written in the same millisecond: the order falls back on the id.
    for (int i = 0; i < 5; ++i)
        f.write("<p>同时 " + std::to_string(i) + "</p>");
    // After one second, four more thoughts follow a second apart, so the newest of those leads the
    // list.
    f.clock.advance_ms(1000);
    for (int i = 0; i < 4; ++i) {
        f.write("<p>稍后 " + std::to_string(i) + "</p>");
        f.clock.advance_ms(1000);
    }
    // With two per page the nine thoughts span five pages. The set size proves none is repeated.
    auto first_pass = f.all_pages("archived=0&limit=2&tzOffsetMinutes=480");
    ASSERT_EQ(first_pass.size(), 9u);
    EXPECT_EQ(first_pass[0], "稍后 3");
    EXPECT_EQ(std::set<std::string>(first_pass.begin(), first_pass.end()).size(), 9u);

    // New thoughts written between pages land before the cursor: the pages go on without repeats or gaps.
    auto second_pass = f.all_pages("archived=0&limit=2&tzOffsetMinutes=480", 1);
    EXPECT_EQ(second_pass, first_pass);

    auto last = f.list("archived=0&limit=9&tzOffsetMinutes=480");
    EXPECT_EQ(last.json["items"].size(), 9u);
    // A page that holds everything has no next cursor.
    EXPECT_EQ(f.list("archived=0&limit=100&tzOffsetMinutes=480").json["nextCursor"], nullptr);

    // Limits outside 1 to 100, a non-number limit, a 900-minute offset, an impossible date, an
    // unreadable cursor and archived=2 each get a 400 with a message.
    for (const char* bad : {"limit=0", "limit=101", "limit=x", "tzOffsetMinutes=900", "localDate=2026-02-30",
                            "cursor=garbage", "archived=2"}) {
        auto answer = f.list(bad);
        EXPECT_EQ(answer.status, 400) << bad;
        EXPECT_FALSE(answer.error().empty()) << bad;
    }
}

TEST(Thoughts, ArchiveTagFiltersAndTagRemoval) {
    ThoughtFixture f;
    json work = f.tag("工作", "💼");
    json life = f.tag("生活");
    std::string work_id = work["id"], life_id = life["id"];
    // life is sent twice. The duplicate is dropped, the first order is kept, and each entry of
    // tags equals the tag object as created.
    json both = f.write_at("2026-05-03T02:00:00Z", "<p>两者</p>", {life_id, work_id, life_id});
    EXPECT_EQ(both["tagIds"], (json::array({life_id, work_id}))); // in the order sent, each once
    EXPECT_EQ(both["tags"][1], work);
    json only_work = f.write_at("2026-05-04T02:00:00Z", "<p>工作日志</p>", {work_id});
    json untagged = f.write_at("2026-05-04T03:00:00Z", "<p>无标签</p>");

    // Archiving moves this thought from the archived=0 list to archived=1. The tag filter then
    // applies within either list.
    auto archived = f.service.send("PATCH", "/v1/thoughts/" + only_work["id"].get<std::string>(),
                                   json{{"archived", true}}, f.user.access_token);
    ASSERT_EQ(archived.status, 200) << archived.body;
    EXPECT_EQ(archived.json["archived"], true);

    struct Case {
        std::string query;
        std::vector<std::string> expected;
    };
    // The localDate cases combine with the tag filter. The thought tagged with both was written at
    // 10:00 on the 3rd in UTC+8, so it matches the 3rd and not the 4th.
    std::vector<Case> cases = {
        {"archived=0&tzOffsetMinutes=480", {"无标签", "两者"}},
        {"archived=1&tzOffsetMinutes=480", {"工作日志"}},
        {"archived=0&tzOffsetMinutes=480&tagId=" + work_id, {"两者"}},
        {"archived=1&tzOffsetMinutes=480&tagId=" + work_id, {"工作日志"}},
        {"archived=0&tzOffsetMinutes=480&tagId=" + life_id + "&localDate=2026-05-03", {"两者"}},
        {"archived=0&tzOffsetMinutes=480&tagId=" + life_id + "&localDate=2026-05-04", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.texts(c.query), c.expected) << c.query;

    // Deleting a tag takes it off every thought; restoring keeps the other tags.
    EXPECT_EQ(
        f.service.send("DELETE", "/v1/thought-tags/" + work_id, std::nullopt, f.user.access_token).status,
        204);
    // The restored thought's only tag was the deleted one, so it comes back with none.
    auto restored = f.service.send("PATCH", "/v1/thoughts/" + only_work["id"].get<std::string>(),
                                   json{{"archived", false}}, f.user.access_token);
    EXPECT_EQ(restored.json["tagIds"], json::array());
    auto listed = f.list("archived=0&tzOffsetMinutes=480");
    // Only the thought tagged with both is checked: after work is removed it keeps life.
    for (const auto& item : listed.json["items"]) {
        if (item["id"] == both["id"]) {
            EXPECT_EQ(item["tagIds"], (json::array({life_id})));
        }
    }
    EXPECT_EQ(f.texts("archived=0&tzOffsetMinutes=480&tagId=" + work_id), std::vector<std::string>{});

    // Changing the body and the tags together, then deleting for good.
    std::string id = untagged["id"];
    // Body and tags change in a single patch, and the plain text is derived again from the new
    // body.
    auto changed =
        f.service.send("PATCH", "/v1/thoughts/" + id,
                       json{{"bodyHtml", "<p>改过</p>"}, {"tagIds", {life_id}}}, f.user.access_token);
    EXPECT_EQ(changed.json["bodyPlain"], "改过");
    EXPECT_EQ(changed.json["tagIds"], (json::array({life_id})));
    EXPECT_EQ(f.service.send("DELETE", "/v1/thoughts/" + id, std::nullopt, f.user.access_token).status, 204);
    // Once deleted, the thought is gone, so a repeated delete answers 404.
    EXPECT_EQ(f.service.send("DELETE", "/v1/thoughts/" + id, std::nullopt, f.user.access_token).status, 404);
}

TEST(Thoughts, TagsKeepTheUsersOrderAndNames) {
    ThoughtFixture f;
    // Names and emoji are trimmed, and an empty emoji is stored as null.
    json a = f.tag("甲", "  🧠  ");
    EXPECT_EQ(a["emoji"], "🧠");
    json b = f.tag(" 乙 ", "");
    EXPECT_EQ(b["name"], "乙");
    EXPECT_TRUE(b["emoji"].is_null());
    json c = f.tag("丙");
    std::string ida = a["id"], idb = b["id"], idc = c["id"];

    auto put = [&](const json& ids) {
        return f.service.send("PUT", "/v1/thought-tags/reorder", json{{"ids", ids}}, f.user.access_token);
    };
    // The reorder answer lists the full tag objects in the new order, and a later GET returns the
    // same list.
    auto reordered = put({idc, ida, idb});
    ASSERT_EQ(reordered.status, 200) << reordered.body;
    EXPECT_EQ(reordered.json, (json::array({c, a, b})));
    EXPECT_EQ(f.service.get("/v1/thought-tags", f.user.access_token).json, reordered.json);

    // Reorder needs every tag exactly once. A missing tag, a duplicate, an unknown id with or
    // without all the others, and an empty list are all refused, as is a body without ids.
    for (const json& ids : {json::array({idc, ida}), json::array({idc, ida, idb, idb}),
                            json::array({idc, ida, "x"}), json::array({idc, ida, idb, "x"}), json::array()}) {
        auto answer = put(ids);
        EXPECT_EQ(answer.status, 400) << ids.dump();
        EXPECT_FALSE(answer.error().empty());
    }
    EXPECT_EQ(f.service.send("PUT", "/v1/thought-tags/reorder", json::object(), f.user.access_token).status,
              400);

    // A name already in use conflicts with 409. A blank name or a 65-character one is refused with
    // 400.
    EXPECT_EQ(f.service.send("POST", "/v1/thought-tags", json{{"name", "甲"}}, f.user.access_token).status,
              409);
    EXPECT_EQ(f.service.send("POST", "/v1/thought-tags", json{{"name", "  "}}, f.user.access_token).status,
              400);
    EXPECT_EQ(
        f.service.send("POST", "/v1/thought-tags", json{{"name", std::string(65, 'x')}}, f.user.access_token)
            .status,
        400);
    auto renamed = f.service.send("PATCH", "/v1/thought-tags/" + idb, json{{"name", "乙二"}, {"emoji", "📌"}},
                                  f.user.access_token);
    EXPECT_EQ(renamed.json, (json{{"id", idb}, {"name", "乙二"}, {"emoji", "📌"}}));
    // A patch with only a null emoji clears the emoji and keeps the name. Renaming a tag onto
    // another tag's name conflicts.
    auto emoji_only =
        f.service.send("PATCH", "/v1/thought-tags/" + idb, json{{"emoji", nullptr}}, f.user.access_token);
    EXPECT_EQ(emoji_only.json, (json{{"id", idb}, {"name", "乙二"}, {"emoji", nullptr}}));
    EXPECT_EQ(
        f.service.send("PATCH", "/v1/thought-tags/" + idb, json{{"name", "甲"}}, f.user.access_token).status,
        409);
    // An unknown tag id answers 404.
    EXPECT_EQ(
        f.service.send("PATCH", "/v1/thought-tags/nope", json{{"name", "丁"}}, f.user.access_token).status,
        404);
}

TEST(Thoughts, OtherUsersSeeAndTouchNothing) {
    ThoughtFixture f;
    json tag = f.tag("私密");
    json thought = f.write("<p>我的</p>", json::array({tag["id"]}));
    std::string id = thought["id"], tag_id = tag["id"];
    // A second account on the same service sees none of the first account's thoughts, tags or
    // counts.
    Account other = register_account(f.service, "other@example.com");
    const std::string& token = other.access_token;

    EXPECT_EQ(f.list("archived=0", &other).json["items"], json::array());
    EXPECT_EQ(f.service.get("/v1/thought-tags", token).json, json::array());
    EXPECT_EQ(f.service.get("/v1/thoughts/stats?tzOffsetMinutes=0", token).json["noteCount"], 0);
    // Touching another account's thought or tag answers 404. Reordering with, or writing a thought
    // using, a foreign tag id is refused with 400.
    EXPECT_EQ(f.service.send("PATCH", "/v1/thoughts/" + id, json{{"archived", true}}, token).status, 404);
    EXPECT_EQ(f.service.send("DELETE", "/v1/thoughts/" + id, std::nullopt, token).status, 404);
    EXPECT_EQ(f.service.send("PATCH", "/v1/thought-tags/" + tag_id, json{{"name", "x"}}, token).status, 404);
    EXPECT_EQ(f.service.send("DELETE", "/v1/thought-tags/" + tag_id, std::nullopt, token).status, 404);
    EXPECT_EQ(f.service.send("PUT", "/v1/thought-tags/reorder", json{{"ids", {tag_id}}}, token).status, 400);
    auto borrowed =
        f.service.send("POST", "/v1/thoughts", json{{"bodyHtml", "<p>x</p>"}, {"tagIds", {tag_id}}}, token);
    EXPECT_EQ(borrowed.status, 400);
    // The owner's data is untouched, and a name in use by another user is free.
    EXPECT_EQ(f.texts("archived=0"), std::vector<std::string>{"我的"});
    // Tag names are unique per account, so the owner's tag name can be reused here.
    EXPECT_EQ(f.service.send("POST", "/v1/thought-tags", json{{"name", "私密"}}, token).status, 201);
    // A request without a token answers 401.
    EXPECT_EQ(f.service.get("/v1/thoughts", "").status, 401);
}

} // namespace
} // namespace service::testing
