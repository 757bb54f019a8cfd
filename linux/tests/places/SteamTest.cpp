// Steam's prefixes in a home laid out as Steam lays it out: native, Flatpak and Snap Steam and
// $STEAM_DIR, their libraries, games and shortcuts, in Steam's own formats.

#include "linux/places/Prefixes.h"

#include "linux/tests/BinaryVdf.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds a text libraryfolders.vdf in the newer layout: one block per path, keyed "0", "1" and so
// on in list order, each with an empty "apps" block. Paths go in verbatim, so they must hold no
// quote characters.
std::string LibraryFolders(const std::vector<std::string>& paths) {
    std::string text = "\"libraryfolders\"\n{\n";
    for (size_t i = 0; i < paths.size(); ++i)
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + paths[i] +
                "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"-5138420361713456789\"\n"
                "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n\t\t}\n\t}\n";
    return text + "}\n";
}

// Builds a minimal appmanifest whose top-level "name" key is what the search shows as the game's
// title. "installdir" is always the same, so it cannot tell games apart.
std::string AppManifest(const std::string& id, const std::string& name) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"" + id +
           "\"\n\t\"universe\"\t\t\"1\"\n\t\"name\"\t\t\"" + name +
           "\"\n\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"AoE2\"\n}\n";
}

// config_info as Proton writes it: the prefix's version, then paths inside the Proton.
std::string ConfigInfo(const std::string& proton, const std::string& files) {
    // The Proton's folder is written three times, each time followed by the files folder and a
    // sub-path. For example, ConfigInfo("/p", "files") gives "/p/files/share/fonts/",
    // "/p/files/lib/" and "/p/files/share/default_pfx/". The expectations below show the Proton
    // "/p" recovered from those lines.
    return "7.0-6\n" + proton + "/" + files + "/share/fonts/\n" + proton + "/" + files + "/lib/\n" +
           proton + "/" + files + "/share/default_pfx/\n1700000000.0\nFalse\nTrue\n";
}

using binvdf::Entry;
using binvdf::Int;
using binvdf::Section;
using binvdf::Str;

// Each test gets a fresh temporary home from SetUp, and TearDown deletes it, so no test sees
// another's files.
class SteamTest : public ::testing::Test {
protected:
    void SetUp() override { m_home = MakeTempDir("steam"); }
    void TearDown() override { fs::remove_all(m_home); }

    // A path below the home as "~/...".
    std::string Short(const std::string& path) const {
        const std::string h = m_home.string();
        // The check is rfind at position 0, which is a starts-with test. The "/" is included so
        // that a sibling such as "/tmp/steam2" is not shortened against "/tmp/steam". With home
        // "/tmp/s", "/tmp/s/a" becomes "~/a", while "/tmp/s" itself is left unchanged.
        return path.rfind(h + "/", 0) == 0 ? "~" + path.substr(h.size()) : path;
    }

    // A prefix as the list and the start see it, paths below the home shortened.
    std::string Seen(const Prefix& p) const {
        // The array is indexed by the numeric value of WineChoice::Kind, so its order has to
        // follow the enum's order.
        static const char* const kinds[] = {"unnamed", "system", "wine", "proton"};
        // The fields are path | origin | kind:program:name | compatdata | Steam root |, then the
        // libraries. An empty program and name print as "unnamed::".
        std::string text = Short(p.path) + " | " + p.origin + " | " +
                           kinds[static_cast<int>(p.wine.kind)] + ":" + Short(p.wine.program) +
                           ":" + p.wine.name + " | " + Short(p.wine.compatData) + " | " +
                           Short(p.wine.steamRoot) + " |";
        // A space goes before each library, so an empty list leaves the line ending in " |". That
        // is why nativeLibs and flatLibs begin with a space.
        for (const std::string& library : p.wine.libraries)
            text += ' ' + Short(library);
        return text;
    }

    fs::path m_home;
};

