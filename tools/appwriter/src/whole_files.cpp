/*
 * Reads and writes whole files through C stdio. Failures come back as the system's error text: a
 * read fails with an empty optional plus the reason, and a write returns the reason or an empty
 * string on success. A unique_ptr with an fclose deleter closes the read file on every path.
 */
#include "appwriter/whole_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace appwriter {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemWords(int error) {
    // An errno of 0 is reported as EIO, so a failure never yields an empty reason.
    return std::strerror(error ? error : EIO);
}

} // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string& why) {
    // errno is cleared first so a stale value is not reported as this open's cause.
    errno = 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        why = SystemWords(errno);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    while (const std::size_t read = std::fread(block, 1, sizeof block, file.get()))
        bytes.insert(bytes.end(), block, block + read);
    // A folder opens, then fails its first read.
    if (std::ferror(file.get())) {
        why = SystemWords(errno);
        return std::nullopt;
    }
    return bytes;
}

std::string WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return SystemWords(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The write's errno is saved before fclose can overwrite it.
    const int writeError = errno;
    // What the buffer still held is written as the file closes, which can fail too.
    if (std::fclose(file) != 0 || !written) return SystemWords(written ? errno : writeError);
    return {};
}

} // namespace appwriter
