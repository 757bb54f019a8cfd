/*
 * Keeps one registry of launcher finders, sorted by their row in the launcher table. Static
 * RegisterPlace and RegisterFolder objects fill it as their files initialize, and Places() reads
 * it. Home gives the finders environment lookups, the XDG folders and "~" expansion.
 */
#include "linux/places/Place.h"

#include "linux/places/Files.h"
#include "linux/places/Launchers.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<PlaceEntry>& Registry() {
    // A function-local static is built on first call, so registrations made from other files'
    // static initializers find it ready.
    static std::vector<PlaceEntry> entries;
    return entries;
}

} // namespace

RegisterPlace::RegisterPlace(const char* name, PlaceFinder find) {
    std::vector<PlaceEntry>& entries = Registry();
    const size_t order = LauncherOrder(name);
    // upper_bound puts a new entry after any with the same order: with orders 0, 2 registered,
    // another 2 goes last.
    const auto at = std::upper_bound(entries.begin(), entries.end(), order,
                                     [](size_t o, const PlaceEntry& e) { return o < e.order; });
    entries.insert(at, {order, name, std::move(find)});
}

RegisterFolder::RegisterFolder(const char* name, const char* origin, Naming naming) {
    // The row's folder without its "/*"; a name that is not in the table walks no folder.
    const size_t row = LauncherOrder(name);
    std::string folder = row < std::size(Launchers) ? Launchers[row].where : "";
    if (folder.ends_with("/*")) folder.resize(folder.size() - 2);
    RegisterPlace(name, [=](const Home& home, Sink& sink) {
        if (folder.empty()) return;
        // Expanded when the finder runs, against the Home of that search.
        const std::string dir = home.Expand(folder);
        sink.Look(dir + "/*");
        for (const std::string& prefix : Entries(dir, sink, true)) {
            std::string name = origin;
            if (naming == Named) name.append(" ").append(fs::path(prefix).filename().string());
            sink.Add(prefix, name, Sink::LaunchersFolder);
        }
    });
}

const std::vector<PlaceEntry>& Places() {
    return Registry();
}

std::string Home::Env(const std::string& name) const {
    const auto it = env.find(name);
    return it == env.end() ? "" : it->second;
}

// The XDG Base Directory rule: a variable that is unset, empty or not absolute is ignored.
std::string Home::DataHome() const {
    const std::string xdg = Env("XDG_DATA_HOME");
    return !xdg.empty() && xdg[0] == '/' ? xdg : dir + "/.local/share";
}

std::string Home::ConfigHome() const {
    const std::string xdg = Env("XDG_CONFIG_HOME");
    return !xdg.empty() && xdg[0] == '/' ? xdg : dir + "/.config";
}

std::string Home::Expand(const std::string& path) const {
    if (path == "~") return dir;
    // With dir "/home/u", "~/Games" gives "/home/u/Games"; "~user" stays unchanged.
    if (path.rfind("~/", 0) == 0) return dir + path.substr(1);
    return path;
}
