// Lutris: each installed game has a YAML file in its games folder: game: exe:, maybe prefix: and
// arch:, and wine: version: (a game that names no version has no wine: key at all). The prefix
// and the Wine are found as current Lutris' wine runner finds them (read from Lutris 0.5.20's
// lutris/runners/wine.py, prefix_path and get_executable; lutris/util/wine/prefix.py, find_prefix;
// lutris/util/wine/proton.py, get_umu_path and update_proton_env):
// - the prefix: game: prefix:, else the first folder that, walking up from the exe's folder, is
//   a prefix (drive_c and user.reg) or holds one as prefix/ or pfx/; a relative exe is relative
//   to the game's folder, which Lutris keeps in its database (pga.db, games.directory, the row
//   whose configpath is the game file's name);
// - the Wine: the game's version, else runners/wine.yml's, else "ge-proton"; Lutris reads no
//   version from system.yml. A version that is not installed falls back to ge-proton as well.
//   ge-proton is the newest GE-Proton through umu-launcher's umu-run (PROTONPATH=GE-Proton); a
//   Proton (a folder with a proton script in runners/wine or a Steam library) runs through
//   umu-run too, with PROTONPATH set to its folder; both with WINEPREFIX and GAMEID: the
//   game's UMU_ID, else for a game of a store (pga.db's service and service_id) the umu_id that
//   Lutris' runtime/umu-games/umu-games.json gives it, else umu-default; and STORE, that store
//   ("none" without one). PROTONPATH, GAMEID and STORE that the game's or system.yml's system:
//   env: set are kept, as Lutris keeps them (lutris/game.py, configure_game).
// Up to Lutris 0.5.19 a game without a version took Lutris' site default if installed, else the
// first Wine installed; that rule is gone. Runners live in runners/wine/<version>/bin/wine
// (lutris.conf's runner_dir can move runners/). Lutris installed as a Flatpak keeps the same
// layout below its own data and config folders.

#include "linux/files/Programs.h"
#include "linux/places/Files.h"
#include "linux/places/Json.h"
#include "linux/places/Place.h"
#include "linux/places/Yaml.h"
#include "linux/wine/Proton.h"
#include "linux/wine/Umu.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Install {
    std::vector<std::string> configs; // folders holding games/, runners/wine.yml, lutris.conf
    std::string data;                 // the folder holding runners/ and runtime/
    std::string label;                // "Lutris" or "Lutris (Flatpak)"
};

// What one Lutris installation resolves a game's version with.
struct Runners {
    std::string wine;                     // runners/wine
    std::string defaultVersion;           // runners/wine.yml's wine: version:
    std::string defaultCustom;            // runners/wine.yml's wine: custom_wine_path:
    std::vector<std::string> protonHomes; // folders where Lutris finds Protons by name
    std::vector<std::string> umuPlaces;   // where it looks for umu-run
    std::string newestGeProton;           // what umu-run would run for GE-Proton offline
    std::string systemWine;               // "wine" on $PATH
};

// Lutris' own Wine names for Wines outside it (lutris/util/wine/wine.py, WINE_PATHS).
const std::map<std::string, std::string> SystemWines = {
    {"winehq-devel", "/opt/wine-devel/bin/wine"},
    {"winehq-staging", "/opt/wine-staging/bin/wine"},
    {"wine-development", "/usr/lib/wine-development/wine"},
};

// The [lutris] section of lutris.conf (an INI file Python's configparser writes: "key = value").
std::map<std::string, std::string> Settings(const Install& install, Sink& sink) {
    std::map<std::string, std::string> settings;
    for (const std::string& config : install.configs) {
        std::string text;
        if (!ReadFile(config + "/lutris.conf", inputfile::limit::Settings, text, sink)) continue;
        std::istringstream in(text);
        bool inLutris = false;
        for (std::string line; std::getline(in, line);) {
            const auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(" \t\r"));
                s.erase(s.find_last_not_of(" \t\r") + 1);
                return s;
            };
            line = trim(line);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            if (line[0] == '[') {
                inLutris = line == "[lutris]";
                continue;
            }
            const size_t at = line.find_first_of("=:");
            if (inLutris && at != std::string::npos)
                settings.emplace(trim(line.substr(0, at)), trim(line.substr(at + 1)));
        }
        break; // the first that exists is Lutris' own
    }
    return settings;
}

