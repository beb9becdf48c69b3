#include "http/json_writer.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>

namespace service::http {
namespace {

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when it is not one: overlong forms,
// surrogates and code points beyond U+10FFFF are refused, as the JSON library's decoder refuses them.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(at);
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(at + 1) || !continuation(at + 2))
            return 0;
        unsigned char second = byte(at + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(at + 1) || !continuation(at + 2) || !continuation(at + 3))
            return 0;
        unsigned char second = byte(at + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

// Whether none of the 8 bytes at `at` is a control character, a quote, a backslash or non-ASCII: such a run
// is copied as it stands, tested a word at a time.
bool plain_ascii_word(const char* at) {
    constexpr std::uint64_t ones = 0x0101010101010101, high = 0x8080808080808080;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & high; };
    std::uint64_t below_space = (word - ones * 0x20) & ~word & high;
    return ((word & high) | below_space | has_zero_byte(word ^ (ones * '"')) |
            has_zero_byte(word ^ (ones * '\\'))) == 0;
}

// Escapes `text` into `out`; false, with `out` partly written, at the first byte that is not well-formed
// UTF-8.
bool escape_valid_utf8(std::string_view text, std::string& out) {
    static constexpr char k_hex[] = "0123456789abcdef";
    std::size_t plain_from = 0;
    std::size_t i = 0;
    auto flush = [&] { out.append(text.substr(plain_from, i - plain_from)); };
    while (i < text.size()) {
        if (i + 8 <= text.size() && plain_ascii_word(text.data() + i)) {
            i += 8;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            std::size_t length = utf8_sequence_length(text, i);
            if (length == 0)
                return false;
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += k_hex[c >> 4];
            out += k_hex[c & 0xF];
        }
        plain_from = ++i;
    }
    flush();
    return true;
}

} // namespace

void JsonWriter::key(Key name) {
    separate();
    m_out += '"';
    m_out += name.name();
    m_out += "\":";
    m_need_comma = false;
}

void JsonWriter::string(std::string_view text) {
    quoted(text);
    m_need_comma = true;
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_out.append(digits, end);
    m_need_comma = true;
}

void JsonWriter::boolean(bool value) {
    separate();
    m_out += value ? "true" : "false";
    m_need_comma = true;
}

void JsonWriter::null() {
    separate();
    m_out += "null";
    m_need_comma = true;
}

void JsonWriter::quoted(std::string_view text) {
    separate();
    std::size_t start = m_out.size();
    m_out += '"';
    if (!escape_valid_utf8(text, m_out)) {
        // Stored text is valid UTF-8; should some not be, the library's own replacement rules apply, so that
        // the text reads the same as in every other reply.
        m_out.resize(start);
        m_out +=
            nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    m_out += '"';
}

} // namespace service::http
