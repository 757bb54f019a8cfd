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

// Whether the file at path is a regular file no larger than limit bytes, for a reader that opens
// it by its own means (SQLite), as Read refuses it.
Status Check(const std::string& path, uint64_t limit, std::string& why);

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

} // namespace inputfile
