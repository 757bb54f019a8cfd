#include "linux/places/Place.h"

#include "linux/places/Files.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<PlaceEntry>& Registry() {
    static std::vector<PlaceEntry> entries;
    return entries;
}

} // namespace

RegisterPlace::RegisterPlace(int order, const char* name, PlaceFinder find) {
    std::vector<PlaceEntry>& entries = Registry();
    const auto at = std::upper_bound(entries.begin(), entries.end(), order,
                                     [](int o, const PlaceEntry& e) { return o < e.order; });
    entries.insert(at, {order, name, std::move(find)});
}

RegisterFolder::RegisterFolder(int order, const char* folder, const char* origin, Naming naming) {
    RegisterPlace(order, origin, [=](const Home& home, Sink& sink) {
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
    if (path.rfind("~/", 0) == 0) return dir + path.substr(1);
    return path;
}
