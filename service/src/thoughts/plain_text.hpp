#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Plain text of a thought's HTML. The HTML is stored exactly as the editor sent it; these texts are derived
// from it for the list cards and the share card, and never carry markup.
namespace service::thoughts {

// Block ends and <br> become line breaks, list items start with "• " or "1. ", every other tag is dropped
// (script and style with their content), character references are decoded, and at most one empty line stays
// in a row. Nested lists indent by two spaces a level up to `k_max_list_indent` levels, and the text stops
// after `k_max_plain_chars` code points, so no body, however deeply nested, makes a text larger than that.
inline constexpr std::size_t k_max_list_indent = 8;
inline constexpr std::size_t k_max_plain_chars = 100'000;
std::string plain_text_from_html(std::string_view html);

// The plain text on one line, cut after `max_chars` code points with "…".
inline constexpr std::size_t k_excerpt_chars = 120;
std::string excerpt_from_plain(std::string_view plain, std::size_t max_chars = k_excerpt_chars);

// A body as it is stored: the HTML as sent and the texts derived from it. Derived once per write, before the
// database is locked, since a long body takes a while.
struct DerivedBody {
    std::string html;
    std::string plain;
    std::string excerpt;
};
DerivedBody derive_body(std::string html);

} // namespace service::thoughts