TEST_F(SteamTest, FindsEveryRootsLibrariesGamesAndShortcutsOnce) {
    const fs::path& h = m_home;
    const std::string home = h.string();

    // Native Steam, also reached as ~/.steam/root and ~/.steam/steam, with a second library,
    // one on a drive that is not mounted, and itself.
    const fs::path native = h / ".local/share/Steam";
    const fs::path disk2 = h / "disk2/SteamLibrary";
    const std::string unmounted = home + "/mnt/games/SteamLibrary";
    fs::create_directories(h / ".steam");
    // Two links lead to the same native Steam. The expectations list each native prefix once, with
    // the root shown as ~/.local/share/Steam, so the three ways in are treated as a single root.
    fs::create_directory_symlink(native, h / ".steam/root");
    fs::create_directory_symlink(native, h / ".steam/steam");
    // The list names the root itself, disk2 and the missing drive. Only the first two appear in
    // nativeLibs; the missing drive turns into the warning checked below.
    WriteFile(native / "steamapps/libraryfolders.vdf",
              LibraryFolders({native.string(), disk2.string(), unmounted}));
    MakePrefix(native / "steamapps/compatdata/221380/pfx", "win64", 150);
    WriteFile(native / "steamapps/appmanifest_221380.acf",
              AppManifest("221380", "Age of Empires II (2013)"));
    WriteFile(native / "steamapps/compatdata/221380/config_info",
              ConfigInfo((native / "steamapps/common/Proton 7.0").string(), "files"));
    // Proton 7.0 exists on disk. Proton 5.0, named for app 813780, is never created, yet it is
    // still expected as "proton:…Proton 5.0".
    fs::create_directories(native / "steamapps/common/Proton 7.0/files");
    // A non-Steam game: its id stored signed (2784070513 - 2^32); another, older, without one.
    MakePrefix(native / "steamapps/compatdata/2784070513/pfx", "win64", 150);
    MakePrefix(native / "steamapps/compatdata/2708826443/pfx", "win64", 150);
    // The stored appid is -1510896783, and -1510896783 + 4294967296 = 2784070513. The second entry
    // has no appid, and the test expects its prefix 2708826443 to be labelled "Age of Kings".
    WriteFile(native / "userdata/12345678/config/shortcuts.vdf",
              Section("shortcuts") + Section("0") + Int("appid", -1510896783) +
                  Str("AppName", "Age of Empires II") + Str("Exe", "\"/opt/aoe2/age2_x1.exe\"") +
                  Str("StartDir", "\"/opt/aoe2/\"") + Int("LastPlayTime", 1700000000) +
                  Section("tags") + "\x08\x08" + Section("1") + Str("appname", "Age of Kings") +
                  Str("exe", "\"/opt/aok/EMPIRES2.EXE\"") + Section("tags") + "\x08\x08\x08\x08");
    // In the second library: a game named by its appmanifest, its Proton (an old one, gone from
    // the disk) in config_info; and an app nothing names.
    MakePrefix(disk2 / "steamapps/compatdata/813780/pfx", "win64", 150);
    WriteFile(disk2 / "steamapps/appmanifest_813780.acf",
              AppManifest("813780", "Age of Empires II: Definitive Edition"));
    WriteFile(disk2 / "steamapps/compatdata/813780/config_info",
              ConfigInfo((native / "steamapps/common/Proton 5.0").string(), "dist"));
    // With no appmanifest and no shortcut, this prefix is shown only as "Steam app 3000000001".
    MakePrefix(disk2 / "steamapps/compatdata/3000000001/pfx", "win64", 150);

    // $STEAM_DIR: a Steam with an old libraryfolders.vdf naming the same unmounted drive.
    const fs::path steamDir = h / "steam-dir";
    const fs::path disk3 = h / "disk3/Old Library";
    // The old layout maps numbered keys straight to paths and mixes in other keys. Only "1" and
    // "2" may be taken as libraries. The expected libraries for steam-dir are the root itself and
    // disk3, and the unmounted drive is skipped again.
    WriteFile(steamDir / "steamapps/libraryfolders.vdf",
              "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1571512516\"\n"
              "\t\"ContentStatsID\"\t\t\"-3087315237457457331\"\n\t\"1\"\t\t\"" +
                  disk3.string() + "\"\n\t\"2\"\t\t\"" + unmounted + "\"\n}\n");
    MakePrefix(steamDir / "steamapps/compatdata/5000/pfx", "win64", 150);
    MakePrefix(disk3 / "steamapps/compatdata/6000/pfx", "win64", 150);
    // An older manifest: the name only in UserConfig, keys in other cases.
    WriteFile(disk3 / "steamapps/appmanifest_6000.acf",
              "\"appstate\"\n{\n\t\"AppID\"\t\t\"6000\"\n\t\"userconfig\"\n\t{\n\t\t\"Name\"\t\t"
              "\"Age of Empires II: The Age of Kings\"\n\t}\n}\n");

    // Flatpak Steam writes paths as its sandbox sees them: its home is its own folder. Its
    // ~/.steam/steam links to ~/.local/share/Steam inside the sandbox (the native Steam outside),
    // and its library list may name its own folder either way.
    const fs::path sandbox = h / ".var/app/com.valvesoftware.Steam";
    const fs::path flatpak = sandbox / ".local/share/Steam";
    fs::create_directories(sandbox / ".steam");
    // This link points outside the sandbox to the native Steam. The Flatpak prefixes still come
    // out under the sandbox's own .local/share/Steam, not under the native one.
    fs::create_directory_symlink(native, sandbox / ".steam/steam");
    // A relative link, so sandbox/data/Steam leads to the Flatpak Steam. It is one of the places
    // checked in search.looked.
    fs::create_directory_symlink(".local/share", sandbox / "data");
    // The native path, home + "/Games/FlatLibrary" and home + "/.steam/steam" are read as seen
    // from inside the sandbox. The first and last both become the Flatpak's own folder and appear
    // once in flatLibs, and the second becomes sandbox/Games/FlatLibrary.
    WriteFile(
        flatpak / "steamapps/libraryfolders.vdf",
        LibraryFolders({native.string(), home + "/Games/FlatLibrary", home + "/.steam/steam"}));
    MakePrefix(flatpak / "steamapps/compatdata/2000/pfx", "win64", 150);
    MakePrefix(sandbox / "Games/FlatLibrary/steamapps/compatdata/1000/pfx", "win64", 150);
    // This config_info names Proton 8.0 under the outside home. It is expected back under the
    // sandbox, the way the Flatpak sees that path.
    WriteFile(sandbox / "Games/FlatLibrary/steamapps/compatdata/1000/config_info",
              ConfigInfo((native / "steamapps/common/Proton 8.0").string(), "files"));

    // Snap Steam.
    const fs::path snap = h / "snap/steam/common/.local/share/Steam";
    // Snap Steam has no libraryfolders.vdf, so its only library is its root.
    MakePrefix(snap / "steamapps/compatdata/4000/pfx", "win64", 150);

    Search search;
    search.home.dir = home;
    // The leading "~" is expected to be resolved against home.dir, not the real home, since the
    // prefixes show up under ~/steam-dir.
    search.home.env["STEAM_DIR"] = "~/steam-dir";
    std::vector<std::string> seen;
    // EXPECT_EQ on the vector checks order too. Roots come in this order: STEAM_DIR, native,
    // Flatpak, Snap. Within a library the prefixes come in string order of their ids, so
    // "3000000001" comes before "813780".
    for (const Prefix& p : FindPrefixes(search))
        seen.push_back(Seen(p));

    const std::string nativeLibs = " ~/.local/share/Steam ~/disk2/SteamLibrary";
    const std::string flatLibs = " ~/.var/app/com.valvesoftware.Steam/.local/share/Steam"
                                 " ~/.var/app/com.valvesoftware.Steam/Games/FlatLibrary";
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "~/steam-dir/steamapps/compatdata/5000/pfx | Steam app 5000 | unnamed:: | "
                  "~/steam-dir/steamapps/compatdata/5000 | ~/steam-dir | ~/steam-dir "
                  "~/disk3/Old Library",
                  "~/disk3/Old Library/steamapps/compatdata/6000/pfx | Steam game Age of Empires "
                  "II: The Age of Kings (app 6000) | "
                  "unnamed:: | ~/disk3/Old Library/steamapps/compatdata/6000 | ~/steam-dir | "
                  "~/steam-dir ~/disk3/Old Library",
                  "~/.local/share/Steam/steamapps/compatdata/221380/pfx | Steam game Age of "
                  "Empires II (2013) (app 221380) | proton:~/.local/share/Steam/steamapps/"
                  "common/Proton 7.0:Proton 7.0 | ~/.local/share/Steam/steamapps/compatdata/"
                  "221380 | ~/.local/share/Steam |" +
                      nativeLibs,
                  "~/.local/share/Steam/steamapps/compatdata/2708826443/pfx | Steam shortcut "
                  "Age of Kings (app 2708826443) | unnamed:: | ~/.local/share/Steam/steamapps/"
                  "compatdata/2708826443 | ~/.local/share/Steam |" +
                      nativeLibs,
                  "~/.local/share/Steam/steamapps/compatdata/2784070513/pfx | Steam shortcut "
                  "Age of Empires II (app 2784070513) | unnamed:: | ~/.local/share/Steam/"
                  "steamapps/compatdata/2784070513 | ~/.local/share/Steam |" +
                      nativeLibs,
                  "~/disk2/SteamLibrary/steamapps/compatdata/3000000001/pfx | Steam app "
                  "3000000001 | unnamed:: | ~/disk2/SteamLibrary/steamapps/compatdata/"
                  "3000000001 | ~/.local/share/Steam |" +
                      nativeLibs,
                  "~/disk2/SteamLibrary/steamapps/compatdata/813780/pfx | Steam game Age of "
                  "Empires II: Definitive Edition (app 813780) | proton:~/.local/share/Steam/"
                  "steamapps/common/Proton 5.0:Proton 5.0 | ~/disk2/SteamLibrary/steamapps/"
                  "compatdata/813780 | ~/.local/share/Steam |" +
                      nativeLibs,
                  "~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/"
                  "2000/pfx | Steam app 2000 | unnamed:: | ~/.var/app/com.valvesoftware.Steam/"
                  ".local/share/Steam/steamapps/compatdata/2000 | ~/.var/app/"
                  "com.valvesoftware.Steam/.local/share/Steam |" +
                      flatLibs,
                  "~/.var/app/com.valvesoftware.Steam/Games/FlatLibrary/steamapps/compatdata/"
                  "1000/pfx | Steam app 1000 | proton:~/.var/app/com.valvesoftware.Steam/"
                  ".local/share/Steam/steamapps/common/Proton 8.0:Proton 8.0 | ~/.var/app/"
                  "com.valvesoftware.Steam/Games/FlatLibrary/steamapps/compatdata/1000 | "
                  "~/.var/app/com.valvesoftware.Steam/.local/share/Steam |" +
                      flatLibs,
                  "~/snap/steam/common/.local/share/Steam/steamapps/compatdata/4000/pfx | "
                  "Steam app 4000 | unnamed:: | ~/snap/steam/common/.local/share/Steam/"
                  "steamapps/compatdata/4000 | ~/snap/steam/common/.local/share/Steam | "
                  "~/snap/steam/common/.local/share/Steam",
              }));
    // Exactly one warning is expected, even though two lists name the unmounted drive. The Proton
    // 5.0 that is gone and the app with no manifest raise no warning.
    EXPECT_EQ(search.warnings, std::vector<std::string>{"Steam library " + unmounted +
                                                        " is not there (not mounted?), skipped"});
    // Only membership is checked, not order. ~/.steam/debian-installation is never created, so the
    // list of places looked at also records places that are absent.
    for (const std::string& place :
         {home + "/steam-dir", home + "/.steam/root", home + "/.steam/steam",
          home + "/.steam/debian-installation", home + "/.local/share/Steam",
          sandbox.string() + "/.local/share/Steam", sandbox.string() + "/data/Steam",
          sandbox.string() + "/.steam/steam", snap.string()})
        EXPECT_NE(std::find(search.looked.begin(), search.looked.end(), place), search.looked.end())
            << place;
}

