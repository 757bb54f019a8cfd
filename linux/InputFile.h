#pragma once
// The one way in for files that other programs wrote (launchers' settings, a prefix's own files):
// opened without blocking, only a regular file, and no larger than the caller's limit for its
// kind. A FIFO or a device in a launcher's folder must not hang quorvel-wine, nor a link to
// /dev/zero fill its memory.

#include <cstdint>
#include <string>

namespace inputfile {

enum class Status {
    Read,    // the file's bytes are there
    Missing, // no such file (or a folder on the way is missing): nothing to say
    Refused, // why says it: not a regular file, larger than the limit, the system's reason
};

// Opens path read-only without blocking: a FIFO, device or socket is closed again and refused as
// "not a regular file". fd and size are the open file and its size; the caller closes fd.
Status Open(const std::string& path, int& fd, uint64_t& size, std::string& why);

// The whole of the file at path in text, when it is a regular file no larger than limit bytes;
// a larger one is refused with its size.
Status Read(const std::string& path, uint64_t limit, std::string& text, std::string& why);

// A size for people: "512 bytes", "3 KB", "12 MB", "4 GB".
std::string SizeText(uint64_t bytes);

} // namespace inputfile