// Where Lutris looks for umu-run, in its order (lutris/util/wine/proton.py, get_umu_path): the
// folder of its umu_path setting, $PATH (""), then the umu folders below /usr/local/share,
// /usr/share, /opt and its own runtime folder; in each folder umu-run, else umu_run.py.
std::vector<std::string> LutrisUmuPlaces(const std::string& setting, const std::string& runtime) {
    std::vector<std::string> places;
    const auto in = [&places](const std::string& folder) {
        for (const char* entry : {"/umu-run", "/umu_run.py"})
            places.push_back(folder + entry);
    };
    if (!setting.empty()) in(setting);
    places.push_back("");
    for (const char* share : {"/usr/local/share", "/usr/share", "/opt"})
        in(std::string(share) + "/umu");
    in(runtime + "/umu");
    return places;
}

Runners ReadRunners(const Install& install, const Home& home, Sink& sink) {
    const std::map<std::string, std::string> settings = Settings(install, sink);
    Runners runners;
    const auto setting = [&](const char* key) {
        const auto it = settings.find(key);
        return it == settings.end() ? std::string() : home.Expand(it->second);
    };
    const std::string runnerDir = setting("runner_dir");
    runners.wine = (runnerDir.empty() ? install.data + "/runners" : runnerDir) + "/wine";
    for (const std::string& config : install.configs)
        if (const auto yaml = LoadYaml(config + "/runners/wine.yml", sink)) {
            runners.defaultVersion = YamlText(*yaml, "wine", "version");
            runners.defaultCustom = YamlText(*yaml, "wine", "custom_wine_path");
            break;
        }
    runners.protonHomes = {runners.wine, home.DataHome() + "/Steam/steamapps/common",
                           home.dir + "/.steam/steam/steamapps/common"};
    runners.umuPlaces = LutrisUmuPlaces(setting("umu_path"), install.data + "/runtime");
    runners.newestGeProton =
        wine::NewestProton(wine::UmuProtonFolders(home.DataHome()), "GE-Proton");
    runners.systemWine = FindInPath("wine", home.Env("PATH"));
    return runners;
}

WineChoice ThroughUmu(const Runners& runners, const std::string& protonPath,
                      const std::string& program, const std::string& name) {
    WineChoice wine;
    wine.kind = WineChoice::Kind::Umu;
    wine.protonPath = protonPath;
    wine.program = program;
    wine.name = name;
    wine.umuPlaces = runners.umuPlaces;
    return wine;
}

WineChoice Program(WineChoice::Kind kind, const std::string& program, const std::string& name) {
    WineChoice wine;
    wine.kind = kind;
    wine.program = program;
    wine.name = name;
    return wine;
}

// The wine program a Wine version names, installed or not: a runner's, a system Wine's, or the
// custom path.
std::string WineProgram(const Runners& runners, const std::string& version,
                        const std::string& custom) {
    if (const auto known = SystemWines.find(version); known != SystemWines.end())
        return known->second;
    return version == "custom" ? custom : runners.wine + "/" + version + "/bin/wine";
}

