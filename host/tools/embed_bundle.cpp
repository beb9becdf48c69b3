// Build-time tool: writes every file of the UI bundle into one blob and the index (path, offset, size) as a
// C++ source. The blob is linked in with .incbin, so its size costs no compile time. Files are stored as they
// are: the host then seeds and serves them straight from its mapped image, where inflating Brotli took longer
// than writing the whole bundle to disk (the bundle is a few MB, and an installed package is compressed
// anyway). A bundle without "ui-build-id.txt" gets one: a hash of every path and content, so that a rebuilt
// host with a changed UI at the same version replaces the copy it seeded on disk. A bundle without
// "ui-files.txt" gets that too: every file with its size, which decides whether a copy on disk is complete.
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cpp_string(const std::string& s) {
    std::string r = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            r += buf;
        } else {
            r += static_cast<char>(c);
        }
    }
    return r + "\"";
}

struct Entry {
    std::string key; // "/app/tasks/index.html"
    std::string data;
};

// BLAKE2b-128 in hex over every entry's key, length and bytes, in key order.
std::string build_id(const std::vector<Entry>& entries) {
    crypto_generichash_state state;
    unsigned char digest[16];
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    for (const auto& [key, data] : entries) {
        const std::string head = key + '\0' + std::to_string(data.size()) + '\0';
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(head.data()), head.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    }
    crypto_generichash_final(&state, digest, sizeof digest);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The bundle's file list: "<size> <path>" per file, so a copy on disk missing a file (or holding a short one)
// is not taken for complete.
std::string file_list(const std::vector<Entry>& entries) {
    std::string list;
    for (const auto& [key, data] : entries)
        list += std::to_string(data.size()) + ' ' + key.substr(1) + '\n';
    return list;
}

} // namespace

int main(int argc, char** argv) {
    const bool print_id = argc == 3 && std::string_view(argv[1]) == "--build-id";
    if (argc != 4 && !print_id) {
        std::fprintf(stderr, "usage: embed_bundle DIST_DIR OUT_BLOB OUT_INDEX_CPP\n"
                             "       embed_bundle --build-id DIST_DIR\n");
        return 2;
    }
    const fs::path dist = argv[print_id ? 2 : 1];
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    // The index is searched by key, so order it by the key text, not by path components.
    const auto key_of = [&](const fs::path& f) { return "/" + fs::relative(f, dist).generic_string(); };
    std::sort(files.begin(), files.end(),
              [&](const fs::path& a, const fs::path& b) { return key_of(a) < key_of(b); });

    std::vector<Entry> entries;
    for (const auto& file : files)
        entries.push_back({key_of(file), read_file(file)});
    const std::string build_id_key = "/ui-build-id.txt";
    if (std::ranges::none_of(entries, [&](const Entry& e) { return e.key == build_id_key; })) {
        entries.push_back({build_id_key, build_id(entries)});
        std::ranges::sort(entries, {}, &Entry::key);
    }
    const std::string file_list_key = "/ui-files.txt";
    if (std::ranges::none_of(entries, [&](const Entry& e) { return e.key == file_list_key; })) {
        // One line per file: a name with a line break could not be listed, and the host would then take
        // every copy of this bundle for incomplete.
        if (const auto bad = std::ranges::find_if(
                entries, [](const Entry& e) { return e.key.find('\n') != std::string::npos; });
            bad != entries.end()) {
            std::fprintf(stderr, "embed_bundle: a file name holds a line break: %s\n", bad->key.c_str());
            return 1;
        }
        entries.push_back({file_list_key, file_list(entries)});
        std::ranges::sort(entries, {}, &Entry::key);
    }
    if (print_id) {
        const auto id = std::ranges::find(entries, build_id_key, &Entry::key);
        std::fwrite(id->data.data(), 1, id->data.size(), stdout);
        return 0;
    }

    std::ofstream blob(argv[2], std::ios::binary | std::ios::trunc);
    std::ofstream index(argv[3], std::ios::trunc);
    index << "// Generated by embed_bundle: index of the embedded UI bundle.\n"
             "#include \"assets/embedded_ui.h\"\n\n"
             "namespace app_lib::assets {\n\n"
             "extern const EmbeddedEntry k_embedded_entries[] = {\n";
    size_t offset = 0;
    for (const auto& [key, data] : entries) {
        blob.write(data.data(), static_cast<std::streamsize>(data.size()));
        index << "    {" << cpp_string(key) << ", " << offset << "u, " << data.size() << "u},\n";
        offset += data.size();
    }
    index << "};\n\nextern const size_t k_embedded_entry_count = " << entries.size() << "u;\n\n}\n";
    if (!blob || !index) {
        std::fprintf(stderr, "embed_bundle: cannot write output\n");
        return 1;
    }
    return 0;
}
