// Steam: its folders (native, Flatpak, Snap, $STEAM_DIR), the libraries each lists in
// steamapps/libraryfolders.vdf, and in each library the Proton prefix of every game and non-Steam
// shortcut, with the Proton that last set the prefix up.

#include "linux/files/Vdf.h"
#include "linux/places/Files.h"
#include "linux/places/Place.h"
#include "linux/wine/Proton.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

namespace fs = std::filesystem;

namespace {

const char* const FlatpakHome = "/.var/app/com.valvesoftware.Steam";

bool Under(const std::string& path, const std::string& dir) {
    return !dir.empty() && path.compare(0, dir.size(), dir) == 0 &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

// Paths as Steam wrote them, made paths of this system. Flatpak Steam runs with its own folder
// (~/.var/app/com.valvesoftware.Steam) mounted as the home (--persist=.), so the paths it writes
// under the home, and its absolute links, name folders inside that folder.
class SteamPaths {
public:
    explicit SteamPaths(const Home& home) : m_home(home.dir) {
        while (m_home.size() > 1 && m_home.back() == '/')
            m_home.pop_back();
        m_sandboxAsNamed = m_home + FlatpakHome;
        m_sandbox = Resolve(m_sandboxAsNamed);
    }

    // Whether path (a real one) is inside Flatpak Steam's folder.
    bool InSandbox(const std::string& path) const { return Under(path, m_sandbox); }

    // The real path of a path that Flatpak Steam wrote. A path under the home is inside its
    // folder, unless the user gave it that folder of the real home (--filesystem=~/Games): then
    // only the path as written is there.
    std::string FromSandbox(const std::string& written) const {
        if (m_sandbox.empty() || !Under(written, m_home) || Under(written, m_sandbox) ||
            Under(written, m_sandboxAsNamed))
            return written;
        const std::string mapped = m_sandbox + written.substr(m_home.size());
        return Exists(mapped) || !Exists(written) ? mapped : written;
    }

    // The real folder that path names, following links as the system does except that an
    // absolute link inside Flatpak Steam's folder points where it points in the sandbox; "" when
    // it is not there.
    std::string Resolve(const std::string& path) const {
        if (path.empty() || path[0] != '/') return "";
        std::vector<std::string> todo; // the names still to walk, the next one last
        const auto push = [&todo](const fs::path& p) {
            std::vector<std::string> parts;
            for (const fs::path& part : p.relative_path())
                parts.push_back(part.string());
            todo.insert(todo.end(), parts.rbegin(), parts.rend());
        };
        push(path);
        fs::path done = "/";
        int links = 0;
        while (!todo.empty()) {
            const std::string part = todo.back();
            todo.pop_back();
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                done = done.parent_path();
                continue;
            }
            const fs::path next = done / part;
            std::error_code ec;
            const fs::file_status status = fs::symlink_status(next, ec);
            if (ec || !fs::exists(status)) return "";
            if (!fs::is_symlink(status)) {
                done = next;
                continue;
            }
            const fs::path target = fs::read_symlink(next, ec);
            if (ec || ++links > 40) return ""; // 40: the system's own limit of links in a path
            if (target.is_absolute()) {
                done = "/";
                push(InSandbox(next.string()) ? FromSandbox(target.string()) : target.string());
            } else {
                push(target);
            }
        }
        return done.string();
    }

private:
    std::string m_home;
    std::string m_sandboxAsNamed; // ~/.var/app/com.valvesoftware.Steam as the home names it
    std::string m_sandbox;        // its real path, "" when there is no Flatpak Steam
};

// The folders Steam may live in: $STEAM_DIR, then native, Flatpak and Snap Steam's.
std::vector<std::string> Roots(const Home& home) {
    const std::string flatpak = home.dir + FlatpakHome;
    std::vector<std::string> roots;
    if (!home.Env("STEAM_DIR").empty()) roots.push_back(home.Expand(home.Env("STEAM_DIR")));
    for (const std::string& root :
         {home.dir + "/.steam/root", home.dir + "/.steam/steam",
          home.dir + "/.steam/debian-installation", home.DataHome() + "/Steam",
          home.dir + "/.local/share/Steam", flatpak + "/.local/share/Steam",
          flatpak + "/data/Steam", flatpak + "/.steam/steam",
          home.dir + "/snap/steam/common/.local/share/Steam"})
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    return roots;
}

// A library's steamapps folder; Steam folders brought over from Windows call it SteamApps.
std::string SteamApps(const std::string& library) {
    if (!Exists(library + "/steamapps") && Exists(library + "/SteamApps"))
        return library + "/SteamApps";
    return library + "/steamapps";
}

bool IsLibrary(const std::string& dir) {
    return Exists(dir + "/steamapps") || Exists(dir + "/SteamApps");
}

// Steam's file, text or binary KeyValues, no larger than limit; nothing (and a warning) when it
// cannot be read or is over a limit of the parse (its depth, its entries).
std::optional<vdf::Node> ReadVdf(const std::string& file, uint64_t limit, bool binary, Sink& sink) {
    std::string text;
    if (!ReadFile(file, limit, text, sink)) return std::nullopt;
    std::string overLimit;
    vdf::Node root = binary ? vdf::ParseBinary(text, &overLimit) : vdf::ParseText(text, &overLimit);
    if (overLimit.empty()) return root;
    Unreadable(file, overLimit, sink);
    return std::nullopt;
}

// The paths that libraryfolders.vdf lists: "N" { "path" "..." } blocks, or in older files
// "N" "path" entries beside other settings.
std::vector<std::string> ListedLibraries(const vdf::Node& root) {
    std::vector<std::string> paths;
    const vdf::Node* folders = root.Find("libraryfolders");
    if (!folders) return paths;
    for (const auto& [key, node] : folders->children) {
        if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string path = node.children.empty() ? node.value : node.Get("path");
        if (!path.empty()) paths.push_back(path);
    }
    return paths;
}

uint32_t Crc32(std::string_view data) {
    uint32_t crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The names of the non-Steam games in every user's shortcuts.vdf, by the folder name of their
// app id (the file stores it as a signed number; shortcuts written before Steam stored it take
// the id Steam derives from the target and the name).
// Only the ids of compatibility folders are kept: a damaged home's users may hold any number.
std::map<std::string, std::string> ShortcutNames(const std::string& root,
                                                 const std::set<std::string>& ids, Sink& sink) {
    std::map<std::string, std::string> names;
    if (ids.empty()) return names;
    for (const std::string& user : Entries(root + "/userdata", sink, true)) {
        const std::optional<vdf::Node> file =
            ReadVdf(user + "/config/shortcuts.vdf", inputfile::limit::SteamShortcuts, true, sink);
        const vdf::Node* shortcuts = file ? file->Find("shortcuts") : nullptr;
        if (!shortcuts) continue;
        for (const auto& entry : shortcuts->children) {
            const vdf::Node& shortcut = entry.second;
            const std::string name = shortcut.Get("AppName");
            const std::string appid = shortcut.Get("appid");
            uint32_t id = 0;
            if (!appid.empty()) {
                int64_t number = 0;
                const auto [end, error] =
                    std::from_chars(appid.data(), appid.data() + appid.size(), number);
                if (error != std::errc() || end != appid.data() + appid.size()) continue;
                id = uint32_t(number);
            } else {
                id = Crc32(shortcut.Get("exe") + name) | 0x80000000;
            }
            if (!name.empty() && ids.count(std::to_string(id)))
                names.emplace(std::to_string(id), name);
        }
    }
    return names;
}

// Per library, the ids of the apps whose manifest (appmanifest_<id>.acf) it holds: each
// library's folder listed once, however many compatibility folders ask.
using Manifests = std::map<std::string, std::set<std::string>>;
Manifests ListManifests(const std::vector<std::string>& libraries, Sink& sink) {
    static constexpr std::string_view Prefix = "appmanifest_", Suffix = ".acf";
    Manifests manifests;
    for (const std::string& library : libraries) {
        std::set<std::string>& ids = manifests[library];
        for (const std::string& file :
             Entries(SteamApps(library), sink, false, std::string(Suffix))) {
            const std::string name = fs::path(file).filename().string();
            if (name.size() > Prefix.size() + Suffix.size() && name.starts_with(Prefix))
                ids.insert(name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size()));
        }
    }
    return manifests;
}

// The name in the app's appmanifest (keys in any case, as Steam reads them), found in its own
// library first, then in the others.
std::string GameName(const std::string& id, const std::string& library,
                     const std::vector<std::string>& libraries, const Manifests& manifests,
                     Sink& sink) {
    std::vector<std::string> order{library};
    for (const std::string& other : libraries)
        if (other != library) order.push_back(other);
    for (const std::string& dir : order) {
        if (const auto held = manifests.find(dir);
            held == manifests.end() || !held->second.count(id))
            continue;
        const std::optional<vdf::Node> file =
            ReadVdf(SteamApps(dir) + "/appmanifest_" + id + ".acf", inputfile::limit::SteamManifest,
                    false, sink);
        // Older manifests keep the name only in UserConfig.
        if (const vdf::Node* state = file ? file->Find("AppState") : nullptr) {
            std::string name = state->Get("name");
            if (const vdf::Node* user = state->Find("UserConfig"); name.empty() && user)
                name = user->Get("name");
            if (!name.empty()) return name;
        }
    }
    return "";
}

void FindInRoot(const std::string& root, const SteamPaths& paths, std::set<std::string>& warned,
                Sink& sink) {
    const bool sandboxed = paths.InSandbox(root);
    std::vector<std::string> libraries{root};
    if (const auto listed = ReadVdf(SteamApps(root) + "/libraryfolders.vdf",
                                    inputfile::limit::SteamLibraries, false, sink)) {
        for (const std::string& written : ListedLibraries(*listed)) {
            const std::string path = sandboxed ? paths.FromSandbox(written) : written;
            const std::string library = paths.Resolve(path);
            if (library.empty() || !IsLibrary(library)) {
                if (warned.insert(path).second)
                    sink.Warn("Steam library " + path + " is not there (not mounted?), skipped");
                continue;
            }
            if (std::find(libraries.begin(), libraries.end(), library) != libraries.end()) continue;
            sink.Look(library);
            libraries.push_back(library);
        }
    }

    std::vector<std::pair<std::string, std::vector<std::string>>> compatdata; // by library
    std::set<std::string> ids;
    for (const std::string& library : libraries) {
        compatdata.emplace_back(library, Entries(SteamApps(library) + "/compatdata", sink, true));
        for (const std::string& dir : compatdata.back().second)
            ids.insert(fs::path(dir).filename().string());
    }
    const std::map<std::string, std::string> shortcuts = ShortcutNames(root, ids, sink);
    const Manifests manifests = ListManifests(libraries, sink);
    for (const auto& [library, dirs] : compatdata) {
        for (const std::string& dir : dirs) {
            const std::string id = fs::path(dir).filename().string();
            std::string origin = "Steam app " + id;
            if (const std::string name = GameName(id, library, libraries, manifests, sink);
                !name.empty())
                origin = "Steam game " + name + " (app " + id + ")";
            else if (const auto shortcut = shortcuts.find(id); shortcut != shortcuts.end())
                origin = "Steam shortcut " + shortcut->second + " (app " + id + ")";

            WineChoice wine;
            wine.compatData = dir;
            wine.steamRoot = root;
            wine.libraries = libraries;
            std::string configInfo;
            if (ReadFile(dir + "/config_info", inputfile::limit::Small, configInfo, sink)) {
                std::string proton = wine::ConfigInfoProton(configInfo);
                if (sandboxed && !proton.empty()) proton = paths.FromSandbox(proton);
                // Where the prefix's own programs can write: never the prefix's Proton.
                if (wine::InsideFolder(proton, dir)) {
                    sink.Warn(dir + "/config_info names a Proton inside the prefix itself (" +
                              proton + "), which is not taken as its Proton");
                    proton.clear();
                }
                if (!proton.empty()) {
                    wine.kind = WineChoice::Kind::Proton;
                    wine.name = fs::path(proton).filename().string();
                    wine.program = std::move(proton);
                }
            }
            sink.Add(dir + "/pfx", origin, Sink::LaunchersRecord, wine);
        }
    }
}

void FindSteam(const Home& home, Sink& sink) {
    const SteamPaths paths(home);
    std::set<std::string> roots, warned;
    const std::string steamDir = home.Env("STEAM_DIR");
    for (const std::string& candidate : Roots(home)) {
        sink.Look(candidate);
        const std::string root = paths.Resolve(candidate);
        std::error_code ec;
        if (root.empty() || !fs::is_directory(root, ec)) {
            if (!steamDir.empty() && candidate == home.Expand(steamDir))
                sink.Warn("STEAM_DIR " + steamDir + " is not there, skipped");
            continue;
        }
        if (roots.insert(root).second) FindInRoot(root, paths, warned, sink);
    }
}

} // namespace

static const RegisterPlace place("Steam", FindSteam);
