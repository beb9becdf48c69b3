/*
 * Starts a WebServerHandle on a temporary bundle and checks it over real loopback sockets: paths,
 * methods, content types, headers, fresh file content, loopback-only binding, concurrency, stalled
 * clients and large files. The fixture writes the files and starts the server before each test, so
 * every test gets its own root and port. Requests go out as raw bytes through http_exchange, which
 * parses the status, lower-cased headers and body by hand. Tests of stalled or slow clients use
 * the library's test Socket instead. The last test drives tallyway::http::Server directly, with a
 * handler that answers a file shorter than the length it declares.
 */
#include "web_server/web_server.h"

#include "platform/posix/files.h"
#include "temp_dir.h"

#include <tallyway/http/test_sockets.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cctype>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using app_lib::web_server::WebServerHandle;
using host_test::TempDir;
using host_test::write_file;

namespace {

// One parsed reply. Tests look headers up by lower-case name, since http_exchange folds each name
// before storing it.
struct Response {
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;

    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string("<none>") : it->second;
    }
};

// A raw HTTP/1.1 exchange, so the request goes out byte for byte (no client-side encoding of the path).
Response http_exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // A failed connect or a short send is reported but not fatal, so the parse below still runs
    // and shows what came back.
    EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string raw;
    char buffer[65536];
    // Reads until the server closes. The requests built by request() carry Connection: close, so
    // the reply ends there.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        raw.append(buffer, static_cast<size_t>(n));
    ::close(fd);

    Response response;
    // The blank line ends the head. Without it the raw reply is reported and an empty Response
    // with status 0 is returned.
    const auto head_end = raw.find("\r\n\r\n");
    EXPECT_NE(head_end, std::string::npos) << raw;
    if (head_end == std::string::npos)
        return response;
    std::istringstream head(raw.substr(0, head_end));
    std::string line;
    std::getline(head, line);
    // Characters 9 to 11 of the status line are the code: in "HTTP/1.1 200 OK" they give 200.
    response.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (auto& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The value starts at the first non-space after the colon, so "Content-Type: audio/mpeg"
        // stores "audio/mpeg" under "content-type". A repeated name keeps its last value.
        response.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    // Everything after the four bytes of the blank line is the body; for HEAD this leaves an empty
    // string.
    response.body = raw.substr(head_end + 4);
    return response;
}

// Everything until the server closes, with a bound that only keeps a server that never closes from hanging.
std::string read_until_closed(const tallyway::http::testing::Socket& socket) {
    // SO_RCVTIMEO makes each blocked receive give up after 60 seconds.
    const timeval bound{.tv_sec = 60, .tv_usec = 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return socket.read_to_end();
}

// Adds a Host header, Connection: close, any extra header lines (each must end in CRLF) and the
// closing empty line.
Response request(std::uint16_t port, const std::string& method, const std::string& target,
                 const std::string& extra_headers = "") {
    return http_exchange(port, method + " " + target +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers +
                                   "\r\n");
}

// A bundle under a fresh temp dir plus one file outside it, with a server started on the bundle
// before each test.
struct WebServer : ::testing::Test {
    TempDir tmp;
    // The served root. The temp dir's own top is one level up, where "secret" lives.
    fs::path root = tmp.path() / "bundle";
    std::unique_ptr<WebServerHandle> server;
    std::string tasks_page = "<!doctype html><title>任务</title>";
    // The explicit length keeps the embedded NUL, so the content is 7 + 100000 bytes and checks
    // that binary bodies come back whole.
    std::string sound = std::string("ID3\0\1\2\3", 7) + std::string(100000, 'm');

    void SetUp() override {
        write_file(root / "app/tasks/index.html", tasks_page);
        write_file(root / "app/pomodoro/index.html", "<!doctype html>pomodoro");
        write_file(root / "sounds/complete-2.mp3", sound);
        write_file(root / "assets/site.css", "body{}");
        write_file(root / "LICENSE", "MIT");
        write_file(root / "IMAGE.PNG", "png");
        // This file sits outside the root, so the "/app/../secret" case must answer 403 and not
        // this file.
        write_file(tmp.path() / "secret", "secret");
        // Port 0 is passed, and every test asks port() for the port the server actually holds.
        auto started = WebServerHandle::start(root, 0);
        ASSERT_TRUE(started.has_value()) << started.error();
        server = std::move(*started);
    }
};

} // namespace

