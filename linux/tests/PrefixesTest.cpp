// Finding prefixes in homes laid out as each launcher lays them out, its files written in that
// launcher's own formats.

#include "linux/Prefixes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Parent folders are made first, so a test can write a deep path in one call; an existing file is
// cut to the new text, which is how a case empties a registry file.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A prefix as Wine leaves it: its two registry files and drive_c; speed < 0 holds no game key.
void MakePrefix(const fs::path& dir, const std::string& arch, int speed) {
    // The drive_c/windows folder is part of what the cases treat as a prefix: removing drive_c
    // makes one drop out of the list.
    fs::create_directories(dir / "drive_c/windows");
    // The doubled escapes put two backslashes in each key, as Wine's registry files have them; the
    // arch written here is the one each case expects to see back.
    Write(dir / "system.reg",
          "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=" + arch +
              "\n\n[Software\\\\Wine] 1\n");
    std::string user = "WINE REGISTRY Version 2\n;; All keys relative to "
                       "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=" +
                       arch + "\n\n[Control Panel\\\\Desktop] 1\n\"LogPixels\"=dword:00000060\n";
    // The speed goes in as eight hex digits: 15 is written dword:0000000f, 160 dword:000000a0. A
    // prefix given -1 must still be found, as the Heroic Empty and --search cases show.
    if (speed >= 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", speed);
        user += "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1\n"
                "\"Game Speed\"=dword:" +
                std::string(value) + "\n";
    }
    Write(dir / "user.reg", user);
}

// What the list shows of a prefix: path relative to the home, origin, Wine, architecture.
struct Seen {
    std::string path, origin, wine, arch;
    // The defaulted comparison lets EXPECT_EQ compare whole lists of Seen, and PrintTo makes a
    // failure print each entry readably instead of as bytes.
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os) {
        *os << "{" << s.path << " | " << s.origin << " | " << s.wine << " | " << s.arch << "}";
    }
};

// "~/x" for a path below home; a Wine as kind:program:name (program relative to home too).
std::string Relative(const fs::path& home, const std::string& path) {
    // The trailing slash keeps a sibling from matching: home /tmp/q-ab turns /tmp/q-ab/x into ~/x
    // but leaves /tmp/q-abc/x and the home itself as they are.
    const std::string h = home.string() + "/";
    return path.rfind(h, 0) == 0 ? "~/" + path.substr(h.size()) : path;
}

std::string WineText(const fs::path& home, const WineChoice& wine) {
    // The array is indexed by the kind's integer value, and Unnamed returns early with an empty
    // text. A full result looks like proton:~/Proton-9:Proton 9:~/heroic/proton, the compatibility
    // folder added only when one is set.
    static const char* const kinds[] = {"", "system", "wine", "proton"};
    if (wine.kind == WineChoice::Kind::Unnamed) return "";
    std::string text = std::string(kinds[static_cast<int>(wine.kind)]) + ":" +
                       Relative(home, wine.program) + ":" + wine.name;
    if (!wine.compatData.empty()) text += ":" + Relative(home, wine.compatData);
    return text;
}

// make lays out the home and fills the environment the search sees; expected lists the prefixes in
// numbering order, so order matters as much as content.
struct Case {
    const char* name;
    std::function<void(const fs::path& home, std::map<std::string, std::string>& env)> make;
    std::vector<Seen> expected;
    std::vector<std::string> warnings; // each with the home as "~"
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class PrefixesTest : public ::testing::TestWithParam<Case> {
protected:
    // mkdtemp gives every case a fresh, empty home; canonical resolves any links in its path so
    // that the home's string is the resolved form that Relative and the warning rewriting look
    // for.
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-home-XXXXXX";
        m_home = fs::canonical(mkdtemp(pattern));
    }
    // Removing the whole tree here keeps a failed case from leaving its home behind.
    void TearDown() override { fs::remove_all(m_home); }
    fs::path m_home;
};

TEST_P(PrefixesTest, FindsEachPrefixOnceWithItsOriginAndWine) {
    const Case& c = GetParam();
    // The environment starts as the map in Search, so only variables a case sets are seen.
    Search search;
    search.home.dir = m_home.string();
    c.make(m_home, search.home.env);
    std::vector<Seen> seen;
    size_t number = 0;
    // Numbers must run 1, 2, 3 in the order FindPrefixes returns its prefixes.
    for (const Prefix& p : FindPrefixes(search)) {
        EXPECT_EQ(p.number, ++number);
        seen.push_back({Relative(m_home, p.path), p.origin, WineText(m_home, p.wine), p.arch});
    }
    EXPECT_EQ(seen, c.expected);
    std::vector<std::string> warnings;
    const std::string home = m_home.string();
    for (const std::string& w : search.warnings) {
        std::string text;
        size_t from = 0;
        // Every occurrence of the home is replaced, so
        // /tmp/quorvel-home-ab12/.wine-empty/system.reg is empty becomes ~/.wine-empty/system.reg
        // is empty; a warning without the home is kept whole by the final append.
        for (size_t at; (at = w.find(home, from)) != std::string::npos; from = at + home.size())
            text.append(w, from, at - from).append("~");
        warnings.push_back(text.append(w, from));
    }
    EXPECT_EQ(warnings, c.warnings);
}

