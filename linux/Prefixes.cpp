/*
 * Finds Wine prefixes by checking a fixed run of places: $WINEPREFIX, the home folder's .wine*
 * folders, winetricks, Lutris game files and ~/Games, PlayOnLinux, Bottles, Steam's compatdata in
 * every library, then the --search folders. Each candidate folder goes to a Finder, which checks
 * it with IsPrefix, resolves its canonical path, keeps each folder once and reads it through
 * ReadPrefix. Warnings and the places looked at are added to the caller's Search as the walk goes.
 * Small line-based readers pull a prefix path and a wine program out of Lutris YAML,
 * libraryfolders.vdf and config_info.
 */
#include "linux/Prefixes.h"

#include "store/GameTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The text of a file, or nothing (with a warning) when it cannot be read.
bool ReadText(const fs::path& file, std::string& text, std::vector<std::string>& warnings) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        warnings.push_back("cannot read " + file.string() + ", skipped");
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// The folders inside dir, sorted; a folder that cannot be listed gives a warning.
std::vector<fs::path> Subfolders(const fs::path& dir, std::vector<std::string>& warnings) {
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return found;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        warnings.push_back("cannot read " + dir.string() + ": " + ec.message() + ", skipped");
        return found;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_directory(ec)) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Strips blanks, carriage returns and both kinds of quote from each end, so `  "abc" ` gives abc;
// a string made only of these gives "".
std::string Trim(std::string s) {
    const size_t first = s.find_first_not_of(" \t\r\"'");
    const size_t last = s.find_last_not_of(" \t\r\"'");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The value of "key:" inside the top-level "section:" of a simple YAML file (Lutris' game files).
std::string YamlValue(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // A line that starts in column one opens a section, and inside is true only for exactly
        // "section:". With "game:" followed by "  prefix: ~/x", the indented line yields ~/x. A
        // '#' comment line in column one leaves the current section open.
        if (!line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '#')
            inside = Trim(line) == section + ":";
        else if (inside) {
            const std::string item = Trim(line);
            // rfind at position 0 is a starts-with test; the value is whatever follows "key:",
            // trimmed.
            if (item.rfind(key + ":", 0) == 0) return Trim(item.substr(key.size() + 1));
        }
    }
    return "";
}

// Every "path" of a Steam libraryfolders.vdf.
std::vector<std::string> SteamLibraries(const std::string& vdf) {
    std::vector<std::string> paths;
    std::istringstream in(vdf);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const std::string item = line.substr(first);
        if (item.rfind("\"path\"", 0) != 0) continue;
        // The search starts at 6, just past the closing quote of "path", so open is the value's
        // opening quote and close is the line's last quote.
        const size_t open = item.find('"', 6);
        const size_t close = item.rfind('"');
        if (open == std::string::npos || close <= open) continue;
        std::string path;
        for (size_t i = open + 1; i < close; ++i) {
            // A backslash copies the next character literally, so `D:\\Games` in the file gives
            // `D:\Games`; a backslash just before the closing quote is kept.
            if (item[i] == '\\' && i + 1 < close) ++i; // "\\" in the file stands for "\"
            path += item[i];
        }
        paths.push_back(path);
    }
    return paths;
}

// The wine program of the Proton that config_info names: its files' folder, then bin/wine.
std::string ProtonWine(const std::string& configInfo) {
    std::istringstream in(configInfo);
    std::string line;
    while (std::getline(in, line)) {
        // The first line holding "/files/" or "/dist/" decides, "/files/" being tried first. For
        // example "/s/common/P/files/share/fonts/" gives "/s/common/P/files/bin/wine".
        for (const char* dist : {"/files/", "/dist/"}) {
            const size_t at = line.find(dist);
            if (at != std::string::npos)
                return line.substr(0, at + std::string(dist).size()) + "bin/wine";
        }
    }
    return "";
}

class Finder {
public:
    explicit Finder(Search& search) : m_search(search) {}

    void Look(const std::string& place) { m_search.looked.push_back(place); }