// A Steam whose only file is broken costs nothing and says nothing: a truncated
// libraryfolders.vdf keeps the libraries before the break.
TEST_F(SteamTest, ABrokenLibraryListKeepsWhatPrecedesTheBreak) {
    const fs::path native = m_home / ".local/share/Steam";
    const fs::path disk2 = m_home / "disk2/SteamLibrary";
    const std::string list = LibraryFolders({native.string(), disk2.string(), "/mnt/x"});
    // Subtracting 2 drops the quote and one tab before "/mnt/x". The file therefore ends right
    // after the third entry's "path" key, with both earlier libraries complete.
    WriteFile(native / "steamapps/libraryfolders.vdf", list.substr(0, list.find("/mnt/x") - 2));
    // Native has no compatdata of its own, so the single prefix expected can only come from the
    // disk2 library found before the break.
    MakePrefix(disk2 / "steamapps/compatdata/813780/pfx", "win64", 150);
    Search search;
    search.home.dir = m_home.string();
    const std::vector<Prefix> found = FindPrefixes(search);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Short(found[0].path), "~/disk2/SteamLibrary/steamapps/compatdata/813780/pfx");
    // Neither the truncated file nor the third library that is lost with it produces a warning.
    EXPECT_TRUE(search.warnings.empty());
}

