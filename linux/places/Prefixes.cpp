#include "linux/places/Prefixes.h"

#include "linux/places/Files.h"
#include "store/GameTable.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// The search's end of the places: each folder checked, read and kept once.
class SearchEnd : public Sink {
public:
    explicit SearchEnd(Search& search) : m_search(search) {}

    void Look(const std::string& place) override { m_search.looked.push_back(place); }
    // Each said once, however many places reach the same folder.
    void Warn(const std::string& text) override {
        std::vector<std::string>& said = m_search.warnings;
        if (std::find(said.begin(), said.end(), text) == said.end()) said.push_back(text);
    }

    void Add(const std::string& dir, const std::string& origin, Weight weight,
             const WineChoice& wine) override {
        const fs::path path(dir);
        struct stat st {};
        // A folder that cannot be looked into may well be a prefix: say so, do not pass it by.
        if (stat((path / "system.reg").c_str(), &st) != 0) {
            if (errno == EACCES)
                Warn("cannot read " + dir + ": " + std::strerror(errno) + ", skipped");
            return;
        }
        if (!S_ISREG(st.st_mode) || stat((path / "user.reg").c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            return;
        if (stat((path / "drive_c").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            // Registry files without drive_c are a copy, but a drive_c that links nowhere is a
            // prefix that cannot be used as it is.
            std::error_code ec;
            if (fs::is_symlink(path / "drive_c", ec))
                Warn(dir + ": its drive_c links to " +
                     fs::read_symlink(path / "drive_c", ec).string() +
                     ", which is not there; skipped");
            return;
        }
        std::error_code ec;
        const std::string real = fs::canonical(path, ec).string();
        if (ec) return;
        // The same folder again: listed once, in its first place, with what the most telling
        // of its places says of it.
        if (const auto seen = m_seen.find(real); seen != m_seen.end()) {
            if (seen->second == Unreadable) return;
            Kept& first = m_found[seen->second];
            if (weight > first.weight ||
                (weight == first.weight && first.prefix.wine.kind == WineChoice::Kind::Unnamed &&
                 wine.kind != WineChoice::Kind::Unnamed)) {
                first.prefix.origin = origin;
                first.prefix.wine = wine;
                first.weight = weight;
            }
            return;
        }
        std::vector<std::string> warnings;
        std::optional<Prefix> prefix = ReadPrefix(real, origin, warnings);
        for (const std::string& warning : warnings)
            Warn(warning);
        if (!prefix) {
            m_seen.emplace(real, Unreadable); // said once
            return;
        }
        m_seen.emplace(real, m_found.size());
        prefix->wine = wine;
        m_found.push_back({std::move(*prefix), weight});
    }

    void AddChildren(const std::string& dir, const std::string& origin, Weight weight) override {
        for (const std::string& child : Entries(dir, *this, true))
            Add(child, origin, weight, {});
    }

    std::vector<Prefix> Prefixes() {
        std::vector<Prefix> found;
        for (Kept& kept : m_found) {
            kept.prefix.number = found.size() + 1;
            found.push_back(std::move(kept.prefix));
        }
        return found;
    }

private:
    struct Kept {
        Prefix prefix;
        Weight weight;
    };
    static constexpr size_t Unreadable = SIZE_MAX;
    Search& m_search;
    std::map<std::string, size_t> m_seen; // folder -> its place in m_found, or Unreadable
    std::vector<Kept> m_found;
};

} // namespace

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
    Prefix prefix;
    prefix.path = real.string();
    prefix.origin = origin;
    // Only the header of system.reg and the games' keys of user.reg are kept: a long-used
    // prefix's user.reg runs to tens of megabytes. Both are read whole, for their damage.
    regfile::File system, user;
    std::string error;
    const std::vector<std::string> keys(GameTable::KeyPaths.begin(), GameTable::KeyPaths.end());
    for (const auto& [name, file, keep] :
         {std::tuple("system.reg", &system, std::vector<std::string>()),
          std::tuple("user.reg", &user, keys)})
        if (!regfile::Load((real / name).string(), keep, *file, error)) {
            // "F is empty", "F: Permission denied"
            warnings.push_back((real / name).string() + (error.rfind("is ", 0) == 0 ? " " : ": ") +
                               error + "; the prefix is skipped");
            return std::nullopt;
        }
    regfile::MatchArchitecture(system.arch, user);
    for (const auto& [name, file] :
         {std::pair("system.reg", &system), std::pair("user.reg", &user)})
        if (file->damagedLine) prefix.damaged[name] = file->damagedLine;
    prefix.arch = system.arch;
    for (size_t game = 0; game < GameTable::KeyPaths.size(); ++game)
        prefix.games[game] =
            regfile::ReadSpeed(user, GameTable::KeyPaths[game], GameTable::SpeedValueName);
    return prefix;
}

std::string WhyNoPrefix(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    for (const char* name : {"system.reg", "user.reg", "drive_c"}) // "Permission denied"
        if (stat((fs::path(dir) / name).c_str(), &st) != 0 && errno != ENOENT)
            return std::strerror(errno);
    return "no Wine prefix (no system.reg, user.reg and drive_c there)";
}

bool IsPrefix(const std::string& dir) {
    std::error_code ec;
    const fs::path p(dir);
    // A registry file that is no regular file (a FIFO, a device) still makes a prefix: reading it
    // refuses it, with a warning naming it, rather than passing the prefix by unsaid.
    const auto File = [&](const char* name) {
        return fs::exists(p / name, ec) && !fs::is_directory(p / name, ec);
    };
    return File("system.reg") && File("user.reg") && fs::is_directory(p / "drive_c", ec);
}

std::vector<Prefix> FindPrefixes(Search& search) {
    SearchEnd end(search);
    for (const PlaceEntry& place : Places())
        place.find(search.home, end);
    return end.Prefixes();
}
