#pragma once
// Key pairs and signatures made by the real `minisign` tool, for the updater's tests.

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace host_test {

// Runs a shell command and returns its standard output; fails the test on a non-zero exit.
inline std::string run_command(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return out;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command;
    return out;
}

inline std::string quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// A password-less key pair in a private folder.
class MinisignKey {
  public:
    MinisignKey() {
        run_command("minisign -G -W -f -p " + quote(public_path()) + " -s " + quote(secret_path()) +
                    " >/dev/null");
        m_public_text = run_command("base64 -w0 " + quote(public_path()));
    }

    std::filesystem::path public_path() const { return m_dir.path() / "key.pub"; }
    std::filesystem::path secret_path() const { return m_dir.path() / "key.sec"; }
    // Base64 of the whole public key file, as the host is built with it.
    const std::string& public_text() const { return m_public_text; }

    enum class Algorithm { Prehashed, Legacy };

    // The text of the signature file for `data`.
    std::string sign(const std::string& data, Algorithm algorithm = Algorithm::Prehashed,
                     const std::string& trusted_comment = "timestamp:0\tfile:bundle.tar.gz") const {
        const auto file = m_dir.path() / "data";
        write_file(file, data);
        std::filesystem::remove(m_dir.path() / "data.minisig");
        run_command("minisign -S " + std::string(algorithm == Algorithm::Legacy ? "-l " : "") + "-s " +
                    quote(secret_path()) + " -m " + quote(file) + " -t '" + trusted_comment + "' >/dev/null");
        return read_file(m_dir.path() / "data.minisig");
    }

    // Signed as tools/release/publish signs: the trusted comment names the artifact's version.
    std::string sign_release(const std::string& data, const std::string& version) const {
        return sign(data, Algorithm::Prehashed, "timestamp:0\tfile:bundle.tar.gz\tversion:" + version);
    }

  private:
    TempDir m_dir;
    std::string m_public_text;
};

} // namespace host_test