// The Wine a version names when it is installed; Unnamed when it is not.
WineChoice Installed(const Runners& runners, const std::string& version,
                     const std::string& custom) {
    if (version == "ge-proton")
        return ThroughUmu(runners, "GE-Proton", runners.newestGeProton, "GE-Proton");
    std::error_code ec;
    for (const std::string& home : runners.protonHomes)
        if (fs::is_regular_file(home + "/" + version + "/proton", ec))
            return ThroughUmu(runners, home + "/" + version, home + "/" + version, version);
    if (version == "system")
        return runners.systemWine.empty()
                   ? WineChoice()
                   : Program(WineChoice::Kind::System, runners.systemWine, "system");
    const std::string program = WineProgram(runners, version, custom);
    return !program.empty() && Exists(program) ? Program(WineChoice::Kind::Wine, program, version)
                                               : WineChoice();
}

// The variables a YAML file's system: env: sets.
std::map<std::string, std::string> SystemEnv(const YAML::Node& file) {
    std::map<std::string, std::string> env;
    try {
        if (!file.IsMap()) return env;
        const YAML::Node system = file["system"];
        if (!system.IsMap()) return env;
        const YAML::Node vars = system["env"];
        if (!vars.IsMap()) return env;
        for (const auto& var : vars)
            if (var.first.IsScalar() && var.second.IsScalar())
                env[var.first.Scalar()] = var.second.Scalar();
    } catch (const YAML::Exception&) {
    }
    return env;
}

// What a game file says, taken from its YAML tree at once: a damaged file's tree can be large,
// and one is held at a time.
struct GameFile {
    std::string prefix, exe;                // game: prefix:, game: exe:
    std::string version, custom;            // wine: version:, wine: custom_wine_path:
    std::map<std::string, std::string> env; // system: env:
};

std::optional<GameFile> ReadGameFile(const std::string& file, const Home& home, Sink& sink) {
    const std::optional<YAML::Node> game = LoadYaml(file, sink);
    if (!game) return std::nullopt;
    return GameFile{home.Expand(YamlText(*game, "game", "prefix")),
                    home.Expand(YamlText(*game, "game", "exe")), YamlText(*game, "wine", "version"),
                    YamlText(*game, "wine", "custom_wine_path"), SystemEnv(*game)};
}

WineChoice Resolve(const Runners& runners, const GameFile& game) {
    std::string version = game.version;
    if (version.empty()) version = runners.defaultVersion;
    if (version.empty()) version = "ge-proton";
    std::string custom = game.custom;
    if (custom.empty()) custom = runners.defaultCustom;
    WineChoice wine = Installed(runners, version, custom);
    if (wine.kind != WineChoice::Kind::Unnamed) return wine;
    wine = Installed(runners, "ge-proton", "");
    wine.note = "names " + version + ", not installed; Lutris would use";
    wine.named = version == "system" ? version : WineProgram(runners, version, custom);
    return wine;
}

// A game's row in Lutris' database: its folder, and the store it came from with its id there.
struct GameRow {
    std::string directory, service, appId;
};

// Reading Lutris' database may take this many of SQLite's steps, counted in thousands: some
// eight a row, so that 10,000 games take 80,000 and the budget holds over a million rows
// (half a second). A damaged database (a table of millions of rows) is given up, not waited for.
constexpr int StepsPerCheck = 1000;
constexpr int StepBudget = 10'000;
// A value longer than a path can be is not Lutris'.
constexpr int LongestValue = 4096;

