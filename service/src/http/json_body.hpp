#pragma once

#include "http/api_error.hpp"
#include "http/message.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service::http {

// JSON bodies are small; anything larger is refused before parsing.
inline constexpr std::size_t k_max_json_body = 256 * 1024;
// No body of ours nests deeper than a few levels; deeper ones are refused before a value is built, since
// copying or destroying a deeply nested value recurses once per level.
inline constexpr std::size_t k_max_json_depth = 16;

enum class EmptyBody { refused, as_empty_object };

// The one JSON-body reader: the body must be a JSON object (an empty body counts as {} when allowed), sent
// with a JSON content type, so that a form on any web page cannot post one.
std::expected<nlohmann::json, ApiError> parse_json_object(const Request& request,
                                                          EmptyBody empty = EmptyBody::refused);

// Whether a field was left out, sent as null, or sent with a value. PATCH bodies need all three.
enum class Presence { absent, null, value };

template <class T> struct Field {
    Presence presence = Presence::absent;
    T value{};

    bool present() const { return presence != Presence::absent; }
    bool has_value() const { return presence == Presence::value; }
};

enum class Nullable { no, yes };
enum class Blank { allowed, refused };
// cleaned: white space trimmed at both ends and the text put in NFC, so that names which look the same
// compare the same. verbatim: kept exactly as sent (passwords).
enum class Form { cleaned, verbatim };

struct TextRule {
    std::string_view label; // the field's Chinese name, used in error texts
    std::size_t max_chars;  // counted in Unicode code points, after cleaning
    Nullable nullable = Nullable::no;
    Blank blank = Blank::allowed;
    Form form = Form::cleaned;
};

// Reads typed fields from a body object, remembering the first problem as a 400 answer with a Chinese text.
// Unknown fields are ignored. Text never holds control characters other than tab and newline.
class FieldReader {
  public:
    explicit FieldReader(const nlohmann::json& object) : m_object(object) {}

    Field<std::string> text(std::string_view key, const TextRule& rule);
    // Like text(), but the field must be present (and not null).
    Field<std::string> required_text(std::string_view key, const TextRule& rule);
    Field<bool> boolean(std::string_view key, std::string_view label);
    Field<std::int64_t> integer(std::string_view key, std::string_view label, std::int64_t min,
                                std::int64_t max, Nullable nullable = Nullable::no);
    Field<std::vector<std::string>> text_list(std::string_view key, std::string_view label,
                                              std::size_t max_items, std::size_t max_chars,
                                              Nullable nullable = Nullable::no);
    Field<nlohmann::json> raw(std::string_view key) const;

    // Records a problem found by the caller (a cross-field rule); the first problem wins.
    void fail(std::string message);
    std::expected<void, ApiError> result() const;

  private:
    const nlohmann::json* find(std::string_view key) const;
    // The key's value when it is present and not null. A null marks the field null, and is a problem unless
    // the field is nullable.
    const nlohmann::json* non_null(std::string_view key, std::string_view label, Nullable nullable,
                                   Presence& presence);

    const nlohmann::json& m_object;
    std::optional<std::string> m_error;
};

// Whether the JSON text nests arrays and objects deeper than `max_depth` (1 for a flat object). Reads the
// text, not a parsed value; text inside strings does not count.
bool nests_deeper_than(std::string_view json, std::size_t max_depth);

std::size_t count_code_points(std::string_view utf8);
// Trims Unicode white space (U+3000 and the other spaces, line and paragraph separators) at both ends.
std::string trim(std::string_view utf8);
// The text in Unicode normalization form C; invalid UTF-8 comes back unchanged.
std::string to_nfc(std::string_view utf8);
// Whether the text holds a control character other than tab and newline (C0, DEL, C1).
bool has_control_characters(std::string_view utf8);
// Trimmed and in NFC: the form names are stored and compared in.
std::string clean_text(std::string_view utf8);

} // namespace service::http
