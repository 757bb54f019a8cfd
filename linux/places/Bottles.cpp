// Bottles, as its manager reads its bottles and its WineCommand picks the program it runs
// (bottles/backend/managers/manager.py check_bottles and check_runners, backend/wine/winecommand.py
// _get_runner_info, utils/manager.py get_runner_path, utils/steam.py, managers/steam.py and
// runtime.py):
// - each bottle is a folder in bottles/ (below its data folder, or the custom_bottles_path of
//   its data.yml) with a bottle.yml naming its Name, Arch and Runner. A bottle made with a path
//   of its own keeps its bottle.yml in that folder (Custom_Path: true, Path: the folder) and
//   leaves only placeholder.yml (Path: the folder) in bottles/.
// - a Runner named sys-* is the system's wine; one starting with / is that folder; any other is
//   runners/<Runner>, else (since Bottles 66.0) a Proton of that folder name in one of Steam's
//   compatibilitytools.d folders.
// - a runner folder whose toolmanifest.vdf names proton is a Proton: Bottles runs its own Wine,
//   dist/bin/wine or files/bin/wine, not its proton script. Any other runs bin/wine. A win64
//   bottle runs wine64 beside that wine where there is one.
// - a bottle with Parameters: use_steam_runtime runs it inside a Steam runtime of Steam's folder:
//   the one the Proton requires where that is installed, else scout's.
// Bottles as a Flatpak keeps the same layout below ~/.var/app/com.usebottles.bottles/data/bottles.

#include "linux/files/Vdf.h"
#include "linux/places/Files.h"
#include "linux/places/Place.h"
#include "linux/places/Yaml.h"

#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace {

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Whether dir is a Proton as Bottles tells one: a toolmanifest.vdf whose manifest's
// compatmanager_layer_name or commandline names proton. Also the Steam runtime it requires
// ("steamrt4", "sniper", "soldier", else "scout"), in runtime.
bool IsProton(const std::string& dir, Sink& sink, std::string* runtime = nullptr) {
    const std::string file = dir + "/toolmanifest.vdf";
    std::string text;
    if (!ReadFile(file, inputfile::limit::Small, text, sink)) return false;
    std::string overLimit;
    const vdf::Node root = vdf::ParseText(text, &overLimit);
    if (!overLimit.empty()) {
        Unreadable(file, overLimit, sink);
        return false;
    }
    const vdf::Node* manifest = root.Find("manifest");
    if (!manifest) return false;
    if (runtime) {
        const std::string tool = manifest->Get("require_tool_appid");
        *runtime = tool.find("4183110") != std::string::npos   ? "steamrt4"
                   : tool.find("1628350") != std::string::npos ? "sniper"
                   : tool.find("1391110") != std::string::npos ? "soldier"
                                                               : "scout";
    }
    return manifest->Get("compatmanager_layer_name").find("proton") != std::string::npos ||
           manifest->Get("commandline").find("proton") != std::string::npos;
}

// The folders Bottles takes for Steam's (SteamManager's), in its order.
std::vector<std::string> SteamFolders(const Home& home) {
    return {home.dir + "/.var/app/com.valvesoftware.Steam/data/Steam",
            home.dir + "/.local/share/Steam",
            home.dir + "/.steam/debian-installation",
            home.dir + "/.steam/root",
            home.dir + "/.steam/steam",
            home.dir + "/.steam"};
}

// What one Bottles (native or Flatpak) runs its bottles with.
class Runners {
public:
    Runners(const std::string& data, bool flatpak, const Home& home, Sink& sink)
        : m_runners(data + "/runners"), m_flatpak(flatpak), m_home(home), m_sink(sink) {}

    // The Wine a bottle's Runner names, for a bottle of arch, inside a Steam runtime when the
    // bottle asks for one.
    WineChoice Choose(const std::string& runner, const std::string& arch, bool steamRuntime) {
        WineChoice wine;
        if (runner.empty()) return wine;
        wine.name = runner;
        if (runner.rfind("sys-", 0) == 0) {
            wine.kind = WineChoice::Kind::System;
            wine.wine64 = arch == "win64";
            return wine;
        }
        std::string folder = m_runners + "/" + runner;
        if (runner[0] == '/') {
            folder = runner;
        } else if (!IsFolder(folder)) {
            const auto tools = CompatibilityTools();
            if (const auto it = tools.find(runner); it != tools.end()) folder = it->second;
        }
        std::string runtime;
        std::string program = folder + "/bin/wine";
        if (IsProton(folder, m_sink, &runtime)) {
            const char* dist = IsFolder(folder + "/dist")    ? "/dist"
                               : IsFolder(folder + "/files") ? "/files"
                                                             : "";
            program = folder + dist + "/bin/wine";
        }
        std::error_code ec;
        if (arch == "win64" && fs::exists(program + "64", ec)) program += "64";
        wine.kind = WineChoice::Kind::Wine;
        wine.program = program;
        if (steamRuntime) wine.runtime = SteamRuntime(runtime);
        return wine;
    }

private:
    // The Protons in Steam's compatibilitytools.d folders by folder name, the first of a name
    // winning (SteamManager.list_compatibility_tools). The system's folder is the host's only
    // for Bottles on the host: its Flatpak sees its runtime's /usr.
    const std::map<std::string, std::string>& CompatibilityTools() {
        if (m_tools) return *m_tools;
        m_tools.emplace();
        std::vector<std::string> folders;
        for (const std::string& steam : SteamFolders(m_home))
            folders.push_back(steam + "/compatibilitytools.d");
        if (!m_flatpak) folders.push_back("/usr/share/steam/compatibilitytools.d");
        for (const std::string& folder : folders)
            for (const std::string& tool : Entries(folder, m_sink, true))
                if (IsProton(tool, m_sink))
                    m_tools->emplace(fs::path(tool).filename().string(), tool);
        return *m_tools;
    }

