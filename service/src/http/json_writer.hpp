#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace service::http {

// Writes JSON text straight into a string, for replies too large to build as a document first (a task list
// of thousands). The output is what json_reply's dump gives for the same values in the same order: compact,
// non-ASCII as UTF-8, control characters escaped, invalid UTF-8 replaced. Keys are written in the order
// given, so a caller that must match a dumped document writes them sorted as the document keeps them.
class JsonWriter {
  public:
    // A key spelled out in the code. Checked when compiled to need no escaping, so writing one is a copy.
    class Key {
      public:
        consteval Key(const char* name) : m_name(name) {
            for (char c : m_name) {
                if (c < 0x20 || c > 0x7E || c == '"' || c == '\\')
                    throw "a key is printable ASCII without quotes or backslashes";
            }
        }
        std::string_view name() const { return m_name; }

      private:
        std::string_view m_name;
    };

    explicit JsonWriter(std::string& out) : m_out(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(Key name);

    void string(std::string_view text);
    void integer(std::int64_t value);
    void boolean(bool value);
    void null();

  private:
    void separate() {
        if (m_need_comma)
            m_out += ',';
    }
    void open(char bracket) {
        separate();
        m_out += bracket;
        m_need_comma = false;
    }
    void close(char bracket) {
        m_out += bracket;
        m_need_comma = true;
    }
    void quoted(std::string_view text);

    std::string& m_out;
    // after a value or a closed container, the next item needs a comma; after an opening bracket or a key not
    bool m_need_comma = false;
};

} // namespace service::http
