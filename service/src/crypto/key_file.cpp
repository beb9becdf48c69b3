#include "crypto/key_file.hpp"

#include "crypto/secrets.hpp"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service::crypto {
namespace {

std::string system_error(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + " failed: " + std::strerror(errno);
}

std::expected<std::string, std::string> read_key(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::unexpected(system_error("opening key file", path));
    // Written by an older build or by hand: the key is a secret, so only the owner may read it.
    (void)::fchmod(fd, 0600);
    std::string key(crypto_generichash_KEYBYTES + 1, '\0');
    ssize_t got = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (got != static_cast<ssize_t>(crypto_generichash_KEYBYTES))
        return std::unexpected("key file " + path.string() + " does not hold a " +
                               std::to_string(crypto_generichash_KEYBYTES) + "-byte key");
    key.resize(crypto_generichash_KEYBYTES);
    return key;
}

} // namespace

std::expected<std::string, std::string> load_or_create_key(const std::filesystem::path& path) {
    if (::access(path.c_str(), F_OK) == 0)
        return read_key(path);
    // Written whole beside its place and linked in, so a second process starting at the same moment reads
    // either no file or the whole key, never an empty one; link() never replaces a key that is already there.
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return std::unexpected(system_error("creating key file", path));
    std::string key = random_key();
    bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    std::string error = written ? std::string() : system_error("writing key file", path);
    ::close(fd);
    bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    bool exists = written && !linked && errno == EEXIST;
    if (written && !linked && !exists)
        error = system_error("creating key file", path);
    ::unlink(temp.c_str());
    if (exists)
        return read_key(path);
    if (!linked)
        return std::unexpected(error);
    return key;
}

} // namespace service::crypto
