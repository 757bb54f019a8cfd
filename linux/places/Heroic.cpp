// Heroic Games Launcher: each game's settings are a JSON file GamesConfig/<appName>.json,
// {"<appName>": {"winePrefix": ..., "wineVersion": {"bin": ..., "name": ..., "type": ...}}}.
// A Wine of type "proton" is run the way Steam runs Proton, with the Heroic prefix as its
// compatibility-data folder: the Wine prefix itself is then <winePrefix>/pfx. Prefixes that
// Heroic makes on its own are in ~/Games/Heroic/Prefixes/default/<Title>. Heroic as a Flatpak
// keeps its settings below ~/.var/app/com.heroicgameslauncher.hgl/config.

#include "linux/places/Files.h"
#include "linux/places/Json.h"
#include "linux/places/Place.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string Text(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

void FindSettings(const std::string& config, const std::string& label, const Home& home,
                  Sink& sink) {
    const std::string folder = config + "/GamesConfig";
    sink.Look(folder + "/*.json");
    for (const std::string& file : Entries(folder, sink, false, ".json")) {
        const std::optional<nlohmann::json> settings =
            LoadJson(file, inputfile::limit::HeroicGame, sink);
        if (!settings || !settings->is_object()) continue;
        for (const auto& [app, game] : settings->items()) {
            if (!game.is_object()) continue;
            std::string prefix = home.Expand(Text(game, "winePrefix"));
            if (prefix.empty()) continue;
            WineChoice wine;
            const auto version = game.find("wineVersion");
            if (version != game.end() && version->is_object()) {
                const std::string bin = home.Expand(Text(*version, "bin"));
                wine.name = Text(*version, "name");
                if (Text(*version, "type") == "proton") {
                    wine.kind = WineChoice::Kind::Proton;
                    wine.program = fs::path(bin).parent_path().string();
                    wine.compatData = prefix;
                    prefix += "/pfx";
                } else if (!bin.empty()) {
                    wine.kind = WineChoice::Kind::Wine;
                    wine.program = bin;
                }
            }
            sink.Add(prefix, label + " game " + app, Sink::LaunchersRecord, wine);
        }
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