// A config_info that names a Proton inside the prefix itself (where the game can write it): not
// the prefix's Proton, and said.
TEST_F(SteamTest, AProtonInsideThePrefixIsNotItsProton) {
    const fs::path native = m_home / ".local/share/Steam";
    const fs::path data = native / "steamapps/compatdata/480";
    WriteFile(native / "steamapps/libraryfolders.vdf", LibraryFolders({native.string()}));
    MakePrefix(data / "pfx", "win64", 150);
    const fs::path planted = data / "pfx/drive_c/Proton";
    // The planted Proton sits under pfx/drive_c with a file named "proton". Config_info then
    // points at it through the same three-line layout that names a real Proton.
    WriteFile(planted / "proton", "#!/bin/sh\n");
    WriteFile(data / "config_info", ConfigInfo(planted.string(), "files"));
    Search search;
    search.home.dir = m_home.string();
    const std::vector<Prefix> found = FindPrefixes(search);
    ASSERT_EQ(found.size(), 1u);
    // On failure the program is printed, showing which Proton was picked up anyway.
    EXPECT_EQ(found[0].wine.kind, WineChoice::Kind::Unnamed) << found[0].wine.program;
    ASSERT_EQ(search.warnings.size(), 1u);
    EXPECT_NE(search.warnings[0].find("names a Proton inside the prefix itself"), std::string::npos)
        << search.warnings[0];
}

// $STEAM_DIR set to a folder that is not there is said once.
TEST_F(SteamTest, AMissingSteamDirIsSaid) {
    Search search;
    search.home.dir = m_home.string();
    // The path is absolute here and does not exist. The home holds nothing else, so no prefixes
    // are found and the only output is the warning.
    search.home.env["STEAM_DIR"] = m_home.string() + "/nowhere";
    EXPECT_TRUE(FindPrefixes(search).empty());
    EXPECT_EQ(search.warnings, std::vector<std::string>{"STEAM_DIR " + m_home.string() +
                                                        "/nowhere is not there, skipped"});
}

} // namespace
