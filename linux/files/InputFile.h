#pragma once
// The one way in for files that other programs wrote (launchers' settings, a prefix's own files):
// opened without blocking, only a regular file, and no larger than the caller's limit for its
// kind. A FIFO or a device in a launcher's folder must not hang quorvel-wine, nor a link to
// /dev/zero fill its memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace inputfile {

enum class Status {
    Read,    // the file's bytes are there
    Missing, // no such file (or a folder on the way is missing): nothing to say
    Refused, // why says it: not a regular file, larger than the limit, the system's reason
};

// A stretch of a file's bytes, [from, to).
struct Stretch {
    uint64_t from = 0;
    uint64_t to = 0;
    bool operator==(const Stretch&) const = default;
};

// Opens path read-only without blocking: a FIFO, device or socket is closed again and refused as
// "not a regular file". fd and size are the open file and its size; the caller closes fd.
Status Open(const std::string& path, int& fd, uint64_t& size, std::string& why);
// The same for name in the folder open as folder (AT_FDCWD: the current one).
Status OpenAt(int folder, const std::string& name, int& fd, uint64_t& size, std::string& why);

// The whole of the file at path in text, when it is a regular file no larger than limit bytes;
// a larger one is refused with its size.
Status Read(const std::string& path, uint64_t limit, std::string& text, std::string& why);

// Why a file of size bytes is not read under limit: "10 MB, more than the 128 KB read of such a
// file".
std::string TooLarge(uint64_t size, uint64_t limit);

// A size for people: "512 bytes", "3 KB", "12 MB", "4 GB".
std::string SizeText(uint64_t bytes);

// What each kind of launcher's file may weigh: many times what the launcher writes, and small
// enough that its parse stays far below the program's memory budget of 256 MB, one file at a
// time (the man page lists them). yaml-cpp takes up to some 500 bytes of memory a byte of input
// ("[,,,...]"), nlohmann::json some 40; Valve's key-value trees are held to vdf::MaxEntries.
namespace limit {
constexpr uint64_t KB = 1024, MB = 1024 * KB;
constexpr uint64_t Yaml = 128 * KB;         // Lutris' game files and runners, Bottles' bottle.yml
constexpr uint64_t Settings = 1 * MB;       // INI-like settings: lutris.conf, playonlinux.cfg
constexpr uint64_t HeroicGame = 1 * MB;     // Heroic's GamesConfig/<app>.json
constexpr uint64_t UmuGames = 4 * MB;       // Lutris' umu-games.json, only its ids kept
constexpr uint64_t LutrisDb = 64 * MB;      // Lutris' pga.db, read in pages by SQLite
constexpr uint64_t SteamLibraries = 1 * MB; // libraryfolders.vdf
constexpr uint64_t SteamShortcuts = 4 * MB; // userdata/<user>/config/shortcuts.vdf (binary)
constexpr uint64_t SteamManifest = 1 * MB;  // appmanifest_<id>.acf
constexpr uint64_t Small = 64 * KB;         // config_info, version, toolmanifest.vdf
constexpr uint64_t ProtonScript = 1 * MB;   // a Proton's proton script (Python)
} // namespace limit

// How deep the nested formats read here may go (Valve's key-value files, JSON); Steam's and the
// launchers' own files nest fewer than ten levels.
constexpr int MaxDepth = 64;
// Why such a file is skipped: "nested deeper than 64 levels".
inline std::string TooDeep() {
    return "nested deeper than " + std::to_string(MaxDepth) + " levels";
}

// A file's lines in order, each read a byte at a time with a little lookahead, from text in memory
// or from a file read in blocks: the time goes with the bytes and the memory with one fixed
// buffer, however long a line is. A line's body is what a C string of it holds: its bytes before
// its '\n' (and before a '\r' just ahead of the '\n'), up to its first zero byte.
class Lines {
public:
    static constexpr size_t Lookahead = 32;

    explicit Lines(std::string_view text);
    // The file open as fd, from its offset from on (read with pread; fd stays open).
    explicit Lines(int fd, uint64_t from = 0);

    // Goes to the next line (the first one at first), past what is left of the current one.
    // False at the end of the input, or on a read error (then Error() says why).
    bool Next();
    // The line's offset in the input (after the last line: the input's size), and the cursor's
    // offset in the line.
    uint64_t Start() const { return m_start; }
    uint64_t At() const { return m_pos - m_start; }

    // The byte of the body k bytes (k < Lookahead) past the cursor, or -1 past the body's end.
    int Peek(size_t k = 0) {
        const uint64_t pos = m_pos + k;
        if (pos < m_ready) [[likely]]
            return static_cast<unsigned char>(m_data[pos - m_base]);
        return PeekLoading(pos);
    }
    // Bytes of the body from the cursor on that Peek would give without loading more: none
    // only when Peek is to load them, or the body ends at the cursor.
    std::string_view Ready() const {
        return m_pos < m_ready ? std::string_view(m_data + (m_pos - m_base), m_ready - m_pos)
                               : std::string_view();
    }
    // Moves the cursor past n bytes of the body, which Peek has seen.
    void Skip(size_t n = 1) { m_pos += n; }
    // Whether the body goes on with text (at most Lookahead bytes), which the cursor then passes.
    bool Take(std::string_view text);
    // Whether the body ends at the cursor.
    bool AtEnd() { return Peek() < 0; }

    // What follows needs the whole line read: the cursor goes to its end.
    // Whether the line holds a zero byte.
    bool Zero();
    // The line's end as it is written: "\n", "\r\n", or "" for a last line without its '\n'.
    std::string_view Eol();
    // The offset just past the line, its line end included.
    uint64_t End();

    const std::string& Error() const { return m_error; }

private:
    int PeekLoading(uint64_t pos);
    void Load(uint64_t want);
    // Looks for the line's end in the bytes loaded since the last look, and sets m_ready.
    void Scan();
    void Look();
    void Finish();
    // Where the first zero byte at or after from is among the loaded bytes (from loaded), else
    // the end of what is loaded.
    uint64_t NextZero(uint64_t from);

    int m_fd = -1; // the file read, or -1: the input is in memory
    std::unique_ptr<char[]> m_buffer;
    const char* m_data = nullptr;      // the loaded bytes, from the input's offset m_base
    uint64_t m_base = 0, m_loaded = 0; // [m_base, m_loaded) is loaded
    bool m_eof = false;                // nothing more to load
    uint64_t m_start = 0;              // the line's offset
    uint64_t m_pos = 0;                // the cursor's
    uint64_t m_scanned = 0;            // up to where the line's end was looked for
    uint64_t m_bodyEnd = UINT64_MAX;   // where the body ends, once found
    uint64_t m_ready = 0; // below it, a byte of the body is loaded and so is the byte after it
    uint64_t m_newline = UINT64_MAX; // where the '\n' is, once found (the input's end: none)
    bool m_zero = false, m_crlf = false, m_ended = false, m_started = false;
    char m_last = 0; // the byte just before m_scanned
    // The last search for a zero byte: [m_zeroFrom, m_zeroTo) searched, the first found at
    // m_zeroAt (m_zeroTo: none).
    uint64_t m_zeroFrom = UINT64_MAX, m_zeroTo = 0, m_zeroAt = 0;
    std::string m_error;
};

} // namespace inputfile
