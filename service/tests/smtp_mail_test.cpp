// E-mail codes through a real SMTP server: Debian's aiosmtpd, started on a free port, prints every message it
// receives. The service runs as its real executable so that its log can be read afterwards.
#include "support/child_process.hpp"
#include "support/test_service.hpp"

#include <tallyway/http/client.h>

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace service::testing {
namespace {

using nlohmann::json;

// One received message split at its first blank line: header lines, each ending in a newline, then
// the body decoded from base64.
struct Mail {
    std::string headers;
    std::string body; // decoded
};

// The next message the sink prints, between its "MESSAGE FOLLOWS" and "END MESSAGE" lines.
std::optional<Mail> next_mail(ChildProcess& sink) {
    // Skips output up to the start marker; if the output ends first, the next loop reads nothing
    // and the function answers nothing.
    while (auto line = sink.read_line()) {
        if (line->find("MESSAGE FOLLOWS") != std::string::npos)
            break;
    }
    Mail mail;
    std::string encoded;
    bool in_body = false;
    while (auto line = sink.read_line()) {
        if (line->find("END MESSAGE") != std::string::npos) {
            // Base64 text never decodes to more bytes than its own length, so this buffer is large
            // enough, and the resize below trims it to the decoded size.
            std::string decoded(encoded.size(), '\0');
            std::size_t size = 0;
            // The body lines were joined without their line ends, so this is one base64 string;
            // with no characters to ignore, anything else in it makes decoding fail and the
            // function answer nothing.
            if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                                  encoded.c_str(), encoded.size(), nullptr, &size, nullptr,
                                  sodium_base64_VARIANT_ORIGINAL) != 0)
                return std::nullopt;
            decoded.resize(size);
            mail.body = decoded;
            return mail;
        }
        // The first empty line ends the headers; every later line is body text.
        if (in_body)
            encoded += *line;
        else if (line->empty())
            in_body = true;
        else
            mail.headers += *line + "\n";
    }
    return std::nullopt;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SmtpMail, CodesGoOutByMailAndStayOutOfTheLog) {
    // sodium_init answers a negative number on failure; zero and one both mean the library is
    // ready.
    ASSERT_EQ(sodium_init() >= 0, true);
    // The port was only free a moment ago; wait_until_listening confirms the sink bound it before
    // the service is pointed there.
    int smtp_port = free_loopback_port();
    ChildProcess sink(
        {"/usr/bin/python3", "-u", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(smtp_port)});
    ASSERT_TRUE(wait_until_listening(smtp_port)) << "the SMTP sink (python3-aiosmtpd) did not start";

    TempDir dir;
    auto log = dir.path() / "service.log";
    // Standard error goes to the log file while standard output stays on the pipe, whose first
    // line gives the bound port.
    ChildProcess service({TALLYWAY_SERVICE_EXE, "--listen", "127.0.0.1:0", "--db",
                          (dir.path() / "s.db").string(), "--smtp-url",
                          "smtp://127.0.0.1:" + std::to_string(smtp_port), "--smtp-from",
                          "no-reply@tallyway.test"},
                         log.string());
    auto first = service.read_line();
    ASSERT_TRUE(first && first->starts_with("listening on http://127.0.0.1:")) << first.value_or("");
    int port = std::stoi(first->substr(std::string("listening on http://127.0.0.1:").size()));
    tallyway::http::Client client("127.0.0.1", static_cast<std::uint16_t>(port));
    auto post = [&](const std::string& path, const json& body) {
        auto answer = client.send({.method = "POST",
                                   .target = path,
                                   .headers = {{"Content-Type", "application/json"}},
                                   .body = body.dump()});
        // A failed request becomes -1, so the comparisons with 200 below report it as a mismatch.
        return answer ? answer->status : -1;
    };

    ASSERT_EQ(post("/v1/auth/email/send-code", json{{"email", "new@example.com"}, {"purpose", "register"}}),
              200);
    // Blocks on the sink's output until a whole message has been printed.
    auto mail = next_mail(sink);
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->headers.find("To: <new@example.com>"), std::string::npos) << mail->headers;
    EXPECT_NE(mail->headers.find("<no-reply@tallyway.test>"), std::string::npos) << mail->headers;
    EXPECT_NE(mail->headers.find("Subject: =?UTF-8?B?"), std::string::npos) << mail->headers;
    std::smatch found;
    // The six digits captured here are spent by the registration below, which ties the mailed code
    // to the one the service stored.
    ASSERT_TRUE(std::regex_search(mail->body, found, std::regex("你的验证码是：([0-9]{6})"))) << mail->body;
    std::string code = found[1];
    EXPECT_NE(mail->body.find("注册账号"), std::string::npos);

    EXPECT_EQ(post("/v1/auth/register",
                   json{{"email", "new@example.com"}, {"password", "password-1"}, {"code", code}}),
              200);
    // Stopping the process first means the log is complete before it is read; 0 is the status of a
    // normal exit on SIGTERM.
    EXPECT_EQ(service.stop(), 0);
    std::string logged = read_file(log);
    EXPECT_NE(logged.find("e-mail code sent to new@example.com"), std::string::npos) << logged;
    // The address must be logged, but the six digits must appear nowhere in the log.
    EXPECT_EQ(logged.find(code), std::string::npos) << logged;
}

TEST(SmtpMail, AServerThatIsNotThereGivesAClearErrorAndNoUsableCode) {
    // Found free and left unbound, so nothing accepts connections on it.
    int closed_port = free_loopback_port();
    // Setup's default fixed code is cleared, and SMTP points at the port nobody listens on.
    TestService service(TestService::Setup{
        .dev_email_code = std::nullopt,
        .smtp = mail::SmtpSettings{.url = "smtp://127.0.0.1:" + std::to_string(closed_port),
                                   .from_address = "no-reply@tallyway.test"},
    });
    auto send = [&] {
        return service.send("POST", "/v1/auth/email/send-code",
                            json{{"email", "zed@example.com"}, {"purpose", "register"}});
    };
    auto answer = send();
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.error(), "验证码邮件发送失败，请稍后再试");
    // The failed code was withdrawn: trying again at once is not "too frequent", and nothing can be used.
    EXPECT_EQ(send().status, 503);
    // Reads the table through the service's own database handle; a count of zero means neither
    // attempt left a code that could be redeemed.
    auto conn = service.context().db.lock();
    auto codes = conn.query_one("SELECT COUNT(*) AS n FROM email_codes");
    // The query must both succeed and return a row before its count is read.
    ASSERT_TRUE(codes && *codes);
    EXPECT_EQ((*codes)->integer("n"), 0);
}

} // namespace
} // namespace service::testing
