#include "app/demo_seed.hpp"
#include "app/migrate_db.hpp"
#include "app/options.hpp"
#include "app/service.hpp"
#include "db/database.hpp"
#include "logging/log.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

std::optional<std::string> environment_value(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    using namespace service;

    // Answers of a few hundred kilobytes are built and freed many times a second. By default glibc hands
    // such freed memory back to the system at once (and serves large blocks from fresh mappings), so every
    // answer paid for page faults and zeroed pages again; now a few megabytes stay with the process.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);

    // Block the stop signals before any thread starts, so only the waiting thread below receives them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "migrate-db")
        return app::migrate_db(std::span(args).subspan(1));
    app::Environment environment{environment_value("XDG_DATA_HOME"), environment_value("HOME"),
                                 environment_value("TALLYWAY_SMTP_PASSWORD")};
    auto options = app::parse_options(args, environment);
    if (!options) {
        std::fprintf(stderr, "tallyway-service: %s\n%.*s", options.error().c_str(),
                     static_cast<int>(app::k_usage.size()), app::k_usage.data());
        return 2;
    }

    // The default data folder is this service's own: one made by an older build with the usual mode is
    // tightened like the folders the database makes. A folder named with --db may be shared and is left
    // alone.
    if (options->db_url.empty() && options->db_path == app::default_db_path(environment))
        (void)chmod(options->db_path.parent_path().c_str(), 0700);

    auto service = app::Service::open(*options);
    if (!service) {
        logging::error("start-up failed: " + service.error());
        return 1;
    }
    std::optional<app::DemoAccount> demo;
    if (options->seed_demo) {
        auto seeded = app::seed_demo((*service)->context());
        if (!seeded) {
            logging::error("start-up failed: " + seeded.error());
            return 1;
        }
        demo = *seeded;
    }
    auto port = (*service)->bind();
    if (!port) {
        logging::error("start-up failed: " + port.error());
        return 1;
    }
    logging::info("database " + db::printable(db::Location{options->db_path, options->db_url}));

    std::atomic<bool> finished{false};
    std::thread signal_waiter([&] {
        timespec tick{0, 200 * 1000 * 1000};
        while (!finished) {
            int received = sigtimedwait(&stop_signals, nullptr, &tick);
            if (received == SIGINT || received == SIGTERM) {
                logging::info(received == SIGINT ? "SIGINT received, stopping"
                                                 : "SIGTERM received, stopping");
                (*service)->stop();
                return;
            }
        }
    });

    std::printf("listening on %s\n", (*service)->listening_origin().c_str());
    // After the address line, which tests read first.
    if (demo)
        std::printf("demo account %s: %s  password: %s\n", demo->created ? "created" : "kept (new password)",
                    demo->email.c_str(), demo->password.c_str());
    std::fflush(stdout);

    (*service)->run();
    finished = true;
    signal_waiter.join();
    service->reset(); // closes the database: the write-ahead log is folded back into the file
    logging::info("stopped");
    return 0;
}
