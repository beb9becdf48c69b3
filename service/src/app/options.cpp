#include "app/options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace service::app {
namespace {

std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::expected<void, std::string> parse_listen(std::string_view text, Options& options) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::unexpected("--listen wants HOST:PORT, got \"" + std::string(text) + "\"");
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto port = parse_integer(text.substr(colon + 1));
    if (host.empty() || !port || *port < 0 || *port > 65535)
        return std::unexpected("--listen wants HOST:PORT with a port from 0 to 65535, got \"" +
                               std::string(text) + "\"");
    options.host = std::string(host);
    options.port = static_cast<int>(*port);
    return {};
}

} // namespace

std::filesystem::path default_db_path(const Environment& environment) {
    std::filesystem::path base;
    if (environment.xdg_data_home && !environment.xdg_data_home->empty() &&
        std::filesystem::path(*environment.xdg_data_home).is_absolute())
        base = *environment.xdg_data_home;
    else
        base = std::filesystem::path(environment.home.value_or(".")) / ".local" / "share";
    return base / "tallyway-service" / "service.db";
}

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args,
                                                  const Environment& environment) {
    Options options;
    options.db_path = default_db_path(environment);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view flag = args[i];
        auto value = [&]() -> std::expected<std::string_view, std::string> {
            if (i + 1 >= args.size())
                return std::unexpected(std::string(flag) + " needs a value");
            return args[++i];
        };
        if (flag == "--seed-demo") {
            options.seed_demo = true;
            continue;
        }
        if (flag != "--listen" && flag != "--db" && flag != "--desktop-dir" && flag != "--dev-email-code" &&
            flag != "--access-token-ttl" && flag != "--allowed-host")
            return std::unexpected("unknown flag \"" + std::string(flag) + "\"");
        auto text = value();
        if (!text)
            return std::unexpected(text.error());
        if (flag == "--listen") {
            if (auto parsed = parse_listen(*text, options); !parsed)
                return std::unexpected(parsed.error());
        } else if (flag == "--db") {
            if (text->empty())
                return std::unexpected("--db needs a path");
            options.db_path = std::filesystem::path(*text);
        } else if (flag == "--desktop-dir") {
            if (text->empty())
                return std::unexpected("--desktop-dir needs a folder");
            options.desktop_dir = std::filesystem::path(*text);
        } else if (flag == "--dev-email-code") {
            bool six_digits = text->size() == 6 && std::all_of(text->begin(), text->end(), [](char c) {
                                  return std::isdigit(static_cast<unsigned char>(c));
                              });
            if (!six_digits)
                return std::unexpected("--dev-email-code wants six digits");
            options.dev_email_code = std::string(*text);
        } else if (flag == "--allowed-host") {
            if (text->empty() || text->find_first_of(":/[] ") != std::string_view::npos)
                return std::unexpected("--allowed-host wants a host name without port, got \"" +
                                       std::string(*text) + "\"");
            options.allowed_hosts.emplace_back(*text);
        } else {
            auto seconds = parse_integer(*text);
            if (!seconds || *seconds < 1 || *seconds > 365LL * 24 * 3600)
                return std::unexpected("--access-token-ttl wants a number of seconds from 1 to one year");
            options.access_token_ttl_sec = *seconds;
        }
    }
    return options;
}

} // namespace service::app