    // dir if it is a prefix, with where it was found and the wine that its place names.
    void Add(const fs::path& dir, const std::string& origin, const std::string& wine = "") {
        std::error_code ec;
        // A folder that cannot be looked into may well be a prefix: say so, do not pass it by.
        struct stat st {};
        // stat fails with EACCES when dir itself cannot be searched, and IsPrefix would then
        // quietly say no. errno is only read after a failed stat.
        if (stat((dir / "system.reg").c_str(), &st) != 0 && errno == EACCES) {
            m_search.warnings.push_back("cannot read " + dir.string() + ": " +
                                        std::strerror(errno) + ", skipped");
            return;
        }
        if (!IsPrefix(dir.string())) return;
        // Canonical paths make a symlink and its target, or two spellings of one folder, count as
        // the same prefix.
        const fs::path real = fs::canonical(dir, ec);
        if (ec) return;
        // The same folder again: listed once, with the Wine that any of its places names.
        if (const auto seen = m_seen.find(real.string()); seen != m_seen.end()) {
            Prefix& first = m_found[seen->second];
            // The first place to reach a folder keeps it. A later place only fills in an empty
            // wine, and its origin is then appended, for example "~/.wine, Lutris game x".
            if (first.wine.empty() && !wine.empty()) {
                first.wine = wine;
                first.origin += ", " + origin;
            }
            return;
        }
        // ReadPrefix checks the folder again and gives nothing, with a warning, when either
        // registry file cannot be read.
        std::optional<Prefix> prefix = ReadPrefix(real.string(), origin, m_search.warnings);
        if (!prefix) return;
        prefix->wine = wine;
        // The index is recorded before the push, so it is the new element's position.
        m_seen.emplace(real.string(), m_found.size());
        m_found.push_back(std::move(*prefix));
    }

    void AddChildren(const fs::path& dir, const std::string& origin) {
        Look(dir.string() + "/*");
        for (const fs::path& child : Subfolders(dir, m_search.warnings))
            Add(child, origin);
    }

    // Moves the list out; call it once, after every place has been added.
    std::vector<Prefix> Found() { return std::move(m_found); }
    std::vector<std::string>& Warnings() { return m_search.warnings; }

private:
    Search& m_search;
    std::map<std::string, size_t> m_seen; // folder -> its place in m_found
    std::vector<Prefix> m_found;
};

} // namespace

// True when any game's key exists in user.reg, even when its speed value is missing.
bool Prefix::HasGame() const {
    return std::any_of(games.begin(), games.end(),
                       [](const regfile::SpeedState& state) { return state.keyFound; });
}

std::optional<Prefix> ReadPrefix(const std::string& dir, const std::string& origin,
                                 std::vector<std::string>& warnings) {
    std::error_code ec;
    if (!IsPrefix(dir)) return std::nullopt;
    const fs::path real = fs::canonical(dir, ec);
    if (ec) return std::nullopt;
    Prefix prefix{real.string(), origin, "", "", {}};
    std::string system, user;
    // The || stops at the first unreadable file, so a prefix yields at most one warning.
    if (!ReadText(real / "system.reg", system, warnings) ||
        !ReadText(real / "user.reg", user, warnings))
        return std::nullopt;
    // Only the architecture comes from system.reg; each game's speed comes from user.reg at that
    // game's key path in GameTable.
    prefix.arch = regfile::Parse(system).arch;
    const regfile::File file = regfile::Parse(user);
    for (size_t game = 0; game < GameTable::KeyPaths.size(); ++game)
        prefix.games[game] =
            regfile::ReadSpeed(file, GameTable::KeyPaths[game], GameTable::SpeedValueName);
    return prefix;
}

// Any filesystem error counts as "not a prefix". Reusing ec is harmless because every check resets
// it.
bool IsPrefix(const std::string& dir) {
    std::error_code ec;
    const fs::path p(dir);
    return fs::is_regular_file(p / "system.reg", ec) && fs::is_regular_file(p / "user.reg", ec) &&
           fs::is_directory(p / "drive_c", ec);
}

