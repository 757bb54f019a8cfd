/*
 * Opens files read-only and refuses any that is not a regular file, reads a whole file under a
 * size limit, writes sizes for people, and walks a file's lines. Lines keeps one buffer of
 * Capacity bytes. Load slides the bytes from the cursor on to its front and refills the rest by
 * pread. Scan and Look find the line's '\n' and first zero byte in what is loaded, and Peek reads
 * straight from the buffer below m_ready. Zero, Eol and End call Finish, which loads on to the
 * line's end, and Next calls End to pass the old line.
 */
#include "linux/files/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace inputfile {

Status Open(const std::string& path, int& fd, uint64_t& size, std::string& why) {
    return OpenAt(AT_FDCWD, path, fd, size, why);
}

Status OpenAt(int folder, const std::string& name, int& fd, uint64_t& size, std::string& why) {
    fd = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Status::Missing;
        why = std::strerror(errno);
        return Status::Refused;
    }
    struct stat st {};
    // When fstat fails, st stays zeroed, so S_ISDIR is false and the reason is "not a regular
    // file".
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

std::string TooLarge(uint64_t size, uint64_t limit) {
    return SizeText(size) + ", more than the " + SizeText(limit) + " read of such a file";
}

Status Read(const std::string& path, uint64_t limit, std::string& text, std::string& why) {
    int fd = -1;
    uint64_t size = 0;
    if (const Status status = Open(path, fd, size, why); status != Status::Read) return status;
    Status status = Status::Read;
    // A file already over the limit is refused before any read: the loop never runs, and fd is
    // still closed below.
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
    // On any refusal text is emptied, so a caller never gets part of a file.
    if (status != Status::Read) text.clear();
    return status;
}

std::string SizeText(uint64_t bytes) {
    const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
    size_t unit = 0;
    uint64_t value = bytes;
    // A unit is left only at 10240 of it or more, and the value is truncated: 3 MB (3145728 bytes)
    // gives "3072 KB", 20 MB gives "20 MB".
    while (value >= 1024 * 10 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // Bytes alone shorten from 1024 on: 5000 gives "4 KB".
    if (unit == 0 && value >= 1024) {
        value /= 1024;
        unit = 1;
    }
    return std::to_string(value) + " " + units[unit];
}

namespace {

constexpr size_t Block = 1 << 16;
// Room for a block after the bytes Load keeps from the cursor on.
constexpr size_t Capacity = Block + 2 * Lines::Lookahead;

} // namespace

// Everything is loaded and m_eof is set, so Load never runs and m_buffer stays empty.
Lines::Lines(std::string_view text) : m_data(text.data()), m_loaded(text.size()), m_eof(true) {}

// Nothing is loaded yet ([from, from) is empty): the first Next loads from from.
Lines::Lines(int fd, uint64_t from)
    : m_fd(fd), m_buffer(new char[Capacity]), m_base(from), m_loaded(from), m_start(from) {
    m_data = m_buffer.get();
}

bool Lines::Next() {
    // End finishes the old line first, so the next one starts past its line end.
    if (m_started) m_start = End();
    m_started = true;
    m_pos = m_scanned = m_start;
    m_bodyEnd = m_newline = UINT64_MAX;
    m_ready = 0;
    m_zero = m_crlf = m_ended = false;
    // At least the line's first byte is loaded, or m_eof is set.
    if (m_start >= m_loaded && !m_eof) Load(m_start + 1);
    if (!m_error.empty() || m_start >= m_loaded) return false;
    Scan();
    return true;
}

int Lines::PeekLoading(uint64_t pos) {
    // A '\r' is of the body only when the byte after it is no '\n': that byte is loaded too.
    if (pos + 1 >= m_loaded && !m_eof) Load(pos + 2);
    return pos < m_bodyEnd ? static_cast<unsigned char>(m_data[pos - m_base]) : -1;
}

// Every byte is checked before Skip, so on a mismatch the cursor stays where it was.
bool Lines::Take(std::string_view text) {
    for (size_t k = 0; k < text.size(); ++k)
        if (Peek(k) != static_cast<unsigned char>(text[k])) return false;
    Skip(text.size());
    return true;
}

void Lines::Load(uint64_t want) {
    // Only the bytes from the cursor on are kept: fewer than the lookahead, as Peek loads more
    // only when it reaches the end of what is loaded.
    const uint64_t keep = std::min(m_pos, m_loaded);
    std::memmove(m_buffer.get(), m_data + (keep - m_base), m_loaded - keep);
    m_base = keep;
    m_data = m_buffer.get();
    // A read error sets m_error and also m_eof, so the loop ends and Next then returns false.
    while (m_loaded < want && !m_eof) {
        const size_t used = m_loaded - m_base;
        const ssize_t got =
            pread(m_fd, m_buffer.get() + used, Capacity - used, static_cast<off_t>(m_loaded));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) m_error = std::strerror(errno);
        if (got <= 0)
            m_eof = true;
        else
            m_loaded += static_cast<uint64_t>(got);
    }
    Scan();
}