    // The entry point of the Steam runtime Bottles runs a runner in (WineCommand.get_cmd): the
    // one its Proton requires where installed, else scout's; "" when none is. The runtimes are
    // those of the Steam folder with the most of steamapps/ and userdata/, the first on a tie.
    std::string SteamRuntime(const std::string& wanted) {
        std::string steam;
        int best = -1;
        for (const std::string& folder : SteamFolders(m_home)) {
            if (!IsFolder(folder)) continue;
            const int score = IsFolder(folder + "/steamapps") + IsFolder(folder + "/userdata");
            if (score > best) best = score, steam = folder;
        }
        if (steam.empty()) return "";
        const std::map<std::string, std::string> entries = {
            {"steamrt4", "/steamapps/common/SteamLinuxRuntime_4/_v2-entry-point"},
            {"sniper", "/steamapps/common/SteamLinuxRuntime_sniper/_v2-entry-point"},
            {"soldier", "/steamapps/common/SteamLinuxRuntime_soldier/_v2-entry-point"},
            {"scout", "/ubuntu12_32/steam-runtime/run.sh"}};
        std::error_code ec;
        for (const std::string& name : {wanted, std::string("scout")})
            if (const auto it = entries.find(name);
                it != entries.end() && fs::exists(steam + it->second, ec))
                return steam + it->second;
        return "";
    }

    std::string m_runners;
    bool m_flatpak;
    const Home& m_home;
    Sink& m_sink;
    std::optional<std::map<std::string, std::string>> m_tools;
};

bool True(const std::string& text) {
    return text == "true" || text == "True" || text == "TRUE";
}

void FindIn(const std::string& data, bool flatpak, const Home& home, Sink& sink) {
    const std::string label = flatpak ? "Bottles (Flatpak)" : "Bottles";
    Runners runners(data, flatpak, home, sink);
    std::vector<std::string> folders = {data + "/bottles"};
    if (const auto settings = LoadYaml(data + "/data.yml", sink)) {
        const std::string custom = YamlText(*settings, "custom_bottles_path");
        if (!custom.empty()) folders.push_back(home.Expand(custom));
    }
    for (const std::string& folder : folders) {
        sink.Look(folder + "/*");
        for (const std::string& bottle : Entries(folder, sink, true)) {
            std::string dir = bottle;
            std::string name = fs::path(bottle).filename().string();
            // A bottle kept elsewhere: Bottles reads it there, and skips it when its
            // placeholder names no folder.
            if (Exists(bottle + "/placeholder.yml")) {
                const auto placeholder = LoadYaml(bottle + "/placeholder.yml", sink);
                const std::string path = placeholder ? YamlText(*placeholder, "Path") : "";
                if (path.empty()) continue;
                dir = home.Expand(path);
            }
            std::string prefix = dir;
            WineChoice wine;
            if (const auto record = LoadYaml(dir + "/bottle.yml", sink);
                record && record->IsMap()) {
                if (YamlText(*record, "Name") != "") name = YamlText(*record, "Name");
                const std::string path = YamlText(*record, "Path");
                if (True(YamlText(*record, "Custom_Path")) && !path.empty())
                    prefix = home.Expand(path);
                wine = runners.Choose(YamlText(*record, "Runner"), YamlText(*record, "Arch"),
                                      True(YamlText(*record, "Parameters", "use_steam_runtime")));
            }
            sink.Add(prefix, label + " bottle " + name, Sink::LaunchersRecord, wine);
        }
    }
}

void FindBottles(const Home& home, Sink& sink) {
    FindIn(home.DataHome() + "/bottles", false, home, sink);
    FindIn(home.dir + "/.var/app/com.usebottles.bottles/data/bottles", true, home, sink);
}

const RegisterPlace place("Bottles", FindBottles);

} // namespace