// It ends at prefix: so each case appends its own prefix value and whatever follows.
const std::string LutrisGame = "game:\n  exe: drive_c/AoE2/empires2.exe\n  prefix: ";

const Case Cases[] = {
    {"Wine",
     [](const fs::path& h, auto& env) {
         // Set through WINEPREFIX, this prefix comes first in the expected list, ahead of ~/.wine.
         MakePrefix(h / "aoe2", "win32", 15);
         env["WINEPREFIX"] = (h / "aoe2").string();
         MakePrefix(h / ".wine", "win64", 42);
         // Reached through the link as well, ~/.wine must still be listed once, under its own
         // path.
         fs::create_directory_symlink(h / ".wine", h / ".wine-link"); // the same one again
         MakePrefix(h / ".wine-backup", "win64", 1);
         fs::remove_all(h / ".wine-backup/drive_c"); // registry files alone are no prefix
     },
     {{"~/aoe2", "WINEPREFIX", "", "win32"}, {"~/.wine", "~/.wine", "", "win64"}},
     {}},
    {"WinetricksWithWinePrefixes",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / "tricks/aoe2", "win32", 15);
         MakePrefix(h / ".local/share/wineprefixes/other", "win32", 15); // not looked at then
         // Both a WINE_PREFIXES folder and XDG_DATA_HOME/wineprefixes give the origin winetricks.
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
    // Lutris' YAML as its files may have it: quoted, flow style, comments, anchors, a missing
    // version taken from runners/wine.yml, a missing prefix (no prefix then).
    {"Lutris",
     [](const fs::path& h, auto&) {
         const fs::path games = h / ".config/lutris/games";
         MakePrefix(h / "Games/a", "win64", 1);
         // Quoted value with a comment after it: the prefix is the path inside the quotes, and the
         // quoted version lutris-7.2 is the one installed below.
         Write(games / "a-1.yml", LutrisGame + "\"" + (h / "Games/a").string() +
                                      "\"  # quoted\nwine:\n  version: 'lutris-7.2'\n");
         MakePrefix(h / "Games/b", "win64", 2);
         Write(games / "b-2.yml",
               "game: {prefix: " + (h / "Games/b").string() + "}\nwine: {version: wine-ge-8}\n");
         MakePrefix(h / "Games/c", "win64", 3);
         // The prefix comes through an anchor and alias and starts with ~; with no wine section,
         // the version lutris-8.0 from runners/wine.yml applies.
         Write(games / "c-3.yml", "# made by hand\npaths:\n  aoe: &aoe ~/Games/c\n"
                                  "game:\n  prefix: *aoe\n");
         Write(h / ".config/lutris/runners/wine.yml", "wine:\n  version: lutris-8.0\n");
         // A game without a prefix is not listed at all.
         Write(games / "d-4.yml", "game:\n  exe: x.exe\nwine:\n  version: lutris-7.2\n");
         fs::create_directories(h / ".local/share/lutris/runners/wine/lutris-7.2/bin");
         Write(h / ".local/share/lutris/runners/wine/lutris-7.2/bin/wine", "#!/bin/sh\n");
     },
     {{"~/Games/a", "Lutris game a-1",
       "wine:~/.local/share/lutris/runners/wine/lutris-7.2/bin/wine:lutris-7.2", "win64"},
      {"~/Games/b", "Lutris game b-2",
       "wine:~/.local/share/lutris/runners/wine/wine-ge-8/bin/wine:wine-ge-8", "win64"},
      {"~/Games/c", "Lutris game c-3",
       "wine:~/.local/share/lutris/runners/wine/lutris-8.0/bin/wine:lutris-8.0", "win64"}},
     {}},
    // No version anywhere: the newest runner installed, else the system's Wine; the Flatpak
    // Lutris with its own runners; a file that is not YAML is said and skipped.
    {"LutrisDefaultsAndFlatpak",
     [](const fs::path& h, auto&) {
         MakePrefix(h / "Games/a", "win64", 1);
         Write(h / ".local/share/lutris/games/a-1.yml", LutrisGame + "~/Games/a\n");
         // lutris-10.0 is expected over lutris-9.1, so runners are compared as version numbers,
         // not as text.
         for (const char* v : {"lutris-7.2", "lutris-10.0", "lutris-9.1"})
             fs::create_directories(h / ".local/share/lutris/runners/wine" / v / "bin");
         const fs::path flatpak = h / ".var/app/net.lutris.Lutris";
         MakePrefix(h / "Games/b", "win32", 2);
         // The Flatpak game has no version and there are no Flatpak runners, so it gets the
         // system's Wine, the same as the explicit version system of c-3.
         Write(flatpak / "data/lutris/games/b-2.yml", LutrisGame + "~/Games/b\n");
         MakePrefix(h / "Games/c", "win32", 3);
         Write(flatpak / "data/lutris/games/c-3.yml",
               LutrisGame + "~/Games/c\nwine:\n  version: system\n");
         // Broken YAML: the expected warning quotes the parser's own message, and the other games
         // are still found.
         Write(flatpak / "data/lutris/games/d-4.yml", "game: [prefix: {\n");
     },
     {{"~/Games/a", "Lutris game a-1",
       "wine:~/.local/share/lutris/runners/wine/lutris-10.0/bin/wine:lutris-10.0", "win64"},
      {"~/Games/b", "Lutris (Flatpak) game b-2", "system::system", "win32"},
      {"~/Games/c", "Lutris (Flatpak) game c-3", "system::system", "win32"}},
     {"cannot read ~/.var/app/net.lutris.Lutris/data/lutris/games/d-4.yml: yaml-cpp: error at "
      "line 2, column 1: end of map flow not found, skipped"}},
    {"Heroic",
     [](const fs::path& h, auto&) {
         // Folders below Heroic's default Prefixes are listed by their own paths and named after
         // the folder in the origin: a pfx inside one is listed as the prefix, named after its
         // parent.
         MakePrefix(h / "Games/Heroic/Prefixes/default/Age of Empires II", "win64", 5);
         MakePrefix(h / "Games/Heroic/Prefixes/default/Proton Game/pfx", "win64", 6);
         MakePrefix(h / "Games/Heroic/Prefixes/default/Empty", "win64", -1);
         MakePrefix(h / "heroic/aoe2", "win64", 7);
         Write(
             h / ".config/heroic/GamesConfig/Aoe2App.json",
             R"({"Aoe2App": {"winePrefix": ")" + (h / "heroic/aoe2").string() +
                 R"(", "wineVersion": {"bin": "/opt/wine-9/bin/wine", "name": "Wine 9", "type": "wine"}}})");
         MakePrefix(h / "heroic/proton/pfx", "win64", 8);
         Write(
             h / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/P.json",
             R"({"P": {"winePrefix": "~/heroic/proton", "wineVersion": {"bin": "~/Proton-9/proton", "name": "Proton 9", "type": "proton"}}})");
     },
     {{"~/heroic/aoe2", "Heroic game Aoe2App", "wine:/opt/wine-9/bin/wine:Wine 9", "win64"},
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
         // A runner name becomes a path under Bottles' runners folder, while a sys-wine- name is
         // expected as the system's Wine under that name.
         Write(data / "bottles/Games/bottle.yml",
               "Arch: win64\nName: Games\nRunner: soda-9.0-1\nPath: Games\n");
         MakePrefix(data / "bottles/Old", "win32", 2);
         // The listed name is the bottle.yml Name, Old one, not the folder's.
         Write(data / "bottles/Old/bottle.yml",
               "Arch: win32\nName: Old one\nRunner: sys-wine-9.0\n");
         // custom_bottles_path adds another folder of bottles; Extra there has no bottle.yml, so
         // it is named after its folder and has no Wine.
         Write(data / "data.yml", "custom_bottles_path: " + (h / "more").string() + "\n");
         MakePrefix(h / "more/Extra", "win64", 3);
         // A bottle made at a path of its own keeps only its record in bottles/.
         MakePrefix(h / "elsewhere/AoK", "win64", 4);
         Write(data / "bottles/AoK/bottle.yml",
               "Name: AoK\nRunner: caffe-7.20\nCustom_Path: true\nPath: " +
                   (h / "elsewhere/AoK").string() + "\n");
         // The Flatpak Bottles data is searched too, giving the origin Bottles (Flatpak) bottle F.
         MakePrefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/F", "win64", 5);
     },
     {{"~/elsewhere/AoK", "Bottles bottle AoK",
       "wine:~/.local/share/bottles/runners/caffe-7.20/bin/wine:caffe-7.20", "win64"},
      {"~/.local/share/bottles/bottles/Games", "Bottles bottle Games",
       "wine:~/.local/share/bottles/runners/soda-9.0-1/bin/wine:soda-9.0-1", "win64"},
      {"~/.local/share/bottles/bottles/Old", "Bottles bottle Old one", "system::sys-wine-9.0",
       "win32"},
      {"~/more/Extra", "Bottles bottle Extra", "", "win64"},
      {"~/.var/app/com.usebottles.bottles/data/bottles/bottles/F", "Bottles (Flatpak) bottle F", "",
       "win64"}},
     {}},
    {"SmallerLaunchers",
     [](const fs::path& h, auto&) {
         MakePrefix(h / "Games/umu/umu-default", "win64", 1);
         // pfx links back to the folder itself, so the umu prefix must appear once, as
         // umu-default.
         fs::create_directory_symlink(".", h / "Games/umu/umu-default/pfx");
         MakePrefix(h / "Faugus/aoe2", "win64", 2);
         MakePrefix(h / "PortProton/data/prefixes/DEFAULT", "win64", 3);
         MakePrefix(h / ".PlayOnLinux/wineprefix/AoE2", "win32", 4);
         // ARCH=x86 and VERSION=4.3.4 give the expected Wine
         // ~/.PlayOnLinux/wine/linux-x86/4.3.4/bin/wine.
         Write(h / ".PlayOnLinux/wineprefix/AoE2/playonlinux.cfg", "ARCH=x86\nVERSION=4.3.4\n");
         MakePrefix(h / ".cxoffice/Games", "win64", 5);
     },
     {{"~/Games/umu/umu-default", "umu-launcher umu-default", "", "win64"},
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
         // The trailing slash must not make the WINEPREFIX path a second folder.
         env["WINEPREFIX"] = (h / "Games/aoe2").string() + "/";
         Write(h / ".config/lutris/games/aoe2-1.yml",
               LutrisGame + "~/Games/aoe2\nwine:\n  version: lutris-7.2\n");
     },
     {{"~/Games/aoe2", "Lutris game aoe2-1",
       "wine:~/.local/share/lutris/runners/wine/lutris-7.2/bin/wine:lutris-7.2", "win64"}},
     {}},
    // Each thing that cannot be used is one line, and costs nothing more.
    {"WhatCannotBeReadIsSaidOnce",
     [](const fs::path& h, auto& env) {
         MakePrefix(h / ".wine-dangling", "win64", 1);
         fs::remove_all(h / ".wine-dangling/drive_c");
         // A drive_c that is a link to a missing folder gives the dangling warning rather than
         // counting as a prefix.
         fs::create_directory_symlink(h / "gone", h / ".wine-dangling/drive_c");
         MakePrefix(h / ".wine-empty", "win64", 1);
         // An empty system.reg gives its own warning, though drive_c is there.
         Write(h / ".wine-empty/system.reg", "");
         fs::create_directories(h / "Games");
         // A folder linking to itself must end the walk: no prefix and no warning come of it.
         fs::create_directory_symlink(h / "Games", h / "Games/loop");
         env["WINEPREFIX"] = (h / ".wine-empty").string();
         env["WINE_PREFIXES"] = h.string(); // each of them reached a second time
     },
     {},
     {"~/.wine-empty/system.reg is empty; the prefix is skipped",
      "~/.wine-dangling: its drive_c links to ~/gone, which is not there; skipped"}},
};

