// umu-launcher makes a prefix per game in ~/Games/umu/<GAMEID>; its pfx is a link back to the
// folder itself (for Proton's layout), so the folder is the prefix. umu-run gives Proton the
// folder as its compatibility folder, so the Proton that last set the prefix up is recorded in
// the folder's own config_info: the prefix is started through umu-run again, with that Proton
// while it is installed; else with the newest release of its kind (GE-Proton, or umu's own
// UMU-Proton), which umu-run fetches as it would for the player.

#include "linux/places/Files.h"
#include "linux/places/Place.h"
#include "linux/wine/Proton.h"
#include "linux/wine/Umu.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void FindUmu(const Home& home, Sink& sink) {
    const std::string dir = home.Expand("~/Games/umu");
    sink.Look(dir + "/*");
    const std::vector<std::string> folders = wine::UmuProtonFolders(home.DataHome());
    for (const std::string& prefix : Entries(dir, sink, true)) {
        WineChoice wine;
        wine.kind = WineChoice::Kind::Umu;
        wine.gameId = fs::path(prefix).filename().string();
        wine.umuPlaces = {""};
        std::string configInfo, proton;
        if (ReadFile(prefix + "/config_info", inputfile::limit::Small, configInfo, sink))
            proton = wine::ConfigInfoProton(configInfo);
        // Where the prefix's own programs can write: never the prefix's Proton.
        if (wine::InsideFolder(proton, prefix)) {
            sink.Warn(prefix + "/config_info names a Proton inside the prefix itself (" + proton +
                      "), which is not taken as its Proton");
            proton.clear();
        }
        const std::string name = fs::path(proton).filename().string();
        std::error_code ec;
        if (!proton.empty() && fs::is_regular_file(proton + "/proton", ec)) {
            wine.protonPath = wine.program = proton;
            wine.name = name;
        } else {
            const bool ge = name.rfind("GE-Proton", 0) == 0;
            wine.protonPath = ge ? "GE-Proton" : "";
            wine.name = ge ? "GE-Proton" : "UMU-Proton";
            wine.program = wine::NewestProton(folders, wine.name);
            if (!proton.empty())
                wine.note = "set up by " + name + ", which is not installed any more;";
        }
        sink.Add(prefix, "umu-launcher " + wine.gameId, Sink::LaunchersFolder, wine);
    }
}

const RegisterPlace place("umu-launcher", FindUmu);

} // namespace