// The order of the places below sets the order of the result and decides which origin a duplicated
// folder keeps.
std::vector<Prefix> FindPrefixes(Search& search) {
    Finder finder(search);
    const fs::path home(search.home);

    if (!search.winePrefix.empty()) {
        finder.Look("$WINEPREFIX");
        finder.Add(search.winePrefix, "WINEPREFIX");
    }

    finder.Look(search.home + "/.wine*");
    // The home folder's subfolders whose names start with ".wine", such as .wine and .wine32, in
    // sorted order.
    for (const fs::path& dir : Subfolders(home, finder.Warnings()))
        if (dir.filename().string().rfind(".wine", 0) == 0)
            finder.Add(dir, "~/" + dir.filename().string());

    finder.AddChildren(home / ".local/share/wineprefixes", "winetricks");

    // Lutris: each game's file names its prefix and its Wine runner's version.
    for (const fs::path& games :
         {home / ".config/lutris/games", home / ".local/share/lutris/games"}) {
        finder.Look(games.string() + "/*.yml");
        std::error_code ec;
        if (!fs::is_directory(games, ec)) continue;
        std::vector<fs::path> files;
        fs::directory_iterator it(games, ec);
        if (ec) {
            finder.Warnings().push_back("cannot read " + games.string() + ": " + ec.message() +
                                        ", skipped");
            continue;
        }
        // Entries that fail are skipped; only *.yml files are read, in sorted order.
        for (; it != fs::directory_iterator(); it.increment(ec))
            if (!ec && it->path().extension() == ".yml") files.push_back(it->path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::string text;
            if (!ReadText(file, text, finder.Warnings())) continue;
            const std::string prefix = YamlValue(text, "game", "prefix");
            if (prefix.empty()) continue;
            const std::string version = YamlValue(text, "wine", "version");
            // For a runner version "v1", the wine is
            // ~/.local/share/lutris/runners/wine/v1/bin/wine; with no version the prefix gets no
            // wine.
            const std::string wine =
                version.empty()
                    ? ""
                    : (home / ".local/share/lutris/runners/wine" / version / "bin/wine").string();
            // Only a leading "~/" is expanded, for example "~/g" to home + "/g"; other paths are
            // passed as they are.
            const std::string expanded =
                prefix.rfind("~/", 0) == 0 ? search.home + prefix.substr(1) : prefix;
            finder.Add(expanded, "Lutris game " + file.stem().string(), wine);
        }
    }
    finder.AddChildren(home / "Games", "Lutris (~/Games)");

    finder.AddChildren(home / ".PlayOnLinux/wineprefix", "PlayOnLinux");
    finder.AddChildren(home / ".local/share/bottles/bottles", "Bottles");
    finder.AddChildren(home / ".var/app/com.usebottles.bottles/data/bottles/bottles",
                       "Bottles (Flatpak)");

    // Steam: every library that libraryfolders.vdf names, each game's Proton prefix in it.
    std::vector<std::string> libraries;
    for (const fs::path& steam : {home / ".steam/steam", home / ".local/share/Steam"}) {
        const fs::path vdf = steam / "steamapps/libraryfolders.vdf";
        finder.Look(vdf.string());
        std::error_code ec;
        if (!fs::exists(vdf, ec)) continue;
        // The Steam folder counts as a library once its libraryfolders.vdf exists, even if that
        // file cannot be read. Both Steam folders may be one folder, and Finder then keeps each
        // prefix once.
        libraries.push_back(steam.string());
        std::string text;
        if (!ReadText(vdf, text, finder.Warnings())) continue;
        for (const std::string& library : SteamLibraries(text))
            libraries.push_back(library);
    }
    for (const std::string& library : libraries) {
        const fs::path compat = fs::path(library) / "steamapps/compatdata";
        for (const fs::path& app : Subfolders(compat, finder.Warnings())) {
            std::string config, wine;
            std::error_code ec;
            if (fs::exists(app / "config_info", ec) &&
                ReadText(app / "config_info", config, finder.Warnings()))
                wine = ProtonWine(config);
            // Steam keeps the prefix in the app folder's pfx subfolder; wine stays empty when
            // config_info is absent or names no files folder.
            finder.Add(app / "pfx", "Steam app " + app.filename().string(), wine);
        }
    }

    // Each --search folder is tried as a prefix itself and then through each of its subfolders.
    for (const std::string& dir : search.extra) {
        finder.Look(dir);
        finder.Add(dir, "--search " + dir);
        finder.AddChildren(dir, "--search " + dir);
    }
    return finder.Found();
}