// The rows of Lutris' database (pga.db) for the game files named (each file's name without
// .yml); read-only and without locking (immutable), so that neither the database nor its folder
// is written. Only a table named games is read, within the step budget; otherwise a warning,
// and no row is known.
std::map<std::string, GameRow> ReadGames(const std::string& db, const std::set<std::string>& names,
                                         const Home& home, Sink& sink) {
    std::map<std::string, GameRow> games;
    const auto warn = [&](const std::string& why) {
        sink.Warn("cannot read " + db + ": " + why +
                  "; the folders and stores of its games are not known");
    };
    // SQLite opens by name, and would block on a FIFO: the file is opened here first, and SQLite
    // given that very file (/proc/self/fd/N), so that nothing put in its place meanwhile counts.
    std::string why;
    int fd = -1;
    uint64_t size = 0;
    if (const inputfile::Status status = inputfile::Open(db, fd, size, why);
        status != inputfile::Status::Read) {
        if (status == inputfile::Status::Refused) warn(why);
        return games;
    }
    if (size > inputfile::limit::LutrisDb) {
        close(fd);
        warn(inputfile::TooLarge(size, inputfile::limit::LutrisDb));
        return games;
    }
    const std::string uri = "file:/proc/self/fd/" + std::to_string(fd) + "?immutable=1";
    sqlite3* handle = nullptr;
    sqlite3_stmt* rows = nullptr;
    int left = StepBudget;
    int rc = sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        // No text longer than 64 KB (a generated column could make one of any length).
        sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, 1 << 16);
        sqlite3_progress_handler(
            handle, StepsPerCheck,
            [](void* budget) -> int { return --*static_cast<int*>(budget) < 0; }, &left);
        // games must be a plain table: a view (or a virtual table) runs whatever it says.
        rc = sqlite3_prepare_v2(handle,
                                "SELECT type, sql FROM sqlite_master WHERE name = 'games' "
                                "COLLATE NOCASE",
                                -1, &rows, nullptr);
    }
    std::string kind; // what games is: "table" for a plain one, "" when there is none
    while (rc == SQLITE_OK && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
        const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
        const std::string is = type ? type : "";
        if (kind == "table") continue;
        kind = is != "table"                                           ? is
               : sql && sqlite3_strnicmp(sql, "CREATE TABLE", 12) == 0 ? "table"
                                                                       : "virtual table";
    }
    sqlite3_finalize(rows);
    rows = nullptr;
    if (rc == SQLITE_DONE && !kind.empty() && kind != "table") {
        warn("its games is a " + kind + ", not a table");
        rc = SQLITE_MISUSE; // said
    }
    if (rc == SQLITE_DONE)
        rc = sqlite3_prepare_v2(handle,
                                "SELECT configpath, directory, service, service_id FROM games "
                                "WHERE configpath != ''",
                                -1, &rows, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
        rc = SQLITE_OK;
        const auto text = [rows](int column) {
            const unsigned char* value = sqlite3_column_text(rows, column);
            return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
        };
        if (!names.count(text(0))) continue;
        if (sqlite3_column_bytes(rows, 1) > LongestValue ||
            sqlite3_column_bytes(rows, 2) > LongestValue ||
            sqlite3_column_bytes(rows, 3) > LongestValue)
            continue;
        const std::string directory = text(1);
        games.emplace(text(0),
                      GameRow{directory.empty() ? "" : home.Expand(directory), text(2), text(3)});
    }
    if (rc == SQLITE_INTERRUPT)
        warn("reading it takes more than " + std::to_string(StepBudget / 1000) +
             " million steps, given up");
    else if (rc != SQLITE_DONE && rc != SQLITE_MISUSE)
        warn(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
    sqlite3_finalize(rows);
    sqlite3_close(handle);
    close(fd);
    if (rc != SQLITE_DONE) games.clear();
    return games;
}

// A game's id for umu-run in the list Lutris keeps in its runtime folder
// (lutris/util/wine/proton.py, get_game_id).
struct UmuGame {
    std::string store, appId, umuId;
};

// A store and a game's id there ("gog", "1207658930"), in umu-games.json's names.
using StoreId = std::pair<std::string, std::string>;

