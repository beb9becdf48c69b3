/*
 * Exercises the request text rules, the bracket-depth limit on JSON bodies and the Host header
 * check, each as a table of inputs and expected results.
 */
#include "http/host_check.hpp"
#include "http/json_body.hpp"

#include <gtest/gtest.h>

#include <string>

namespace service::http {
namespace {

// Only leading and trailing whitespace is removed, Unicode spaces such as U+3000 and U+00A0
// included. The result is NFC, so a decomposed accent equals its precomposed form.
TEST(TextRules, TrimUnicodeSpaceRefuseControlsAndCompareInNfc) {
    struct Case {
        std::string sent;
        std::string cleaned;
    };
    const Case cases[] = {
        {"  plain \t\n", "plain"},
        {"\u3000\u00a0会议\u2028\u2003", "会议"},
        {"\u3000\u3000", ""},
        {"a\u3000b", "a\u3000b"},                     // inner space stays
        {"Cafe\u0301", "Caf\u00e9"},                  // decomposed accent composed
        {"\u00c5ngstr\u00f6m", "\u00c5ngstr\u00f6m"}, // already NFC
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_text(c.sent), c.cleaned) << c.sent;

    struct Control {
        std::string text;
        bool refused;
    };
    // Tab and line feed are allowed; bell, NUL, carriage return, DEL and C1 controls such as
    // U+0085 are refused.
    const Control controls[] = {
        {"line\nnext\tcell", false}, {"bell\a", true},   {std::string("nul\0x", 5), true}, {"cr\r", true},
        {"del\x7f", true},           {"c1\u0085", true}, {"\u200b\u3000", false}, // a zero-width space is a
                                                                                  // format character, not a
                                                                                  // control
    };
    for (const auto& c : controls)
        EXPECT_EQ(has_control_characters(c.text), c.refused) << c.text;
}

TEST(JsonDepth, CountsBracketsOutsideStringsOnly) {
    struct Case {
        std::string json;
        std::size_t limit;
        bool deeper;
    };
    // Depth counts open brackets of either kind, and brackets inside strings, escaped quotes
    // included, are ignored. The result is true only when depth strictly exceeds the limit, so
    // depth 3 against limit 3 passes. The last case feeds 120,000 nested arrays.
    const Case cases[] = {
        {R"({"a": 1})", 1, false},
        {R"({"a": [1]})", 1, true},
        {R"({"a": [1]})", 2, false},
        {R"({"a": "[[[[{{{{"})", 1, false},
        {R"({"a": "\"[[[["})", 1, false},
        {R"({"a": [{}], "b": [[]]})", 3, false},
        {R"({"a": [{}], "b": [[[]]]})", 3, true},
        {R"({"a": "]]]"} [[[)", 3, false},
        {std::string(120000, '[') + std::string(120000, ']'), 16, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nests_deeper_than(c.json, c.limit), c.deeper) << c.json.substr(0, 40);
}

TEST(HostCheck, LoopbackListenersAnswerLoopbackNamesWithTheirPortOnly) {
    // A loopback listener accepts loopback names with its own port or no port. A wildcard listener
    // accepts its configured names in any letter case and with any port, plus loopback names. A
    // LAN listener accepts only its own address and port.
    HostPolicy loopback = host_policy("127.0.0.1", 3001, {});
    HostPolicy wide = host_policy("0.0.0.0", 3001, {"Todo.Example.org"});
    HostPolicy lan = host_policy("192.168.1.5", 3001, {});
    struct Case {
        const HostPolicy& policy;
        std::string host;
        bool allowed;
    };
    const Case cases[] = {
        {loopback, "127.0.0.1:3001", true},
        {loopback, "localhost:3001", true},
        {loopback, "LocalHost:3001", true},
        {loopback, "[::1]:3001", true},
        {loopback, "127.8.9.10:3001", true},
        {loopback, "app.localhost:3001", true},
        {loopback, "127.0.0.1", true}, // no port: never sent by a page for a non-default port
        {loopback, "127.0.0.1:3002", false},
        {loopback, "evil.example:3001", false}, // DNS rebinding: the attacker's name on our address
        {loopback, "localhost.evil.example:3001", false},
        {loopback, "127.0.0.1.nip.io:3001", false},
        {loopback, "", false},
        {loopback, "127.0.0.1:", false},
        {loopback, "127.0.0.1:30x1", false},
        {loopback, "[::1", false},
        {wide, "todo.example.org", true},
        {wide, "TODO.example.org:8443", true}, // behind a proxy with its own port
        {wide, "localhost:3001", true},
        {wide, "evil.example:3001", false},
        {lan, "192.168.1.5:3001", true},
        {lan, "192.168.1.5:80", false},
        {lan, "evil.example:3001", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_allowed_host(c.host, c.policy), c.allowed) << c.host;
}

} // namespace
} // namespace service::http
