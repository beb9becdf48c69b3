// Prints how the UI bundle on disk and its loopback server compare with standard tools, measured in one run:
//  1. seeding the whole bundle from the embedded table, against `cp -r` of the same files;
//  2. loading every file the tasks page reaches (the page, its scripts, styles, images and the chunks they
//     import) over 6 keep-alive connections, as a web view does, from our server against nginx serving the
//     same folder.
// Each figure is the median of several rounds after warm-up rounds. Usage:
//   web_root_bench --dist DIR [--nginx PATH] [--rounds N]

#include "assets/embedded_ui.h"
#include "measure.h"
#include "platform/fake/fake_platform.h"
#include "web_root/web_root.h"
#include "web_server/web_server.h"

#include <tallyway/http/client.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Environment of this process, passed unchanged to every spawned child.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::read_file;
using bench::time_ms;

// Parallel keep-alive connections used for each page load.
constexpr int k_connections = 6;
// Rounds run before timing starts in both parts; their results are dropped.
constexpr int k_warmup = 3;

// Starts args[0], looked up on PATH by posix_spawnp, with the rest as its arguments, and returns
// -1 when it cannot start; the pointers point into args.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

bool run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args);
    int status = 0;
    // True only when the child started, was reaped and exited normally with status 0; a signal or
    // a non-zero exit gives false.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Bytes {
    size_t files = 0;
    size_t total = 0;
};

// Number and total size of the regular files under dir, recursively.
Bytes count(const fs::path& dir) {
    Bytes b;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file())
            continue;
        ++b.files;
        b.total += e.file_size();
    }
    return b;
}