// The list read as it is parsed, keeping only the entries (objects in the list) of the games
// wanted, with their store, appid and umu_id as Lutris compares them with the database's text: a
// string as it is, a number as written, null or nothing as "". A nested value equals nothing:
// that entry is left out. Linear in the list, and holding no more than the games wanted,
// whatever the list holds.
class UmuGamesReader : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit UmuGamesReader(std::set<StoreId> wanted) : m_wanted(std::move(wanted)) {}

    std::vector<UmuGame> games;
    bool list = false; // the document is a list

    bool null() override { return Value(""); }
    bool boolean(bool value) override { return Value(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return Value(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Value(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& written) override { return Value(written); }
    bool string(string_t& value) override { return Value(value); }
    bool binary(binary_t&) override { return Value(""); }
    bool start_object(std::size_t) override { return Open(true); }
    bool end_object() override {
        // The first entry of each game wanted: the one Lutris finds.
        if (--m_depth == 1 && m_entry && m_fields[0] &&
            m_wanted.erase({*m_fields[0], m_fields[1].value_or("")}))
            games.push_back({*m_fields[0], m_fields[1].value_or(""), m_fields[2].value_or("")});
        return true;
    }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_array() override {
        --m_depth;
        return true;
    }
    bool key(string_t& name) override {
        if (m_depth != 2) return true; // a key of a nested value
        m_field = -1;
        for (int i = 0; i < 3; ++i)
            if (name == Keys[i]) m_field = i;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    static constexpr const char* Keys[] = {"store", "appid", "umu_id"};

    bool Open(bool object) {
        if (m_depth == 0) list = !object;
        if (m_depth == 1) {
            m_entry = object;
            m_fields[0] = m_fields[1] = m_fields[2] = std::nullopt;
        } else if (m_depth == 2 && m_field >= 0) {
            m_entry = false; // a nested value: the entry matches nothing
        }
        ++m_depth;
        return true;
    }
    bool Value(const std::string& value) {
        if (m_depth == 2 && m_field >= 0) m_fields[m_field] = value;
        return true;
    }

    std::set<StoreId> m_wanted; // those not found yet
    int m_depth = 0;
    bool m_entry = false;
    int m_field = -1;
    std::optional<std::string> m_fields[3];
};

// The entries of the list for the games of stores among rows.
std::vector<UmuGame> ReadUmuGames(const std::string& list,
                                  const std::map<std::string, GameRow>& rows, Sink& sink) {
    std::set<StoreId> wanted;
    for (const auto& [name, row] : rows)
        if (!row.service.empty()) {
            wanted.insert({row.service, row.appId});
            if (row.service == "humblebundle") wanted.insert({"humble", row.appId});
        }
    std::string text;
    if (wanted.empty() || !ReadJson(list, inputfile::limit::UmuGames, text, sink)) return {};
    UmuGamesReader reader(std::move(wanted));
    if (!nlohmann::json::sax_parse(text, &reader)) {
        Unreadable(list, "not valid JSON", sink);
        return {};
    }
    if (!reader.list) Unreadable(list, "not a JSON list", sink);
    return std::move(reader.games);
}

// umu's id for a game of a store; "" when the list has none for it.
std::string UmuId(const std::vector<UmuGame>& list, const GameRow& game) {
    for (const UmuGame& entry : list)
        if ((entry.store == game.service ||
             (entry.store == "humble" && game.service == "humblebundle")) &&
            entry.appId == game.appId)
            return entry.umuId;
    return "";
}

bool IsLutrisPrefix(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir / "drive_c", ec) && fs::exists(dir / "user.reg", ec);
}

// The prefix Lutris finds for a game that names none: walking up from the exe's folder.
std::string PrefixOfExe(const std::string& exe) {
    for (fs::path dir = fs::path(exe).parent_path();; dir = dir.parent_path()) {
        if (IsLutrisPrefix(dir)) return dir.string();
        for (const char* inside : {"prefix", "pfx"})
            if (IsLutrisPrefix(dir / inside)) return (dir / inside).string();
        if (dir == dir.root_path() || dir.empty()) return "";
    }
}

void FindIn(const Install& install, const Home& home, Sink& sink) {
    std::vector<std::string> files;
    std::set<std::string> names; // each game file's name without .yml, as pga.db names it
    for (const std::string& config : install.configs) {
        const std::string games = config + "/games";
        sink.Look(games + "/*.yml");
        for (std::string& file : Entries(games, sink, false, ".yml")) {
            names.insert(fs::path(file).stem().string());
            files.push_back(std::move(file));
        }
    }
    std::optional<Runners> runners;
    std::optional<std::map<std::string, GameRow>> rows;
    std::optional<std::map<std::string, std::string>> systemEnv;
    std::optional<std::vector<UmuGame>> umuGames;
    const auto row = [&](const std::string& name) {
        if (!rows) rows = ReadGames(install.data + "/pga.db", names, home, sink);
        const auto it = rows->find(name);
        return it == rows->end() ? GameRow() : it->second;
    };
    for (const std::string& file : files) {
        std::optional<GameFile> read = ReadGameFile(file, home, sink);
        if (!read) continue;
        GameFile& game = *read;
        const std::string name = fs::path(file).stem().string();
        std::string& prefix = game.prefix;
        std::string exe = game.exe;
        if (prefix.empty() && !exe.empty() && exe[0] != '/') {
            const std::string folder = row(name).directory;
            exe = folder.empty() ? "" : folder + "/" + exe;
        }
        if (prefix.empty() && !exe.empty() && exe[0] == '/') prefix = PrefixOfExe(exe);
        if (prefix.empty()) continue;
        if (!runners) runners = ReadRunners(install, home, sink);
        WineChoice wine = Resolve(*runners, game);
        if (wine.kind == WineChoice::Kind::Umu) {
            if (!systemEnv) {
                systemEnv.emplace();
                for (const std::string& config : install.configs)
                    if (const auto yaml = LoadYaml(config + "/system.yml", sink)) {
                        systemEnv = SystemEnv(*yaml);
                        break;
                    }
            }
            std::map<std::string, std::string> env = game.env;
            env.insert(systemEnv->begin(), systemEnv->end()); // the game's own first
            const auto set = [&env](const char* var) {
                const auto it = env.find(var);
                return it == env.end() ? std::string() : it->second;
            };
            if (const std::string path = set("PROTONPATH"); !path.empty()) {
                // A name is a folder of Steam's compatibilitytools.d, for umu-run.
                wine.protonPath = path;
                wine.name = fs::path(path).filename().string();
                wine.program = path.find('/') != std::string::npos ? path
                               : wine::FetchesProton(path)
                                   ? wine.program
                                   : wine::UmuProtonFolders(home.DataHome()).back() + "/" + path;
            }
            wine.gameId = set("GAMEID");
            if (wine.gameId.empty()) wine.gameId = set("UMU_ID");
            const GameRow stored = row(name);
            if (wine.gameId.empty() && !stored.service.empty()) {
                if (!umuGames)
                    umuGames = ReadUmuGames(install.data + "/runtime/umu-games/umu-games.json",
                                            *rows, sink);
                wine.gameId = UmuId(*umuGames, stored);
            }
            if (wine.gameId.empty()) wine.gameId = "umu-default";
            // Lutris' name for the store (lutris/game.py, get_store_name).
            wine.store = set("STORE");
            if (wine.store.empty())
                wine.store = stored.service.empty()             ? "none"
                             : stored.service == "humblebundle" ? "humble"
                                                                : stored.service;
        }
        sink.Add(prefix, install.label + " game " + name, Sink::LaunchersRecord, wine);
    }
}

void FindLutris(const Home& home, Sink& sink) {
    const std::string flatpak = home.dir + "/.var/app/net.lutris.Lutris";
    FindIn({{home.ConfigHome() + "/lutris", home.DataHome() + "/lutris"},
            home.DataHome() + "/lutris",
            "Lutris"},
           home, sink);
    FindIn({{flatpak + "/config/lutris", flatpak + "/data/lutris"},
            flatpak + "/data/lutris",
            "Lutris (Flatpak)"},
           home, sink);
}

const RegisterPlace place("Lutris", FindLutris);

} // namespace
