#include "db/placeholders.hpp"

#include <cctype>

namespace service::db {

std::string numbered_placeholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int next = 1;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Quoted text or name up to its closing quote; a doubled quote inside stays part of it.
            std::size_t end = sql.find(c, i + 1);
            while (end != std::string_view::npos && end + 1 < sql.size() && sql[end + 1] == c)
                end = sql.find(c, end + 2);
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            std::size_t end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() - 1 : end;
            out.append(sql.substr(i, end - i + 1));
            i = end;
        } else if (c == '?') {
            std::size_t digits = i + 1;
            while (digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits])))
                ++digits;
            out.push_back('$');
            if (digits > i + 1) {
                out.append(sql.substr(i + 1, digits - i - 1));
                i = digits - 1;
            } else {
                out.append(std::to_string(next++));
            }
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace service::db