void Lines::Scan() {
    Look();
    // One byte short of what is loaded until the end of input, so the byte after any byte below
    // m_ready is loaded too: with bytes loaded up to 100 and more to come, m_ready is at most 99.
    m_ready = std::min(m_bodyEnd, m_eof || !m_loaded ? m_loaded : m_loaded - 1);
}

void Lines::Look() {
    // The '\n' is found already: later loads need no new look.
    if (m_newline != UINT64_MAX) return;
    const char* const from = m_data + (m_scanned - m_base);
    const size_t size = m_loaded - m_scanned;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', size));
    const size_t upTo = newline ? newline - from : size;
    if (m_bodyEnd == UINT64_MAX)
        if (const uint64_t zero = NextZero(m_scanned); zero < m_scanned + upTo) {
            m_bodyEnd = zero;
            m_zero = true;
        }
    if (newline) {
        m_newline = m_scanned + upTo;
        m_ended = true;
        // The byte before the '\n' is in this stretch, or else m_last from an earlier look. The
        // m_newline > m_start test keeps a '\n' at the line's very start from being taken for
        // "\r\n".
        m_crlf = m_newline > m_start && (upTo ? newline[-1] : m_last) == '\r';
        m_bodyEnd = std::min(m_bodyEnd, m_crlf ? m_newline - 1 : m_newline);
        m_scanned = m_newline;
        return;
    }
    // The last byte loaded so far, kept for the "\r\n" check once later bytes are loaded.
    if (size) m_last = from[size - 1];
    m_scanned = m_loaded;
    if (m_eof) { // a last line without its '\n'
        m_newline = m_loaded;
        m_bodyEnd = std::min(m_bodyEnd, m_loaded);
    }
}

uint64_t Lines::NextZero(uint64_t from) {
    // Zero bytes are rare: one search covers all that is loaded, and answers many lines.
    if (from < m_zeroFrom || m_zeroAt < from || (m_zeroAt == m_zeroTo && m_zeroTo < m_loaded)) {
        const char* const start = m_data + (from - m_base);
        const auto* zero = static_cast<const char*>(std::memchr(start, '\0', m_loaded - from));
        m_zeroFrom = from;
        m_zeroTo = m_loaded;
        m_zeroAt = zero ? from + static_cast<uint64_t>(zero - start) : m_loaded;
    }
    return m_zeroAt;
}

void Lines::Finish() {
    while (m_newline == UINT64_MAX) {
        // With the cursor at m_loaded, Load keeps none of this line's bytes, and the whole buffer
        // holds new ones.
        m_pos = m_loaded; // nothing of the line is wanted any more
        Load(m_loaded + 1);
    }
    // A cursor already past the body, as the loop leaves it, stays there.
    m_pos = std::max(m_pos, m_bodyEnd);
}

bool Lines::Zero() {
    Finish();
    return m_zero;
}

std::string_view Lines::Eol() {
    Finish();
    return !m_ended ? "" : m_crlf ? "\r\n" : "\n";
}

uint64_t Lines::End() {
    Finish();
    // Past the '\n' of an ended line; for a last line without one, the input's size.
    return m_ended ? m_newline + 1 : m_newline;
}

} // namespace inputfile
