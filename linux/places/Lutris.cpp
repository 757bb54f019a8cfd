// Lutris: each installed game has a YAML file in its games folder that names the game's prefix
// (game: prefix:) and the Wine runner's version (wine: version:). A game file without a
// version takes the runner's default from runners/wine.yml, then system.yml; with neither,
// Lutris picks the newest Wine runner it has installed, else the system's Wine. Runners live in
// runners/wine/<version>/bin/wine. Lutris installed as a Flatpak keeps the same layout below its
// own data and config folders.

#include "linux/places/Files.h"
#include "linux/places/Place.h"
#include "linux/places/Yaml.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct Install {
    std::vector<std::string> configs; // folders holding games/, runners/wine.yml, system.yml
    std::string runners;              // the folder holding wine/<version>
    std::string label;                // "Lutris" or "Lutris (Flatpak)"
};

// The default runner version from runners/wine.yml, then system.yml.
std::string DefaultVersion(const Install& install, Sink& sink) {
    for (const char* file : {"/runners/wine.yml", "/system.yml"})
        for (const std::string& config : install.configs)
            if (const auto yaml = LoadYaml(config + file, sink)) {
                const std::string version = YamlText(*yaml, "wine", "version");
                if (!version.empty()) return version;
            }
    return "";
}

// What Lutris picks with no version named anywhere: the newest runner installed.
std::string NewestRunner(const Install& install, Sink& sink) {
    std::vector<std::string> runners = Entries(install.runners + "/wine", sink, true);
    std::sort(runners.begin(), runners.end(), [](const std::string& a, const std::string& b) {
        return strverscmp(fs::path(a).filename().c_str(), fs::path(b).filename().c_str()) < 0;
    });
    return runners.empty() ? "" : fs::path(runners.back()).filename().string();
}

WineChoice Runner(const Install& install, const YAML::Node& game, const std::string& fallback) {
    WineChoice wine;
    std::string version = YamlText(game, "wine", "version");
    if (version.empty()) version = fallback;
    if (version.empty() || version == "system") {
        wine.kind = WineChoice::Kind::System;
        wine.name = "system";
        return wine;
    }
    wine.kind = WineChoice::Kind::Wine;
    wine.name = version;
    const std::string custom = YamlText(game, "wine", "custom_wine_path");
    wine.program = version == "custom" && !custom.empty()
                       ? custom
                       : install.runners + "/wine/" + version + "/bin/wine";
    return wine;
}

void FindIn(const Install& install, const Home& home, Sink& sink) {
    bool defaultsRead = false;
    std::string fallback;
    for (const std::string& config : install.configs) {
        const std::string games = config + "/games";
        sink.Look(games + "/*.yml");
        for (const std::string& file : Entries(games, sink, false, ".yml")) {
            const auto game = LoadYaml(file, sink);
            if (!game) continue;
            const std::string prefix = YamlText(*game, "game", "prefix");
            if (prefix.empty()) continue;
            if (!defaultsRead && YamlText(*game, "wine", "version").empty()) {
                fallback = DefaultVersion(install, sink);
                if (fallback.empty()) fallback = NewestRunner(install, sink);
                defaultsRead = true;
            }
            sink.Add(home.Expand(prefix), install.label + " game " + fs::path(file).stem().string(),
                     Sink::LaunchersRecord, Runner(install, *game, fallback));
        }
    }
}

void FindLutris(const Home& home, Sink& sink) {
    const std::string flatpak = home.dir + "/.var/app/net.lutris.Lutris";
    FindIn({{home.ConfigHome() + "/lutris", home.DataHome() + "/lutris"},
            home.DataHome() + "/lutris/runners",
            "Lutris"},
           home, sink);
    FindIn({{flatpak + "/config/lutris", flatpak + "/data/lutris"},
            flatpak + "/data/lutris/runners",
            "Lutris (Flatpak)"},
           home, sink);
}

const RegisterPlace place(40, "Lutris", FindLutris);

} // namespace
