// Heroic Games Launcher, as its main process reads a game's settings (src/backend/game_config.ts
// getSettings, config.ts, constants/paths.ts, launcher.ts isUmuSupported and getUmuPath):
// - a game's settings are GamesConfig/<appName>.json, {"<appName>": {"winePrefix": ...,
//   "wineVersion": {"bin": ..., "name": ..., "type": ...}}}; the file may hold {} or lack either
//   key (settings never saved). Each missing one comes from config.json's defaultSettings: its
//   winePrefix, else ~/Games/Heroic/Prefixes/shared; its wineVersion, else Heroic's default, the
//   wine on PATH. The first ~ in a winePrefix is the home.
// - a Wine of type "proton" is given the Heroic prefix as its compatibility-data folder: the Wine
//   prefix itself is <winePrefix>/pfx. Heroic starts it through umu-run, with PROTONPATH the
//   Proton's folder and WINEPREFIX the Heroic prefix, where it finds umu-run (on PATH, else its
//   own tools/runtimes/umu/umu_run.py) and the game's disableUMU is not true; else through the
//   Proton's proton script, as Steam does.
// - prefixes that Heroic makes on its own are in ~/Games/Heroic/Prefixes/default/<Title>.
// Heroic as a Flatpak keeps its settings below ~/.var/app/com.heroicgameslauncher.hgl/config.

#include "linux/places/Files.h"
#include "linux/places/Json.h"
#include "linux/places/Place.h"
#include "linux/wine/Umu.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// The object at object[key], or an empty one.
nlohmann::json Object(const nlohmann::json& object, const std::string& key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : nlohmann::json::object();
}

// A prefix as Heroic fixes it: its first ~ is the home.
std::string Tilde(std::string path, const Home& home) {
    if (const size_t at = path.find('~'); at != std::string::npos) path.replace(at, 1, home.dir);
    return path;
}

// The Wine that a wineVersion names, for the Heroic prefix winePrefix, with umu-run found in
// umuPlaces; prefix becomes the Wine prefix itself.
WineChoice Choose(const nlohmann::json& version, const std::string& winePrefix, std::string& prefix,
                  bool umu, const std::vector<std::string>& umuPlaces, const Home& home) {
    WineChoice wine;
    // Older Heroic wrote bin quoted ('/usr/bin/wine'); its launcher drops the quotes.
    std::string bin = Text(version, "bin");
    std::erase(bin, '\'');
    bin = home.Expand(bin);
    wine.name = Text(version, "name");
    if (Text(version, "type") == "proton") {
        wine.program = fs::path(bin).parent_path().string();
        wine.compatData = winePrefix;
        prefix = winePrefix + "/pfx";
        if (umu) {
            wine.kind = WineChoice::Kind::Umu;
            wine.protonPath = wine.program;
            // Heroic's id for a game umu's database does not name.
            wine.gameId = "umu-0";
            wine.umuPlaces = umuPlaces;
        } else {
            wine.kind = WineChoice::Kind::Proton;
        }
    } else if (!bin.empty()) {
        wine.kind = WineChoice::Kind::Wine;
        wine.program = bin;
    }
    return wine;
}

void FindSettings(const std::string& config, const std::string& label, const Home& home,
                  Sink& sink) {
    const std::string folder = config + "/GamesConfig";
    sink.Look(folder + "/*.json");
    const std::vector<std::string> files = Entries(folder, sink, false, ".json");
    if (files.empty()) return;

    // The defaults of config.json; without a Wine there, Heroic's own: the wine on PATH.
    nlohmann::json defaults = nlohmann::json::object();
    if (const auto global = LoadJson(config + "/config.json", inputfile::limit::HeroicGame, sink);
        global && global->is_object())
        defaults = Object(*global, "defaultSettings");
    std::string sharedPrefix = Tilde(Text(defaults, "winePrefix"), home);
    if (sharedPrefix.empty()) sharedPrefix = home.dir + "/Games/Heroic/Prefixes/shared";
    const nlohmann::json defaultWine = Object(defaults, "wineVersion");
    const std::vector<std::string> umuPlaces = {"", config + "/tools/runtimes/umu/umu_run.py"};
    const bool umuFound = !wine::FindUmuRun(umuPlaces, home.Env("PATH")).empty();

    for (const std::string& file : files) {
        const std::optional<nlohmann::json> settings =
            LoadJson(file, inputfile::limit::HeroicGame, sink);
        if (!settings || !settings->is_object()) continue;
        const std::string app = fs::path(file).stem().string();
        const nlohmann::json game = Object(*settings, app);
        const auto own = game.find("winePrefix");
        const std::string winePrefix = own != game.end() && own->is_string()
                                           ? Tilde(own->get<std::string>(), home)
                                           : sharedPrefix;
        if (winePrefix.empty()) continue;
        std::string prefix = winePrefix;
        WineChoice wine;
        const auto disable = game.find("disableUMU");
        const bool umu = umuFound && !(disable != game.end() && *disable == true);
        if (game.contains("wineVersion") || !defaultWine.empty()) {
            wine = Choose(game.contains("wineVersion") ? Object(game, "wineVersion") : defaultWine,
                          winePrefix, prefix, umu, umuPlaces, home);
        } else {
            wine.kind = WineChoice::Kind::System;
            wine.name = "Wine Default";
        }
        sink.Add(prefix, label + " game " + app, Sink::LaunchersRecord, wine);
    }
}

void FindHeroic(const Home& home, Sink& sink) {
    FindSettings(home.ConfigHome() + "/heroic", "Heroic", home, sink);
    FindSettings(home.dir + "/.var/app/com.heroicgameslauncher.hgl/config/heroic",
                 "Heroic (Flatpak)", home, sink);
    const std::string defaults = home.dir + "/Games/Heroic/Prefixes/default";
    sink.Look(defaults + "/*");
    for (const std::string& dir : Entries(defaults, sink, true)) {
        // A Proton prefix of Heroic's holds the Wine prefix in pfx.
        const std::string pfx = dir + "/pfx";
        sink.Add(Exists(pfx + "/system.reg") ? pfx : dir,
                 "Heroic (" + fs::path(dir).filename().string() + ")", Sink::LaunchersFolder);
    }
}

const RegisterPlace place("Heroic", FindHeroic);

} // namespace