// The tasks page and everything reachable from it by reference: src/href in HTML, url() in CSS, and the
// chunk names scripts import.
std::vector<std::string> tasks_route_files(const fs::path& root) {
    // In HTML: root-relative src or href values, cut at any query or fragment; relative ones such
    // as "x.js" are not matched.
    const std::regex html_ref(R"re((?:src|href)="(/[^"?#]+))re");
    // In CSS: url() arguments starting with "/", quoted or not.
    const std::regex css_ref(R"re(url\(["']?(/[^"')?#]+))re");
    // In scripts: quoted "./" or "../" paths ending in .js or .css, and any quoted "/assets/..."
    // path.
    const std::regex js_ref(R"re(["'`](\.{1,2}/[A-Za-z0-9_.\-/]+\.(?:js|css)|/assets/[A-Za-z0-9_.\-/]+))re");
    std::set<std::string> seen;
    // pending is used as a stack, so files are visited depth-first; order lists each file once, in
    // the order it was first reached.
    std::vector<std::string> order, pending = {"/app/tasks/index.html"};
    while (!pending.empty()) {
        const std::string url = pending.back();
        pending.pop_back();
        // A repeated URL, or one with no regular file behind it, is dropped without failing the
        // walk.
        if (!seen.insert(url).second || !fs::is_regular_file(root / url.substr(1)))
            continue;
        order.push_back(url);
        const std::string text = read_file(root / url.substr(1));
        // Folder of the current file with its trailing slash: "/assets/index.js" gives "/assets/".
        const std::string base = url.substr(0, url.rfind('/') + 1);
        const std::regex& pattern = url.ends_with(".html")  ? html_ref
                                    : url.ends_with(".css") ? css_ref
                                                            : js_ref;
        // Files other than HTML, CSS and scripts are still listed for loading but are not scanned
        // for references.
        if (!url.ends_with(".html") && !url.ends_with(".css") && !url.ends_with(".js"))
            continue;
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            std::string ref = (*it)[1];
            // "./chunk.js" found in /assets/index.js becomes "/assets/chunk.js".
            if (ref.starts_with("./"))
                ref = base + ref.substr(2);
            // "../x.css" found in /assets/a.js becomes "/assets/../x.css", which normalizes to
            // "/x.css".
            if (ref.starts_with("../"))
                ref = fs::path(base + ref).lexically_normal().generic_string();
            pending.push_back(ref);
        }
    }
    return order;
}

// One page load: 6 keep-alive connections take the files from a shared list, as a browser does.
bool load_all(std::uint16_t port, const std::vector<std::string>& urls, const std::vector<size_t>& sizes) {
    // Shared cursor into urls: each thread claims the next file with next++, so every file is
    // fetched exactly once per load across all connections.
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> connections;
    for (int c = 0; c < k_connections; ++c) {
        connections.emplace_back([&] {
            tallyway::http::Client client("127.0.0.1", port);
            for (size_t i; (i = next++) < urls.size();) {
                const auto response =
                    client.send({.method = "GET", .target = urls[i], .headers = {}, .body = {}});
                // A failed request, a status other than 200 or a body whose size differs from the
                // file on disk marks the whole load failed; the remaining files are still fetched.
                if (!response || response->status != 200 || response->body.size() != sizes[i])
                    ok = false;
            }
        });
    }
    for (auto& t : connections)
        t.join();
    return ok;
}

// Binds to port 0 so the system picks a free loopback port, reads that port back and closes the
// socket, leaving the port for nginx to take.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Polls up to 500 times, 10 ms apart (about 5 s plus request time), until a HEAD for the tasks
// page gets any answer.
bool wait_for_port(std::uint16_t port) {
    for (int i = 0; i < 500; ++i) {
        tallyway::http::Client client("127.0.0.1", port);
        if (client.send({.method = "HEAD", .target = "/app/tasks/index.html", .headers = {}, .body = {}}))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Writes a config that keeps the pid file, error log and every temp folder under work and serves
// root on the given loopback port, then starts nginx.
pid_t start_nginx(const std::string& nginx, const fs::path& work, const fs::path& root, std::uint16_t port) {
    fs::create_directories(work / "logs");
    const std::string w = work.string();
    // When run as root, "user root" keeps the worker process under root's access rather than
    // nginx's default user.
    std::ofstream(work / "nginx.conf")
        << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\n"
        << "pid " << w << "/nginx.pid;\n"
        << "error_log " << w << "/logs/error.log;\n"
        << "events { worker_connections 256; }\n"
        << "http {\n  access_log off;\n  sendfile on;\n"
        << "  client_body_temp_path " << w << "/body;\n"
        << "  proxy_temp_path " << w << "/proxy;\n"
        << "  fastcgi_temp_path " << w << "/fastcgi;\n"
        << "  uwsgi_temp_path " << w << "/uwsgi;\n"
        << "  scgi_temp_path " << w << "/scgi;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n}\n";
    // "daemon off" keeps nginx in the foreground, so the returned pid is the master process that
    // kill and waitpid reach.
    return spawn({nginx, "-p", w, "-c", (work / "nginx.conf").string(), "-e", w + "/logs/error.log", "-g",
                  "daemon off;"});
}

} // namespace

int main(int argc, char** argv) {
    fs::path dist;
    std::string nginx = "/usr/sbin/nginx";
    int rounds = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dist")
            dist = argv[i + 1];
        if (flag == "--nginx")
            nginx = argv[i + 1];
        if (flag == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // The bundle must have the tasks page, since the route walk starts from it and the port check
    // requests it.
    if (dist.empty() || !fs::is_regular_file(dist / "app/tasks/index.html")) {
        std::fprintf(stderr, "usage: web_root_bench --dist DIR [--nginx PATH] [--rounds N]\n"
                             "DIR must be the UI bundle this binary embeds\n");
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / ("web-root-bench-" + std::to_string(getpid()));
    fs::create_directories(work);

    // 1. Seeding against cp -r.
    const Bytes bundle = count(dist);
    std::vector<double> seed_times, copy_times;
    fs::path seeded;
    const auto assets = app_lib::assets::embedded_asset_table();
    // Each round seeds into an emptied data folder with a fresh platform, so every seed writes the
    // whole bundle instead of finding it already there.
    for (int r = 0; r < k_warmup + rounds; ++r) {
        const fs::path data = work / "data";
        fs::remove_all(data);
        app_lib::platform::fake::FakePlatform app{{.app_data = data, .logs = data / "logs", .resources = {}}};
        std::expected<fs::path, std::string> root;
        // Seeding flushes what it wrote; each timed step starts with nothing left to write back, so that the
        // flush does not also pay for the previous round's copy and removals.
        ::sync();
        const double seed_ms =
            time_ms([&] { root = app_lib::web_root::ensure_web_root_on_disk(app, assets); });
        if (!root) {
            std::fprintf(stderr, "seeding failed: %s\n", root.error().c_str());
            return 1;
        }
        seeded = *root;
        const fs::path copy = work / "copy";
        fs::remove_all(copy);
        bool copied = false;
        ::sync();
        // cp -r into a path that does not exist yet copies dist itself under that name.
        const double copy_ms = time_ms([&] { copied = run({"cp", "-r", dist.string(), copy.string()}); });
        if (!copied) {
            std::fprintf(stderr, "cp -r failed\n");
            return 1;
        }
        // Only rounds after the warm-up rounds are recorded.
        if (r >= k_warmup) {
            seed_times.push_back(seed_ms);
            copy_times.push_back(copy_ms);
        }
    }
    // The embedded table is the dist folder plus the build id and the file list the embedding step writes
    // when dist has none.
    Bytes embedded;
    // Sums the table's own entries; an entry that cannot be read counts as a file of 0 bytes.
    for (const auto& key : assets.keys) {
        const auto body = assets.read(key);
        ++embedded.files;
        embedded.total += body ? body->size() : 0;
    }
    const Bytes written = count(seeded);
    // The seeded folder must match the table in files and bytes, and the table may hold at most 2
    // files beyond dist; otherwise the binary embeds a different build.
    if (written.files != embedded.files || written.total != embedded.total ||
        embedded.files > bundle.files + 2) {
        std::fprintf(stderr,
                     "the seeded folder (%zu files) differs from %s (%zu files): rebuild against it\n",
                     written.files, dist.c_str(), bundle.files);
        return 1;
    }
    // A ratio below 1 means seeding beat cp -r.
    const double seed = median(seed_times), copy = median(copy_times);
    std::printf("seed whole bundle (%zu files, %.1f MB): embedded table %.2f ms, cp -r %.2f ms, ratio %.2f\n",
                bundle.files, static_cast<double>(bundle.total) / 1e6, seed, copy, seed / copy);
    // What the table adds to the host binary: its files as they are, the index aside.
    std::printf("embedded table in the binary: %zu files, %.2f MB\n", embedded.files,
                static_cast<double>(embedded.total) / 1e6);

    // 2. Our server against nginx, same folder, same client.
    const auto urls = tasks_route_files(seeded);
    std::vector<size_t> sizes;
    size_t route_bytes = 0;
    // sizes[i] holds the on-disk size of urls[i]; load_all checks each body against it.
    for (const auto& u : urls)
        route_bytes += sizes.emplace_back(fs::file_size(seeded / u.substr(1)));

    // Port 0 lets our server pick its own port, which port() reads back.
    auto ours = app_lib::web_server::WebServerHandle::start(seeded, 0);
    if (!ours) {
        std::fprintf(stderr, "%s\n", ours.error().c_str());
        return 1;
    }
    // Port for nginx, chosen before its config is written.
    const std::uint16_t nginx_port = free_port();
    const pid_t nginx_pid = start_nginx(nginx, work / "nginx", seeded, nginx_port);
    // A failed start, or no answer within about 5 s, ends the run; nginx is stopped if it did
    // start.
    if (nginx_pid <= 0 || !wait_for_port(nginx_port)) {
        std::fprintf(stderr, "nginx did not start (see %s)\n", (work / "nginx/logs/error.log").c_str());
        if (nginx_pid > 0)
            kill(nginx_pid, SIGTERM);
        return 1;
    }
    std::vector<double> our_times, nginx_times;
    bool all_ok = true;
    // Each round loads both servers in turn with the same URL list and client code, so both face
    // the same conditions.
    for (int r = 0; r < k_warmup + rounds; ++r) {
        bool ok_ours = false, ok_nginx = false;
        const double a = time_ms([&] { ok_ours = load_all((*ours)->port(), urls, sizes); });
        const double b = time_ms([&] { ok_nginx = load_all(nginx_port, urls, sizes); });
        // A single failed load from either server in any round, warm-up included, fails the whole
        // run once nginx is stopped.
        all_ok = all_ok && ok_ours && ok_nginx;
        if (r >= k_warmup) {
            our_times.push_back(a);
            nginx_times.push_back(b);
        }
    }
    kill(nginx_pid, SIGTERM);
    // Waits for nginx to exit so it is gone before the work folder is removed.
    waitpid(nginx_pid, nullptr, 0);
    if (!all_ok) {
        std::fprintf(stderr, "a server answered a file wrongly\n");
        return 1;
    }
    const double mine = median(our_times), theirs = median(nginx_times);
    std::printf(
        "load tasks route (%zu files, %.1f kB, %d connections): loopback server %.2f ms, nginx %.2f ms, "
        "ratio %.2f\n",
        urls.size(), static_cast<double>(route_bytes) / 1e3, k_connections, mine, theirs, mine / theirs);
    // Load averages over 1, 5 and 15 minutes, printed only when all three are available, to show
    // how busy the machine was during the run.
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    // Stops our server before the folder it serves is removed.
    ours->reset();
    fs::remove_all(work);
    return 0;
}
