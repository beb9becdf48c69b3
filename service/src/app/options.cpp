/*
 * Turns command-line flags and the environment into Options. parse_options starts from the default
 * database path and walks the arguments in order, taking the next argument as each valued flag's
 * value. Each value is validated by a small helper before it is stored. Later values replace
 * earlier ones, except --allowed-host, which accumulates. After the loop, finish_smtp checks that
 * the SMTP settings, created by any --smtp-* flag, are complete, and takes the password from the
 * environment. The first bad flag or value ends parsing with a message naming it.
 */
#include "app/options.hpp"

#include "auth/users.hpp"
#include "db/database.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>

namespace service::app {
namespace {

// The whole text must be an integer: "80" parses, while "80x" and the empty string do not.
std::optional<std::int64_t> parse_integer(std::string_view text) {
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::expected<void, std::string> parse_listen(std::string_view text, Options& options) {
    // The last colon splits the host from the port, so "[::1]:8080" gives host "[::1]" and port
    // 8080. ":8080" is refused.
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::unexpected("--listen wants HOST:PORT, got \"" + std::string(text) + "\"");
    std::string_view host = text.substr(0, colon);
    // Brackets around an IPv6 literal are dropped, so "[::1]" becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    auto port = parse_integer(text.substr(colon + 1));
    // Port 0 is accepted.
    if (host.empty() || !port || *port < 0 || *port > 65535)
        return std::unexpected("--listen wants HOST:PORT with a port from 0 to 65535, got \"" +
                               std::string(text) + "\"");
    options.host = std::string(host);
    options.port = static_cast<int>(*port);
    return {};
}

// What follows the first of `schemes` that `text` starts with; nothing when it starts with none.
std::optional<std::string_view> after_scheme(std::string_view text,
                                             std::initializer_list<std::string_view> schemes) {
    for (std::string_view scheme : schemes) {
        if (text.starts_with(scheme))
            return text.substr(scheme.size());
    }
    return std::nullopt;
}

// An SMTP server address without credentials in it: they would end up in logs and process listings.
bool is_smtp_url(std::string_view url) {
    auto rest = after_scheme(url, {"smtp://", "smtps://"});
    if (!rest)
        return false;
    std::string_view authority = rest->substr(0, rest->find('/'));
    return !authority.empty() && authority.find('@') == std::string_view::npos &&
           std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

// An origin alone: scheme, host and port, nothing a client could not put in front of a path.
bool is_origin(std::string_view text) {
    auto rest = after_scheme(text, {"http://", "https://"});
    return rest && !rest->empty() && rest->find_first_of("/?#@\\") == std::string_view::npos &&
           std::none_of(rest->begin(), rest->end(), [](unsigned char c) { return c <= ' ' || c >= 0x7F; });
}

std::optional<int> parse_count(std::string_view text) {
    auto value = parse_integer(text);
    // The accepted range is 1 to 1,000,000.
    if (!value || *value < 1 || *value > 1'000'000)
        return std::nullopt;
    return static_cast<int>(*value);
}

std::expected<void, std::string> finish_smtp(Options& options, const Environment& environment) {
    // No --smtp-* flag was given, so there is nothing to check.
    if (!options.smtp)
        return {};
    auto& smtp = *options.smtp;
    if (smtp.url.empty())
        return std::unexpected(std::string("--smtp-from, --smtp-from-name and --smtp-user need --smtp-url"));
    if (smtp.from_address.empty())
        return std::unexpected(std::string("--smtp-url needs --smtp-from, the sender address"));
    // The password never comes from a flag. It is read from the environment, and only when a user
    // is set.
    if (smtp.user)
        smtp.password = environment.smtp_password;
    return {};
}

} // namespace

std::filesystem::path default_db_path(const Environment& environment) {
    std::filesystem::path base;
    // xdg_data_home is used only when it is set, non-empty and absolute. Otherwise
    // home/.local/share is used, or ./.local/share when home is unset. For example, home "/h"
    // gives "/h/.local/share/tallyway-service/service.db".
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
        // Consumes the next argument by advancing i, so the loop resumes after the value. A flag
        // that comes last fails with "needs a value".
        auto value = [&]() -> std::expected<std::string_view, std::string> {
            if (i + 1 >= args.size())
                return std::unexpected(std::string(flag) + " needs a value");
            return args[++i];
        };
        // The only flag that takes no value.
        if (flag == "--seed-demo") {
            options.seed_demo = true;
            continue;
        }
        constexpr std::string_view k_valued[] = {"--listen",
                                                 "--db",
                                                 "--desktop-dir",
                                                 "--dev-email-code",
                                                 "--access-token-ttl",
                                                 "--smtp-url",
                                                 "--smtp-from",
                                                 "--smtp-from-name",
                                                 "--smtp-user",
                                                 "--sign-in-free-failures",
                                                 "--sign-in-failures-per-minute",
                                                 "--allowed-host",
                                                 "--public-origin"};
        // Checked before any value is taken, so an unknown flag is reported by name even when it
        // is the last argument.
        if (std::find(std::begin(k_valued), std::end(k_valued), flag) == std::end(k_valued))
            return std::unexpected("unknown flag \"" + std::string(flag) + "\"");
        auto text = value();
        if (!text)
            return std::unexpected(text.error());
        // Any --smtp-* flag creates the settings, the URL flag included; finish_smtp later
        // requires both the URL and the sender.
        if (flag.starts_with("--smtp-") && !options.smtp)
            options.smtp = mail::SmtpSettings{};
        if (flag == "--smtp-url") {
            if (!is_smtp_url(*text))
                return std::unexpected("--smtp-url wants smtp://HOST[:PORT] or smtps://HOST[:PORT] without a "
                                       "user or password, got \"" +
                                       std::string(*text) + "\"");
            options.smtp->url = std::string(*text);
        } else if (flag == "--smtp-from") {
            std::string address(*text);
            // The address must already be in normalized form. An address that normalization would
            // change is refused rather than rewritten.
            if (address != auth::normalize_email(address) || !auth::is_valid_email(address))
                return std::unexpected("--smtp-from wants a lower-case e-mail address, got \"" + address +
                                       "\"");
            options.smtp->from_address = address;
        } else if (flag == "--smtp-from-name") {
            if (text->empty() ||
                std::any_of(text->begin(), text->end(), [](unsigned char c) { return c < ' ' || c == 0x7F; }))
                return std::unexpected(std::string("--smtp-from-name wants a name on one line"));
            options.smtp->from_name = std::string(*text);
        } else if (flag == "--smtp-user") {
            if (text->empty())
                return std::unexpected(std::string("--smtp-user needs a name"));
            options.smtp->user = std::string(*text);
        } else if (flag == "--sign-in-free-failures" || flag == "--sign-in-failures-per-minute") {
            auto count = parse_count(*text);
            if (!count)
                return std::unexpected(std::string(flag) + " wants a number from 1 to 1000000");
            if (flag == "--sign-in-free-failures")
                options.sign_in_limits.free_failures = *count;
            else
                options.sign_in_limits.failures_per_minute = *count;
        } else if (flag == "--listen") {
            if (auto parsed = parse_listen(*text, options); !parsed)
                return std::unexpected(parsed.error());
        } else if (flag == "--db") {
            auto location = db::parse_location(*text);
            if (!location)
                return std::unexpected(location.error());
            // Both the path and the URL are taken from the parsed location, replacing the default
            // path.
            options.db_path = location->path;
            options.db_url = location->url;
        } else if (flag == "--desktop-dir") {
            if (text->empty())
                return std::unexpected("--desktop-dir needs a folder");
            options.desktop_dir = std::filesystem::path(*text);
        } else if (flag == "--dev-email-code") {
            // Requires exactly six digits, such as "012345". isdigit is given an unsigned char
            // value.
            bool six_digits = text->size() == 6 && std::all_of(text->begin(), text->end(), [](char c) {
                                  return std::isdigit(static_cast<unsigned char>(c));
                              });
            if (!six_digits)
                return std::unexpected("--dev-email-code wants six digits");
            options.dev_email_code = std::string(*text);
        } else if (flag == "--public-origin") {
            if (!is_origin(*text))
                return std::unexpected("--public-origin wants http[s]://HOST[:PORT] without a path, got \"" +
                                       std::string(*text) + "\"");
            options.public_origin = std::string(*text);
        } else if (flag == "--allowed-host") {
            // Must be a bare host name: a colon, slash, bracket or space would mean a port, a path
            // or an IPv6 literal.
            if (text->empty() || text->find_first_of(":/[] ") != std::string_view::npos)
                return std::unexpected("--allowed-host wants a host name without port, got \"" +
                                       std::string(*text) + "\"");
            // Appended, so the flag may be given several times.
            options.allowed_hosts.emplace_back(*text);
        } else {
            // Only --access-token-ttl reaches this branch, since every other valued flag is
            // handled above. The upper bound is 31,536,000 seconds.
            auto seconds = parse_integer(*text);
            if (!seconds || *seconds < 1 || *seconds > 365LL * 24 * 3600)
                return std::unexpected("--access-token-ttl wants a number of seconds from 1 to one year");
            options.access_token_ttl_sec = *seconds;
        }
    }
    // Runs after all the flags, so the SMTP flags may appear in any order.
    if (auto smtp = finish_smtp(options, environment); !smtp)
        return std::unexpected(smtp.error());
    return options;
}

} // namespace service::app
