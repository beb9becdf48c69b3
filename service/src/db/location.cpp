#include "db/database.hpp"

#include <cctype>

namespace service::db {
namespace {

// "scheme://" at the start: letters first, then letters, digits, '+', '-' or '.'.
std::optional<std::string> url_scheme(std::string_view text) {
    auto end = text.find("://");
    if (end == std::string_view::npos || end == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    for (char c : text.substr(0, end)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    std::string scheme(text.substr(0, end));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

} // namespace

std::expected<Location, std::string> parse_location(std::string_view text) {
    if (text.empty())
        return std::unexpected(std::string("--db needs a file path or a postgres:// URL"));
    auto scheme = url_scheme(text);
    if (!scheme)
        return Location{std::filesystem::path(text), {}};
    if (*scheme == "postgres" || *scheme == "postgresql")
        return Location{{}, std::string(text)};
    return std::unexpected("--db takes a SQLite file path or a postgres:// (postgresql://) URL; \"" +
                           *scheme + "://\" is not supported");
}

std::string printable(const Location& location) {
    if (!location.is_postgres())
        return location.path.string();
    // postgres://user:password@host/db: the password sits between the user's ':' and the '@'.
    std::string url = location.url;
    auto start = url.find("://") + 3;
    auto at = url.find('@', start);
    auto slash = url.find('/', start);
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        auto colon = url.find(':', start);
        if (colon != std::string::npos && colon < at)
            url.replace(colon, at - colon, ":***");
    }
    // ...or in the query: ?password=...
    for (std::string key : {"?password=", "&password="}) {
        auto found = url.find(key);
        if (found == std::string::npos)
            continue;
        auto value = found + key.size();
        auto end = url.find('&', value);
        url.replace(value, (end == std::string::npos ? url.size() : end) - value, "***");
    }
    return url;
}

} // namespace service::db
