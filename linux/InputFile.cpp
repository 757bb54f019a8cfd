/*
 * Gives read access to files written by other programs: it opens them read-only without blocking,
 * accepts only regular files, and reads them whole up to a byte limit. Open is the shared first
 * step. Check closes the descriptor at once and compares the size, while Read streams the bytes
 * and enforces the limit again as the file grows. Each refusal puts its reason in why. A missing
 * path returns Missing and leaves why untouched.
 */
#include "linux/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace inputfile {

Status Open(const std::string& path, int& fd, uint64_t& size, std::string& why) {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR means some component of the path is not a folder, and that counts as missing
        // too.
        if (errno == ENOENT || errno == ENOTDIR) return Status::Missing;
        why = std::strerror(errno);
        return Status::Refused;
    }
    struct stat st {};
    // If fstat fails, st stays zeroed, so the mode tests report "not a regular file".
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        close(fd);
        fd = -1;
        return Status::Refused;
    }
    // Reads of a regular file never block; the flag only kept open() from waiting for a writer.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<uint64_t>(st.st_size);
    return Status::Read;
}

namespace {

// Produces text such as "2 MB, more than the 1 MB read of such a file".
std::string TooLarge(uint64_t size, uint64_t limit) {
    return SizeText(size) + ", more than the " + SizeText(limit) + " read of such a file";
}

} // namespace

Status Check(const std::string& path, uint64_t limit, std::string& why) {
    int fd = -1;
    uint64_t size = 0;
    const Status status = Open(path, fd, size, why);
    if (status != Status::Read) return status;
    close(fd);
    if (size <= limit) return Status::Read;
    why = TooLarge(size, limit);
    return Status::Refused;
}

Status Read(const std::string& path, uint64_t limit, std::string& text, std::string& why) {
    int fd = -1;
    uint64_t size = 0;
    if (const Status status = Open(path, fd, size, why); status != Status::Read) return status;
    Status status = Status::Read;
    // A file already too large at open sets Refused, so the loop never runs and text ends up
    // empty. fd is still closed below.
    if (size > limit) {
        why = TooLarge(size, limit);
        status = Status::Refused;
    }
    text.clear();
    // The file may grow while it is read: never past the limit.
    char buffer[1 << 16];
    while (status == Status::Read) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = std::strerror(errno);
            status = Status::Refused;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<size_t>(got) > limit) {
            why = "more than the " + SizeText(limit) + " read of such a file";
            status = Status::Refused;
        } else {
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    close(fd);
    // Any refusal leaves text empty, never partly filled.
    if (status != Status::Read) text.clear();
    return status;
}

std::string SizeText(uint64_t bytes) {
    const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    uint64_t value = bytes;
    // Divides by 1024 while the value is at least 10240, keeping the shown number at 10 or more of
    // its unit. For example, 20971520 becomes 20480 and then 20, giving "20 MB".
    while (value >= 1024 * 10 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Values from 1024 to 10239 bytes are still shown in KB, truncated: 5000 bytes gives "4 KB".
    if (unit == 0 && value >= 1024) {
        value /= 1024;
        unit = 1;
    }
    return std::to_string(value) + " " + units[unit];
}

} // namespace inputfile