TEST_F(WebServer, AnswersOverRealHttp) {
    const struct {
        const char* method;
        std::string target;
        std::string extra_headers;
        int status;
        std::string body;
        const char* content_type; // nullptr: no Content-Type header
    } cases[] = {
        {"GET", "/", "", 200, tasks_page, "text/html; charset=utf-8"},
        {"GET", "/app/tasks/index.html?x=1", "", 200, tasks_page, "text/html; charset=utf-8"},
        {"GET", "/app/pomodoro?from=tray", "", 200, "<!doctype html>pomodoro", "text/html; charset=utf-8"},
        {"GET", "/sounds/complete-2.mp3", "", 200, sound, "audio/mpeg"},
        // Whole files only: no compression and no ranges, whatever the client asks for.
        {"GET", "/assets/site.css", "Accept-Encoding: gzip, deflate, br\r\n", 200, "body{}",
         "text/css; charset=utf-8"},
        {"GET", "/sounds/complete-2.mp3", "Range: bytes=0-3\r\n", 200, sound, "audio/mpeg"},
        {"GET", "/LICENSE", "", 200, "MIT", nullptr},
        {"GET", "/IMAGE.PNG", "", 200, "png", "application/octet-stream"},
        {"GET", "/app/../secret", "", 403, "", nullptr},
        {"GET", "/missing.js", "", 404, "", nullptr},
        {"GET", "/x%2Fy.js", "", 404, "", nullptr},
        {"POST", "/", "Content-Length: 0\r\n", 405, "", nullptr},
        {"PUT", "/app/tasks/index.html", "Content-Length: 0\r\n", 405, "", nullptr},
        {"DELETE", "/app/tasks/index.html", "", 405, "", nullptr},
        {"OPTIONS", "/", "", 405, "", nullptr},
    };
    // Each case opens its own connection, so a failed case cannot disturb the next one's reply.
    for (const auto& c : cases) {
        const std::string name = std::string(c.method) + " " + c.target;
        const auto response = request(server->port(), c.method, c.target, c.extra_headers);
        EXPECT_EQ(response.status, c.status) << name;
        EXPECT_EQ(response.body, c.body) << name;
        EXPECT_FALSE(response.headers.contains("content-encoding")) << name;
        if (c.content_type) {
            EXPECT_EQ(response.header("content-type"), c.content_type) << name;
        } else {
            EXPECT_FALSE(response.headers.contains("content-type"))
                << name << ": " << response.header("content-type");
        }
    }
}

TEST_F(WebServer, HeadGivesTheHeadersOfGetWithoutABody) {
    const auto response = request(server->port(), "HEAD", "/sounds/complete-2.mp3");
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("content-type"), "audio/mpeg");
    // Content-Length must still match the 100007 bytes a GET would send, even though no body
    // follows.
    EXPECT_EQ(response.header("content-length"), std::to_string(sound.size()));
    EXPECT_EQ(response.body, "");
}

TEST_F(WebServer, ServesTheCurrentFileContentOnEveryRequest) {
    EXPECT_EQ(request(server->port(), "GET", "/assets/site.css").body, "body{}");
    // The file changes between the two requests, and the second reply must carry the new bytes.
    write_file(root / "assets/site.css", "body{color:red}");
    EXPECT_EQ(request(server->port(), "GET", "/assets/site.css").body, "body{color:red}");
    EXPECT_EQ(server->root(), root);
}

TEST_F(WebServer, ListensOnLoopbackOnlyAndRefusesASecondInstance) {
    // /proc/net/tcp lists listening sockets with the address in hex, 127.0.0.1 as 0100007F.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::vector<std::string> listeners;
    char port_hex[8];
    // The port in hex with a leading colon, as it ends the local-address column: port 8080 gives
    // ":1F90".
    std::snprintf(port_hex, sizeof port_hex, ":%04X", server->port());
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A marks a listening entry; only those on the server's port are collected.
        if (state == "0A" && local.ends_with(port_hex))
            listeners.push_back(local);
    }
    EXPECT_EQ(listeners, std::vector<std::string>{std::string("0100007F") + port_hex});

    // This uses the same port while the first server still holds it, so start must fail with this
    // message.
    const auto second = WebServerHandle::start(root, server->port());
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "web server failed to bind 127.0.0.1:" + std::to_string(server->port()) +
                                  " (Address already in use); quit other Tallyway instances if running");
}

