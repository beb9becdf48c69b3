// Prints how installing an over-the-air UI bundle compares with the standard tools, measured in one run:
// verifying the archive's Minisign signature and unpacking it into the cache (from memory, as a download
// arrives), against `minisign -V` followed by `tar xzf` of the same archive file.
// Each figure is the median of several rounds after one warm-up round. Usage:
//   update_bench [--dist DIR] [--size-mb N] [--rounds N]
// Without --dist the bundle is generated: N MB (default 25) in about 170 files, two thirds already-compressed
// media (random bytes) and one third script text, like a real build.

#include "measure.h"
#include "platform/fake/fake_platform.h"
#include "update/minisign.h"
#include "update/web_ota.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::read_file;
using bench::time_ms;

// Creates any missing parent folders first, so callers can write nested paths such as
// app/tasks/index.html directly.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Wraps a path in single quotes so the shell takes it as one word.
std::string quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command and ends the whole benchmark with status 1 on any non-zero exit, so later
// steps can assume each tool succeeded.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "update_bench: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void generate_bundle(const fs::path& dir, size_t total_bytes) {
    // Fixed seed: the same size always generates the same bytes, so separate runs compare like
    // with like.
    std::mt19937_64 random(42);
    const std::string words[] = {"function", "return", "const",    "export", "import",    "=>",
                                 "{",        "}",      "useState", "props",  "className", "null",
                                 "await",    "if",     "else",     "0",      "1",         "\n"};
    write_file(dir / "app/tasks/index.html", "<!DOCTYPE html><html><head><script src=\"/assets/index.js\">"
                                             "</script></head><body></body></html>");
    size_t written = 0;
    // Files come in groups of three: indexes 0, 3, 6 and so on are script text and the rest media;
    // with 220 KiB media and 100 KiB script files, each group adds 540 KiB.
    for (int i = 0; written < total_bytes; ++i) {
        const bool media = i % 3 != 0;
        // The last file is cut to what is left, so the total matches exactly; with 30 KiB
        // remaining, the last file is 30 KiB.
        const size_t size = std::min<size_t>(total_bytes - written, media ? 220 * 1024 : 100 * 1024);
        std::string bytes;
        bytes.reserve(size);
        if (media) {
            // Random bytes behave like already-compressed media, which gzip cannot shrink further.
            while (bytes.size() < size)
                bytes.push_back(static_cast<char>(random()));
        } else {
            while (bytes.size() < size)
                bytes += words[random() % std::size(words)] + std::string(" ");
            // Words are appended with a trailing space until the size is passed, then the text is
            // cut to the exact size, possibly mid-word.
            bytes.resize(size);
        }
        write_file(dir / (media ? "assets/media-" + std::to_string(i) + ".bin"
                                : "assets/chunk-" + std::to_string(i) + ".js"),
                   bytes);
        written += size;
    }
}

struct TreeSize {
    size_t files = 0;
    std::uintmax_t bytes = 0;
};

// Counts and sums only regular files under dir, recursively; folders and other entries are
// skipped.
TreeSize measure(const fs::path& dir) {
    TreeSize size;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        ++size.files;
        size.bytes += entry.file_size();
    }
    return size;
}

} // namespace