// The case's name becomes the test's name, so names hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Homes, PrefixesTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SearchFolders, AreLookedAtThemselvesAndInsideAndAMissingOneIsSaid) {
    char pattern[] = "/tmp/quorvel-home-XXXXXX";
    const fs::path home = fs::canonical(mkdtemp(pattern));
    MakePrefix(home / "mine/one", "win64", 5);
    MakePrefix(home / "mine/two", "win32", -1);
    Search search;
    search.home.dir = home.string();
    // mine is searched inside, mine/one is also given itself, and nonexistent is missing; one must
    // still be listed once, under the origin of mine.
    search.home.extra = {(home / "mine").string(), (home / "mine/one").string(),
                         (home / "nonexistent").string()};
    std::vector<std::string> found;
    for (const Prefix& p : FindPrefixes(search))
        found.push_back(p.origin + " " + p.path);
    // two has no game key and is still found, so every prefix the search folder holds is listed.
    const std::string origin = "--search " + (home / "mine").string();
    EXPECT_EQ(found, (std::vector<std::string>{origin + " " + (home / "mine/one").string(),
                                               origin + " " + (home / "mine/two").string()}));
    EXPECT_EQ(search.warnings,
              std::vector<std::string>{"--search " + (home / "nonexistent").string() +
                                       ": no such folder"});
    // EXPECT_EQ does not stop the test, so this cleanup runs even when a check failed.
    fs::remove_all(home);
}

} // namespace