TEST_F(WebServer, ParallelClientsEachGetTheirOwnFile) {
    // The web view fetches a page's files over several connections at once; the workers must hand every
    // waiting connection its own answer.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"/LICENSE", "MIT"}, {"/IMAGE.PNG", "png"}, {"/assets/site.css", "body{}"}, {"/", tasks_page}};
    std::vector<std::thread> clients;
    std::atomic<int> wrong{0};
    for (int c = 0; c < 12; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < 10; ++i) {
                // Client c starts at file c mod 4 and walks on, so 120 requests hit every file
                // from several threads at once. Client 3 with i = 2 asks for index 5 % 4 = 1,
                // "/IMAGE.PNG".
                const auto& [target, body] = files[static_cast<size_t>(c + i) % files.size()];
                const auto response = request(server->port(), "GET", target);
                if (response.status != 200 || response.body != body)
                    ++wrong;
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(WebServer, SlowConnectionsNeverDelayAnotherRequestAndCloseAtTheirDeadlines) {
    using namespace std::chrono_literals;
    using tallyway::http::testing::Socket;
    // Deadlines far beyond the test, so the slow connections stay open whatever the machine's pace; and short
    // ones, which close them.
    tallyway::http::Limits long_deadlines;
    long_deadlines.idle_timeout = 1h;
    long_deadlines.header_timeout = 1h;
    tallyway::http::Limits short_deadlines;
    short_deadlines.idle_timeout = 200ms;
    short_deadlines.header_timeout = 200ms;
    const struct {
        const char* name;
        tallyway::http::Limits limits;
        bool closed_by_deadline;
    } cases[] = {{"long deadlines", long_deadlines, false}, {"short deadlines", short_deadlines, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh server with that case's limits; the fixture's server is not
        // used here.
        auto started = WebServerHandle::start(root, 0, c.limits);
        ASSERT_TRUE(started.has_value()) << started.error();
        const std::uint16_t port = (*started)->port();
        // 300 connections that never send a byte (as a web view keeps them) and 300 stuck in their headers.
        std::vector<Socket> slow;
        for (int i = 0; i < 300; ++i) {
            // Each pass opens one silent socket and one with a half-sent header, 600 sockets in
            // all.
            slow.emplace_back(port);
            slow.emplace_back(port);
            slow.back().send_all("GET /app/tasks/index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: te");
        }
        // This request must be answered while all 600 slow connections are still held.
        const auto page = request(port, "GET", "/");
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.body, tasks_page);
        int ended = 0;
        for (const auto& socket : slow)
            ended += c.closed_by_deadline ? socket.wait_closed() : !socket.still_open();
        EXPECT_EQ(ended, c.closed_by_deadline ? 600 : 0);
    }
}

TEST_F(WebServer, ALargeFileReachesASlowReaderWholeWhileOthersAreAnswered) {
    // Far more than the socket buffers hold, so the server waits on this reader again and again.
    std::string big(32 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    write_file(root / "assets/big.bin", big);
    tallyway::http::testing::Socket slow(server->port());
    ASSERT_TRUE(
        slow.send_all("GET /assets/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    pollfd first_bytes{slow.fd(), POLLIN, 0};
    // Waits up to 60 s for the first bytes, so the big reply is under way before the other request
    // is sent.
    ASSERT_EQ(::poll(&first_bytes, 1, 60'000), 1);

    // This reply must arrive while nothing has yet been read from the slow socket beyond its first
    // bytes.
    const auto page = request(server->port(), "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, tasks_page);

    const std::string raw = read_until_closed(slow);
    const auto head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_NE(raw.substr(0, head_end).find("Content-Length: " + std::to_string(big.size())),
              std::string::npos);
    // The body must equal the file byte for byte, from just after the blank line up to the close.
    EXPECT_TRUE(raw.compare(head_end + 4, std::string::npos, big) == 0)
        << "body of " << raw.size() - head_end - 4 << " bytes differs";
}

TEST(FileAnswer, AFileShorterThanItsHeaderSaidEndsTheConnection) {
    // The file shrank after it was opened: what there is goes out, then the connection ends rather than
    // leaving the client waiting for bytes that never come.
    TempDir tmp;
    write_file(tmp.path() / "short", "0123456789");
    tallyway::http::ServerOptions options;
    // Every request gets a FileBody over the 10-byte file, with its length declared as 100.
    options.handler = [&](tallyway::http::Request&) {
        tallyway::http::Response response;
        const auto file = app_lib::platform::posix::open_for_reading(tmp.path() / "short");
        response.file = std::make_shared<tallyway::http::FileBody>(file->fd, 100);
        return response;
    };
    auto server = std::move(*tallyway::http::Server::bind(std::move(options)));
    // run() serves on its own thread until stop(), and join waits for it to return.
    std::thread io([&] { server->run(); });
    tallyway::http::testing::Socket client(server->port());
    ASSERT_TRUE(client.send_all("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    // Returns only when the server closes the connection or the 60-second bound runs out.
    const std::string raw = read_until_closed(client);
    server->stop();
    io.join();
    const auto head_end = raw.find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos) << raw;
    // The header still announces 100 bytes, while only the ten present bytes follow it.
    EXPECT_NE(raw.find("Content-Length: 100"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(head_end + 4), "0123456789");
}