int main(int argc, char** argv) {
    fs::path dist;
    size_t size_mb = 25;
    int rounds = 5;
    // Flags are read in pairs; a final flag without a value is ignored, as is any unknown flag
    // together with the value after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--dist")
            dist = argv[i + 1];
        else if (flag == "--size-mb")
            size_mb = std::stoul(argv[i + 1]);
        else if (flag == "--rounds")
            rounds = std::max(1, std::stoi(argv[i + 1]));
    }

    // The process id keeps concurrent runs from sharing a work folder.
    const fs::path work = fs::temp_directory_path() / ("tallyway-update-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    if (dist.empty()) {
        dist = work / "bundle";
        // size_mb is in MiB: the default 25 gives 26,214,400 bytes.
        generate_bundle(dist, size_mb * 1024 * 1024);
    }
    const fs::path archive_path = work / "bundle.tar.gz";
    // Archives dist's contents rather than the folder itself, so entries inside start with "./"
    // and not with the folder's name.
    run("tar -C " + quote(dist) + " -czf " + quote(archive_path) + " .");
    // -W makes a key pair without a password and -f overwrites any existing pair, so no prompt
    // blocks the run.
    run("minisign -G -W -f -p " + quote(work / "key.pub") + " -s " + quote(work / "key.sec") + " >/dev/null");
    run("minisign -S -s " + quote(work / "key.sec") + " -m " + quote(archive_path) + " >/dev/null");
    // The public key file encoded as a single base64 line (-w0 turns off wrapping); this text is
    // the key verify_signature is given.
    run("base64 -w0 " + quote(work / "key.pub") + " > " + quote(work / "key.txt"));
    const std::string key_text = read_file(work / "key.txt");
    // minisign -S writes the signature next to the archive as bundle.tar.gz.minisig.
    const std::string signature = read_file(work / "bundle.tar.gz.minisig");

    app_lib::platform::fake::FakePlatform app(
        app_lib::platform::Paths{.app_data = work / "data", .logs = work / "logs", .resources = {}});
    std::vector<double> ours_verify, ours_install, tool_verify, tool_unpack;
    // Makes rounds + 1 passes: pass 0 is the warm-up and is dropped, and the remaining rounds are
    // kept.
    for (int round = 0; round <= rounds; ++round) {
        // The download arrives in memory; reading the file stands in for it and is not timed.
        const std::string archive = read_file(archive_path);
        const double verify = time_ms([&] {
            if (auto ok = app_lib::update::verify_signature(key_text, signature, archive); !ok) {
                std::fprintf(stderr, "update_bench: %s\n", ok.error().c_str());
                std::exit(1);
            }
        });
        const double install = time_ms([&] {
            // Each round installs under the same version string "9.9.9" into the same app data
            // folder.
            if (auto dir = app_lib::update::web_ota::install_web_bundle(app, "9.9.9", archive); !dir) {
                std::fprintf(stderr, "update_bench: %s\n", dir.error().c_str());
                std::exit(1);
            }
        });
        const fs::path out = work / "tar-out";
        // The tar target is emptied and recreated outside the timing, so each unpack starts from
        // an empty folder.
        fs::remove_all(out);
        fs::create_directories(out);
        // The timing covers the whole process run, process start included, just as a user would
        // pay it.
        const double minisign = time_ms(
            [&] { run("minisign -V -q -p " + quote(work / "key.pub") + " -m " + quote(archive_path)); });
        const double tar = time_ms([&] { run("tar -C " + quote(out) + " -xzf " + quote(archive_path)); });
        if (round == 0)
            continue; // warm-up: page cache, first allocations
        ours_verify.push_back(verify);
        ours_install.push_back(install);
        tool_verify.push_back(minisign);
        tool_unpack.push_back(tar);
    }

    // Sizes are taken from dist itself, the generated or given folder, not from what was unpacked.
    const TreeSize tree = measure(dist);
    std::printf("UI bundle: %zu files, %.1f MB unpacked, archive %.1f MB; median of %d rounds\n", tree.files,
                tree.bytes / 1048576.0, fs::file_size(archive_path) / 1048576.0, rounds);
    std::printf("%-40s %10s %10s %10s\n", "", "verify ms", "unpack ms", "total ms");
    // The total column adds the two medians, which is not the same as the median of per-round
    // totals.
    std::printf("%-40s %10.1f %10.1f %10.1f\n", "updater (verify, install_web_bundle)", median(ours_verify),
                median(ours_install), median(ours_verify) + median(ours_install));
    std::printf("%-40s %10.1f %10.1f %10.1f\n", "minisign -V, then tar xzf", median(tool_verify),
                median(tool_unpack), median(tool_verify) + median(tool_unpack));
    // Work folder, keys and unpacked copies are removed only on a normal end; a run ended by
    // exit(1) leaves them.
    fs::remove_all(work);
    return 0;
}
