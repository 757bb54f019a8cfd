// Finding prefixes in homes laid out as each launcher lays them out, its files written in that
// launcher's own formats.

#include "linux/places/Prefixes.h"
#include "linux/wine/WineToUse.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Every entry below dir with its size and time, to see that nothing was written.
std::string Snapshot(const fs::path& dir) {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        lstat(it->path().c_str(), &st);
        out += it->path().string() + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

// Lutris' database as Lutris makes it (lutris/database/schema.py): the games table, with the
// columns read here among others, one row per (configpath, directory).
void MakeLutrisDb(const fs::path& file,
                  const std::vector<std::pair<std::string, std::string>>& games) {
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, slug TEXT, "
                      "runner TEXT, executable TEXT, directory TEXT, installed INTEGER, "
                      "configpath TEXT, service TEXT, service_id TEXT);";
    for (const auto& [config, directory] : games)
        sql += "INSERT INTO games (name, slug, runner, directory, installed, configpath) VALUES "
               "('Age of Empires II', 'age-of-empires-ii', 'wine', '" +
               directory + "', 1, '" + config + "');";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// What the list shows of a prefix: path relative to the home, origin, Wine, architecture.
struct Seen {
    std::string path, origin, wine, arch;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{" << s.path << " | " << s.origin << " | " << s.wine << " | " << s.arch << "}";
    }
};

// "~/x" for a path below home; a Wine as kind:program:name (program relative to home too).
std::string Relative(const fs::path& home, const std::string& path) {
    const std::string h = home.string() + "/";
    return path.rfind(h, 0) == 0 ? "~/" + path.substr(h.size()) : path;
}

// Through umu-run: umu:program:name:PROTONPATH:GAMEID[@STORE]:the first place of umu-run, then the
// note (as the list words it) after " | ". The system's wine64 as ":wine64", a Steam runtime as
// " in ENTRY-POINT".
std::string WineText(const fs::path& home, const WineChoice& wine) {
    static const char* const kinds[] = {"", "system", "wine", "proton", "umu"};
    if (wine.kind == WineChoice::Kind::Unnamed) return "";
    std::string text = std::string(kinds[static_cast<int>(wine.kind)]) + ":" +
                       Relative(home, wine.program) + ":" + wine.name;
    if (wine.wine64) text += ":wine64";
    if (!wine.compatData.empty()) text += ":" + Relative(home, wine.compatData);
    if (!wine.runtime.empty()) text += " in " + Relative(home, wine.runtime);
    if (wine.kind == WineChoice::Kind::Umu)
        text += ":" + Relative(home, wine.protonPath) + ":" + wine.gameId +
                (wine.store.empty() ? "" : "@" + wine.store) + ":" +
                (wine.umuPlaces.empty() ? "-" : Relative(home, wine.umuPlaces[0]));
    // The note as the list says it, with the Wine it leads to.
    if (!wine.note.empty()) text += " | " + Relative(home, wine::WineText(wine, {}));
    if (!wine.named.empty()) text += " | named " + Relative(home, wine.named);
    return text;
}

// A Proton as Lutris and umu-run find it: a folder holding the proton script.
void MakeProton(const fs::path& dir) {
    WriteFile(dir / "proton", "#!/usr/bin/env python3\nCURRENT_PREFIX_VERSION=\"9.0-100\"\n");
}

// A Proton as Steam installs one in compatibilitytools.d and Bottles in its runners: its
// toolmanifest.vdf naming proton and the runtime it requires, its Wine in files/ or dist/ (with
// wine64 beside it when wine64).
void MakeSteamProton(const fs::path& dir, const std::string& dist, bool wine64,
                     const std::string& tool = "1628350") {
    MakeProton(dir);
    WriteFile(dir / "toolmanifest.vdf", "\"manifest\"\n{\n  \"version\" \"2\"\n  \"commandline\" "
                                        "\"/proton %verb%\"\n  \"require_tool_appid\" \"" +
                                            tool + "\"\n}\n");
    WriteFile(dir / dist / "bin/wine", "#!/bin/sh\n", fs::perms::owner_all);
    if (wine64) WriteFile(dir / dist / "bin/wine64", "#!/bin/sh\n", fs::perms::owner_all);
}

struct Case {
    const char* name;
    std::function<void(const fs::path& home, std::map<std::string, std::string>& env)> make;
    std::vector<Seen> expected;
    std::vector<std::string> warnings; // each with the home as "~"
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class PrefixesTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { m_home = MakeTempDir("home"); }
    void TearDown() override { fs::remove_all(m_home); }
    fs::path m_home;
};

TEST_P(PrefixesTest, FindsEachPrefixOnceWithItsOriginAndWine) {
    const Case& c = GetParam();
    Search search;
    search.home.dir = m_home.string();
    c.make(m_home, search.home.env);
    const std::string before = Snapshot(m_home);
    std::vector<Seen> seen;
    size_t number = 0;
    for (const Prefix& p : FindPrefixes(search)) {
        EXPECT_EQ(p.number, ++number);
        seen.push_back({Relative(m_home, p.path), p.origin, WineText(m_home, p.wine), p.arch});
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(Snapshot(m_home), before) << "the home was written to";
    std::vector<std::string> warnings;
    const std::string home = m_home.string();
    for (const std::string& w : search.warnings) {
        std::string text;
        size_t from = 0;
        for (size_t at; (at = w.find(home, from)) != std::string::npos; from = at + home.size())
            text.append(w, from, at - from).append("~");
        warnings.push_back(text.append(w, from));
    }
    EXPECT_EQ(warnings, c.warnings);
}

const std::string LutrisGame = "game:\n  exe: drive_c/AoE2/empires2.exe\n  prefix: ";

const Case Cases[] = {
    {"Wine",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "aoe2", "win32", 15);
         env["WINEPREFIX"] = (h / "aoe2").string();
         MakePrefix(h / ".wine", "win64", 42);
         fs::create_directory_symlink(h / ".wine", h / ".wine-link"); // the same one again
         MakePrefix(h / ".wine-backup", "win64", 1);
         fs::remove_all(h / ".wine-backup/drive_c"); // registry files alone are no prefix
     },
     {{"~/.wine", "~/.wine", "", "win64"}, {"~/aoe2", "WINEPREFIX", "", "win32"}},
     {}},
    {"WinetricksWithWinePrefixes",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "tricks/aoe2", "win32", 15);
         MakePrefix(h / ".local/share/wineprefixes/other", "win32", 15); // not looked at then
         env["WINE_PREFIXES"] = (h / "tricks").string();
     },
     {{"~/tricks/aoe2", "winetricks", "", "win32"}},
     {}},
    {"WinetricksWithXdgDataHome",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "data/wineprefixes/aoe2", "win64", 15);
         env["XDG_DATA_HOME"] = (h / "data").string();
     },
     {{"~/data/wineprefixes/aoe2", "winetricks", "", "win64"}},
     {}},
    // Lutris' YAML as its files may have it (quoted, flow style, comments, anchors), and the
    // Wine as Lutris resolves it: the game's version; else runners/wine.yml's; a Proton through
    // umu-run; a version that is not installed falls back to GE-Proton through umu-run, said.
    {"Lutris",
     [](const fs::path& h, auto&) {
         const fs::path games = h / ".config/lutris/games";
         const fs::path runners = h / ".local/share/lutris/runners/wine";
         MakePrefix(h / "Games/a", "win64", 1);
         WriteFile(games / "a-1.yml", LutrisGame + "\"" + (h / "Games/a").string() +
                                          "\"  # quoted\nwine:\n  version: 'lutris-7.2'\n");
         MakePrefix(h / "Games/b", "win64", 2);
         WriteFile(games / "b-2.yml", "game: {prefix: " + (h / "Games/b").string() +
                                          "}\nwine: {version: wine-ge-8}\n");
         MakePrefix(h / "Games/c", "win64", 3);
         WriteFile(games / "c-3.yml", "# made by hand\npaths:\n  aoe: &aoe ~/Games/c\n"
                                      "game:\n  prefix: *aoe\n");
         MakePrefix(h / "Games/e", "win64", 5);
         WriteFile(games / "e-5.yml", LutrisGame + "~/Games/e\nwine:\n  version: GE-Proton9-27\n");
         WriteFile(h / ".config/lutris/runners/wine.yml", "wine:\n  version: lutris-8.0\n");
         WriteFile(games / "d-4.yml", "game:\n  exe: x.exe\nwine:\n  version: lutris-7.2\n");
         for (const char* v : {"lutris-7.2", "lutris-8.0"})
             WriteFile(runners / v / "bin/wine", "#!/bin/sh\n");
         MakeProton(runners / "GE-Proton9-27");
         // What umu-run would take for GE-Proton without GitHub: the newest in Steam's folder.
         for (const char* v : {"GE-Proton9-27", "GE-Proton10-3", "UMU-Proton-9.0-4"})
             MakeProton(h / ".local/share/Steam/compatibilitytools.d" / v);
     },
     {{"~/Games/a", "Lutris game a-1",
       "wine:~/.local/share/lutris/runners/wine/lutris-7.2/bin/wine:lutris-7.2", "win64"},
      {"~/Games/b", "Lutris game b-2",
       "umu:~/.local/share/Steam/compatibilitytools.d/GE-Proton10-3:GE-Proton:GE-Proton:"
       "umu-default@none: | names wine-ge-8, not installed; Lutris would "
       "use GE-Proton through umu-run (GE-Proton10-3 is installed) | named "
       "~/.local/share/lutris/runners/wine/wine-ge-8/bin/wine",
       "win64"},
      {"~/Games/c", "Lutris game c-3",
       "wine:~/.local/share/lutris/runners/wine/lutris-8.0/bin/wine:lutris-8.0", "win64"},
      {"~/Games/e", "Lutris game e-5",
       "umu:~/.local/share/lutris/runners/wine/GE-Proton9-27:GE-Proton9-27:~/.local/share/lutris/"
       "runners/wine/GE-Proton9-27:umu-default@none:",
       "win64"}},
     {}},
    // No version anywhere, not even in runners/wine.yml: GE-Proton through umu-run, whatever
    // runners are installed and whatever system.yml says (Lutris reads no version there). The
    // Flatpak Lutris with its own folders and lutris.conf (runner_dir, umu_path); "system" is
    // the wine on PATH, else the same fallback; a file that is not YAML is said and skipped.
    {"LutrisDefaultsAndFlatpak",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "Games/a", "win64", 1);
         WriteFile(h / ".local/share/lutris/games/a-1.yml", LutrisGame + "~/Games/a\n");
         WriteFile(h / ".local/share/lutris/system.yml", "wine:\n  version: lutris-7.2\n");
         for (const char* v : {"lutris-7.2", "lutris-10.0"})
             WriteFile(h / ".local/share/lutris/runners/wine" / v / "bin/wine", "#!/bin/sh\n");
         const fs::path flatpak = h / ".var/app/net.lutris.Lutris";
         WriteFile(flatpak / "config/lutris/lutris.conf",
                   "[services]\nrunner_dir = /elsewhere\n\n[lutris]\nrunner_dir = ~/runners\n"
                   "umu_path: ~/umu\n");
         MakePrefix(h / "Games/b", "win32", 2);
         WriteFile(flatpak / "config/lutris/games/b-2.yml", LutrisGame + "~/Games/b\n");
         MakePrefix(h / "Games/c", "win32", 3);
         WriteFile(flatpak / "config/lutris/games/c-3.yml",
                   LutrisGame + "~/Games/c\nwine:\n  version: system\n");
         WriteFile(flatpak / "config/lutris/games/d-4.yml", "game: [prefix: {\n");
         MakePrefix(h / "Games/e", "win64", 5);
         WriteFile(flatpak / "config/lutris/games/e-5.yml",
                   LutrisGame + "~/Games/e\nwine:\n  version: lutris-9\n");
         WriteFile(h / "runners/wine/lutris-9/bin/wine", "#!/bin/sh\n");
         WriteFile(h / "bin/wine", "#!/bin/sh\n", fs::perms::owner_all);
         env["PATH"] = (h / "bin").string();
         MakePrefix(h / "Games/f", "win64", 6);
         WriteFile(h / ".local/share/lutris/games/f-6.yml",
                   LutrisGame + "~/Games/f\nwine:\n  version: system\n");
     },
     {{"~/Games/a", "Lutris game a-1", "umu::GE-Proton:GE-Proton:umu-default@none:", "win64"},
      {"~/Games/f", "Lutris game f-6", "system:~/bin/wine:system", "win64"},
      {"~/Games/b", "Lutris (Flatpak) game b-2",
       "umu::GE-Proton:GE-Proton:umu-default@none:~/umu/umu-run", "win32"},
      {"~/Games/c", "Lutris (Flatpak) game c-3", "system:~/bin/wine:system", "win32"},
      {"~/Games/e", "Lutris (Flatpak) game e-5", "wine:~/runners/wine/lutris-9/bin/wine:lutris-9",
       "win64"}},
     {"cannot read ~/.var/app/net.lutris.Lutris/config/lutris/games/d-4.yml: yaml-cpp: error at "
      "line 2, column 1: end of map flow not found, skipped"}},
    // GAMEID and PROTONPATH through umu-run as Lutris sets them: what a game's (or system.yml's)
    // system: env: sets; else UMU_ID; else for a game of a store (in pga.db) the umu_id of
    // Lutris' umu-games.json; else umu-default. A PROTONPATH that is a name is a folder of
    // Steam's compatibilitytools.d.
    {"LutrisUmuIds",
     [](const fs::path& h, auto&) {
         const fs::path lutris = h / ".local/share/lutris";
         WriteFile(lutris / "system.yml", "system:\n  env:\n    PROTONPATH: GE-Proton9-20\n");
         MakeProton(h / ".local/share/Steam/compatibilitytools.d/GE-Proton9-20");
         WriteFile(lutris / "runtime/umu-games/umu-games.json",
                   R"([{"title": "Age of Empires II", "umu_id": "umu-813780", "store": "gog",
                    "appid": "1207658930"},
                   {"title": "Age of Empires II", "umu_id": "umu-hb", "store": "humble",
                    "appid": "aoe2"},
                   {"title": "none", "umu_id": "umu-none", "store": null, "appid": "x"}])");
         MakeLutrisDb(lutris / "pga.db", {{"gog-1", ""}, {"humble-2", ""}});
         sqlite3* db = nullptr;
         sqlite3_open((lutris / "pga.db").c_str(), &db);
         sqlite3_exec(db,
                      "UPDATE games SET service = 'gog', service_id = '1207658930' WHERE "
                      "configpath = 'gog-1'; UPDATE games SET service = 'humblebundle', "
                      "service_id = 'aoe2' WHERE configpath = 'humble-2';",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
         for (const char* game : {"gog-1", "humble-2", "own-3"})
             MakePrefix(h / "Games" / game, "win64", 1);
         WriteFile(lutris / "games/gog-1.yml", LutrisGame + "~/Games/gog-1\n");
         WriteFile(lutris / "games/humble-2.yml", LutrisGame + "~/Games/humble-2\n");
         WriteFile(lutris / "games/own-3.yml",
                   LutrisGame + "~/Games/own-3\nsystem:\n  env:\n    UMU_ID: umu-42\n"
                                "    PROTONPATH: /opt/GE-Proton8-1\n");
     },
     {{"~/Games/gog-1", "Lutris game gog-1",
       "umu:~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20:GE-Proton9-20:GE-Proton9-20:"
       "umu-813780@gog:",
       "win64"},
      {"~/Games/humble-2", "Lutris game humble-2",
       "umu:~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20:GE-Proton9-20:GE-Proton9-20:"
       "umu-hb@humble:",
       "win64"},
      {"~/Games/own-3", "Lutris game own-3",
       "umu:/opt/GE-Proton8-1:GE-Proton8-1:/opt/GE-Proton8-1:umu-42@none:", "win64"}},
     {}},
    // A game file that names no prefix: the first folder up from the exe that is a prefix or
    // holds one as prefix/ or pfx/ ("~" expanded); a relative exe (its folder is only in Lutris'
    // database) or an exe with no prefix above it gives none.
    {"LutrisPrefixFromExe",
     [](const fs::path& h, auto&) {
         const fs::path games = h / ".config/lutris/games";
         const auto exeOnly = [&](const char* game, const std::string& exe) {
             WriteFile(games / (std::string(game) + ".yml"),
                       "game:\n  exe: " + exe + "\nwine:\n  version: lutris-7.2\n");
         };
         MakePrefix(h / "Games/above", "win64", 1);
         exeOnly("above-1", (h / "Games/above/drive_c/AoE2/empires2.exe").string());
         MakePrefix(h / "Games/inprefix/prefix", "win32", 2);
         exeOnly("inprefix-2", "~/Games/inprefix/AoE2/age2_x1/age2_x1.exe");
         MakePrefix(h / "Games/inpfx/pfx", "win64", 3);
         exeOnly("inpfx-3", "~/Games/inpfx/empires2.exe");
         // A relative exe: below the game's folder in Lutris' database; without a row, none.
         MakePrefix(h / "Apps/rel", "win64", 4);
         exeOnly("relative-4", "drive_c/AoE2/empires2.exe");
         exeOnly("relative-7", "drive_c/AoE2/empires2.exe");
         MakeLutrisDb(h / ".local/share/lutris/pga.db",
                      {{"relative-4", (h / "Apps/rel").string()}, {"other-8", "/nowhere"}});
         // The Flatpak's database damaged: said, and its relative exes give none.
         const fs::path flatpak = h / ".var/app/net.lutris.Lutris";
         WriteFile(flatpak / "data/lutris/pga.db", "not a database\n");
         WriteFile(flatpak / "config/lutris/games/relative-9.yml",
                   "game:\n  exe: drive_c/empires2.exe\n");
         exeOnly("none-5", "~/Other/empires2.exe");
         // The nearest wins: a prefix inside the game's folder over the one around it.
         MakePrefix(h / "Apps/nested", "win64", 6);
         MakePrefix(h / "Apps/nested/drive_c/Game/pfx", "win32", 7);
         exeOnly("nested-6", "~/Apps/nested/drive_c/Game/bin/empires2.exe");
         WriteFile(h / ".local/share/lutris/runners/wine/lutris-7.2/bin/wine", "#!/bin/sh\n");
     },
     [] {
         const std::string wine =
             "wine:~/.local/share/lutris/runners/wine/lutris-7.2/bin/wine:lutris-7.2";
         return std::vector<Seen>{
             {"~/Games/above", "Lutris game above-1", wine, "win64"},
             {"~/Games/inpfx/pfx", "Lutris game inpfx-3", wine, "win64"},
             {"~/Games/inprefix/prefix", "Lutris game inprefix-2", wine, "win32"},
             {"~/Apps/nested/drive_c/Game/pfx", "Lutris game nested-6", wine, "win32"},
             {"~/Apps/rel", "Lutris game relative-4", wine, "win64"}};
     }(),
     {"cannot read ~/.var/app/net.lutris.Lutris/data/lutris/pga.db: file is not a database; "
      "the folders and stores of its games are not known"}},
    {"Heroic",
     [](const fs::path& h, auto&) {
         MakePrefix(h / "Games/Heroic/Prefixes/default/Age of Empires II", "win64", 5);
         MakePrefix(h / "Games/Heroic/Prefixes/default/Proton Game/pfx", "win64", 6);
         MakePrefix(h / "Games/Heroic/Prefixes/default/Empty", "win64", -1);
         MakePrefix(h / "heroic/aoe2", "win64", 7);
         WriteFile(
             h / ".config/heroic/GamesConfig/Aoe2App.json",
             R"({"Aoe2App": {"winePrefix": ")" + (h / "heroic/aoe2").string() +
                 R"(", "wineVersion": {"bin": "/opt/wine-9/bin/wine", "name": "Wine 9", "type": "wine"}}})");
         MakePrefix(h / "heroic/proton/pfx", "win64", 8);
         const fs::path flatpak = h / ".var/app/com.heroicgameslauncher.hgl/config/heroic";
         WriteFile(
             flatpak / "GamesConfig/P.json",
             R"({"P": {"winePrefix": "~/heroic/proton", "wineVersion": {"bin": "~/Proton-9/proton", "name": "Proton 9", "type": "proton"}}})");
         // Settings never saved ({}, or some keys only): config.json's defaults, the first ~
         // of a prefix being the home; without them Heroic's shared prefix and the wine on
         // PATH (the Flatpak has no config.json here).
         const fs::path native = h / ".config/heroic";
         WriteFile(
             native / "config.json",
             R"({"defaultSettings": {"winePrefix": "~/Wine/heroic-shared", "wineVersion": )"
             R"({"bin": "'/opt/wine-10/bin/wine'", "name": "Wine 10", "type": "wine"}}, "version": "v0"})");
         MakePrefix(h / "Wine/heroic-shared", "win64", 9);
         WriteFile(native / "GamesConfig/Empty.json", "{}");
         MakePrefix(h / "heroic/own", "win64", 10);
         WriteFile(
             native / "GamesConfig/PrefixOnly.json",
             R"({"PrefixOnly": {"winePrefix": "~/heroic/own"}, "version": "v0", "explicit": true})");
         MakePrefix(h / "Games/Heroic/Prefixes/shared", "win64", 11);
         WriteFile(flatpak / "GamesConfig/Bare.json", "{}");
         // A Proton through umu-run where Heroic finds it (here its own copy), unless the game
         // turns umu off; the Heroic prefix is then WINEPREFIX, its pfx the prefix.
         WriteFile(native / "tools/runtimes/umu/umu_run.py", "#!/bin/sh\n", fs::perms::owner_all);
         const std::string ge =
             R"("wineVersion": {"bin": "~/Proton/GE-Proton9-20/proton", "name": "GE-Proton9-20", "type": "proton"})";
         MakePrefix(h / "heroic/ge/pfx", "win64", 12);
         WriteFile(native / "GamesConfig/Ge.json",
                   R"({"Ge": {"winePrefix": "~/heroic/ge", )" + ge + "}}");
         MakePrefix(h / "heroic/noumu/pfx", "win64", 13);
         WriteFile(native / "GamesConfig/NoUmu.json",
                   R"({"NoUmu": {"winePrefix": "~/heroic/noumu", "disableUMU": true, )" + ge +
                       "}}");
     },
     {{"~/heroic/aoe2", "Heroic game Aoe2App", "wine:/opt/wine-9/bin/wine:Wine 9", "win64"},
      {"~/Wine/heroic-shared", "Heroic game Empty", "wine:/opt/wine-10/bin/wine:Wine 10", "win64"},
      {"~/heroic/ge/pfx", "Heroic game Ge",
       "umu:~/Proton/GE-Proton9-20:GE-Proton9-20:~/heroic/ge:~/Proton/GE-Proton9-20:umu-0:",
       "win64"},
      {"~/heroic/noumu/pfx", "Heroic game NoUmu",
       "proton:~/Proton/GE-Proton9-20:GE-Proton9-20:~/heroic/noumu", "win64"},
      {"~/heroic/own", "Heroic game PrefixOnly", "wine:/opt/wine-10/bin/wine:Wine 10", "win64"},
      {"~/Games/Heroic/Prefixes/shared", "Heroic (Flatpak) game Bare", "system::Wine Default",
       "win64"},
      {"~/heroic/proton/pfx", "Heroic (Flatpak) game P",
       "proton:~/Proton-9:Proton 9:~/heroic/proton", "win64"},
      {"~/Games/Heroic/Prefixes/default/Age of Empires II", "Heroic (Age of Empires II)", "",
       "win64"},
      {"~/Games/Heroic/Prefixes/default/Empty", "Heroic (Empty)", "", "win64"},
      {"~/Games/Heroic/Prefixes/default/Proton Game/pfx", "Heroic (Proton Game)", "", "win64"}},
     {}},
    {"Bottles",
     [](const fs::path& h, auto&) {
         const fs::path data = h / ".local/share/bottles";
         MakePrefix(data / "bottles/Games", "win64", 160);
         WriteFile(data / "bottles/Games/bottle.yml",
                   "Arch: win64\nName: Games\nRunner: soda-9.0-1\nPath: Games\n");
         MakePrefix(data / "bottles/Old", "win32", 2);
         WriteFile(data / "bottles/Old/bottle.yml",
                   "Arch: win32\nName: Old one\nRunner: sys-wine-9.0\n");
         WriteFile(data / "data.yml", "custom_bottles_path: " + (h / "more").string() + "\n");
         MakePrefix(h / "more/Extra", "win64", 3);
         // A bottle made at a path of its own keeps only its record in bottles/.
         MakePrefix(h / "elsewhere/AoK", "win64", 4);
         WriteFile(data / "bottles/AoK/bottle.yml",
                   "Name: AoK\nRunner: caffe-7.20\nCustom_Path: true\nPath: " +
                       (h / "elsewhere/AoK").string() + "\n");
         MakePrefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/F", "win64", 5);
         // Bottles made at a path of their own, in ~/Games or not, native and Flatpak: only a
         // placeholder.yml in bottles/, their bottle.yml with the prefix. Their runners: a
         // Proton of Bottles' own with files/ (wine64 for a win64 bottle), another with dist/
         // and no wine64, inside the runtime its manifest names; Steam's compatibility tool of a
         // name the Flatpak has no runner of (the native one's runner of that name wins); the
         // system's wine, wine64 beside it for a win64 bottle.
         const auto Custom = [&](const fs::path& bottles, const std::string& name,
                                 const fs::path& dir, const std::string& rest) {
             MakePrefix(dir, "win64", 6);
             WriteFile(bottles / name / "placeholder.yml", "Path: " + dir.string() + "\n");
             WriteFile(dir / "bottle.yml",
                       "Name: " + name + "\nArch: win64\nCustom_Path: true\nPath: " + dir.string() +
                           "\n" + rest);
         };
         MakeSteamProton(data / "runners/GE-Proton9-20", "files", true);
         MakeSteamProton(data / "runners/Proton-7", "dist", false, "1391110");
         MakeSteamProton(h / ".local/share/Steam/compatibilitytools.d/GE-Proton9-20", "files",
                         false);
         fs::create_directories(h / ".local/share/Steam/steamapps");
         WriteFile(
             h / ".local/share/Steam/steamapps/common/SteamLinuxRuntime_soldier/_v2-entry-point",
             "#!/bin/sh\n", fs::perms::owner_all);
         Custom(data / "bottles", "Far", h / "drives/D/Far", "Runner: GE-Proton9-20\n");
         Custom(data / "bottles", "Near", h / "Games/Near",
                "Runner: Proton-7\nParameters:\n  use_steam_runtime: true\n");
         const fs::path flatpak = h / ".var/app/com.usebottles.bottles/data/bottles/bottles";
         Custom(flatpak, "FarF", h / "drives/D/FarF", "Runner: GE-Proton9-20\n");
         Custom(flatpak, "NearF", h / "Games/NearF", "Runner: sys-wine-9.0\n");
     },
     {{"~/elsewhere/AoK", "Bottles bottle AoK",
       "wine:~/.local/share/bottles/runners/caffe-7.20/bin/wine:caffe-7.20", "win64"},
      {"~/drives/D/Far", "Bottles bottle Far",
       "wine:~/.local/share/bottles/runners/GE-Proton9-20/files/bin/wine64:GE-Proton9-20", "win64"},
      {"~/.local/share/bottles/bottles/Games", "Bottles bottle Games",
       "wine:~/.local/share/bottles/runners/soda-9.0-1/bin/wine:soda-9.0-1", "win64"},
      {"~/Games/Near", "Bottles bottle Near",
       "wine:~/.local/share/bottles/runners/Proton-7/dist/bin/wine:Proton-7 in "
       "~/.local/share/Steam/steamapps/common/SteamLinuxRuntime_soldier/_v2-entry-point",
       "win64"},
      {"~/.local/share/bottles/bottles/Old", "Bottles bottle Old one", "system::sys-wine-9.0",
       "win32"},
      {"~/more/Extra", "Bottles bottle Extra", "", "win64"},
      {"~/.var/app/com.usebottles.bottles/data/bottles/bottles/F", "Bottles (Flatpak) bottle F", "",
       "win64"},
      {"~/drives/D/FarF", "Bottles (Flatpak) bottle FarF",
       "wine:~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine:GE-Proton9-20",
       "win64"},
      {"~/Games/NearF", "Bottles (Flatpak) bottle NearF", "system::sys-wine-9.0:wine64", "win64"}},
     {}},
    {"SmallerLaunchers",
     [](const fs::path& h, auto&) {
         // umu-launcher's prefixes: the Proton their config_info names while it is there;
         // else the newest of its kind, which umu-run fetches; none named: umu's UMU-Proton.
         const fs::path compat = h / ".local/share/Steam/compatibilitytools.d";
         MakeProton(compat / "GE-Proton9-20");
         for (const char* id : {"umu-default", "umu-gone", "umu-new"}) {
             MakePrefix(h / "Games/umu" / id, "win64", 1);
             fs::create_directory_symlink(".", h / "Games/umu" / id / "pfx");
         }
         WriteFile(h / "Games/umu/umu-default/config_info",
                   "9.0-100\n" + (compat / "GE-Proton9-20/files/share/fonts/").string() + "\n");
         WriteFile(h / "Games/umu/umu-gone/config_info",
                   "8.0-104\n" + (compat / "GE-Proton8-1/files/share/fonts/").string() + "\n");
         MakePrefix(h / "Faugus/aoe2", "win64", 2);
         MakePrefix(h / "PortProton/data/prefixes/DEFAULT", "win64", 3);
         MakePrefix(h / ".PlayOnLinux/wineprefix/AoE2", "win32", 4);
         WriteFile(h / ".PlayOnLinux/wineprefix/AoE2/playonlinux.cfg", "ARCH=x86\nVERSION=4.3.4\n");
         MakePrefix(h / ".cxoffice/Games", "win64", 5);
     },
     {{"~/Games/umu/umu-default", "umu-launcher umu-default",
       "umu:~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20:GE-Proton9-20:~/.local/share/"
       "Steam/compatibilitytools.d/GE-Proton9-20:umu-default:",
       "win64"},
      {"~/Games/umu/umu-gone", "umu-launcher umu-gone",
       "umu:~/.local/share/Steam/compatibilitytools.d/GE-Proton9-20:GE-Proton:GE-Proton:umu-gone: "
       "| set up by GE-Proton8-1, which is not installed any more; GE-Proton through umu-run "
       "(GE-Proton9-20 is installed)",
       "win64"},
      {"~/Games/umu/umu-new", "umu-launcher umu-new", "umu::UMU-Proton::umu-new:", "win64"},
      {"~/Faugus/aoe2", "Faugus", "", "win64"},
      {"~/PortProton/data/prefixes/DEFAULT", "PortProton", "", "win64"},
      {"~/.PlayOnLinux/wineprefix/AoE2", "PlayOnLinux AoE2",
       "wine:~/.PlayOnLinux/wine/linux-x86/4.3.4/bin/wine:4.3.4", "win32"},
      {"~/.cxoffice/Games", "CrossOver bottle Games", "", "win64"}},
     {}},
    // Found only by walking ~/Games, a prefix is no launcher's.
    {"WalkedGames",
     [](const fs::path& h, auto&) { MakePrefix(h / "Games/aoe2", "win64", 9); },
     {{"~/Games/aoe2", "~/Games", "", "win64"}},
     {}},
    // One folder reached from several places keeps its first number and the most telling
    // origin: a launcher's record over a walk through ~/Games or --search.
    {"OncePerFolderWithTheMostTellingOrigin",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "Games/aoe2", "win64", 9);
         env["WINEPREFIX"] = (h / "Games/aoe2").string() + "/";
         WriteFile(h / ".config/lutris/games/aoe2-1.yml",
                   LutrisGame + "~/Games/aoe2\nwine:\n  version: lutris-7.2\n");
     },
     {{"~/Games/aoe2", "Lutris game aoe2-1",
       "umu::GE-Proton:GE-Proton:umu-default@none: | names lutris-7.2, not installed; Lutris would "
       "use "
       "GE-Proton through umu-run (none installed yet: umu-run downloads it) | named "
       "~/.local/share/lutris/runners/wine/lutris-7.2/bin/wine",
       "win64"}},
     {}},
    // Each thing that cannot be used is one line, and costs nothing more.
    {"WhatCannotBeReadIsSaidOnce",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / ".wine-dangling", "win64", 1);
         fs::remove_all(h / ".wine-dangling/drive_c");
         fs::create_directory_symlink(h / "gone", h / ".wine-dangling/drive_c");
         MakePrefix(h / ".wine-empty", "win64", 1);
         WriteFile(h / ".wine-empty/system.reg", "");
         fs::create_directories(h / "Games");
         fs::create_directory_symlink(h / "Games", h / "Games/loop");
         env["WINEPREFIX"] = (h / ".wine-empty").string();
         env["WINE_PREFIXES"] = h.string(); // each of them reached a second time
     },
     {},
     {"~/.wine-dangling: its drive_c links to ~/gone, which is not there; skipped",
      "~/.wine-empty/system.reg is empty; the prefix is skipped"}},
};

INSTANTIATE_TEST_SUITE_P(Homes, PrefixesTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchFolders, AreLookedAtThemselvesAndInsideAndAMissingOneIsSaid) {
    const fs::path home = MakeTempDir("home");
    MakePrefix(home / "mine/one", "win64", 5);
    MakePrefix(home / "mine/two", "win32", -1);
    Search search;
    search.home.dir = home.string();
    search.home.extra = {(home / "mine").string(), (home / "mine/one").string(),
                         (home / "nonexistent").string()};
    std::vector<std::string> found;
    for (const Prefix& p : FindPrefixes(search))
        found.push_back(p.origin + " " + p.path);
    const std::string origin = "--search " + (home / "mine").string();
    EXPECT_EQ(found, (std::vector<std::string>{origin + " " + (home / "mine/one").string(),
                                               origin + " " + (home / "mine/two").string()}));
    EXPECT_EQ(search.warnings,
              std::vector<std::string>{"--search " + (home / "nonexistent").string() +
                                       ": no such folder"});
    fs::remove_all(home);
}

} // namespace
