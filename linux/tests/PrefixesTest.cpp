// Finding prefixes in a home laid out as each kind of place that players' tools use.

#include "linux/Launch.h"
#include "linux/Prefixes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A prefix as Wine leaves it: its two registry files and drive_c; speed < 0 holds no game key.
void MakePrefix(const fs::path& dir, const std::string& arch, int speed) {
    fs::create_directories(dir / "drive_c/windows");
    Write(dir / "system.reg",
          "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=" + arch +
              "\n\n[Software\\\\Wine] 1\n");
    std::string user = "WINE REGISTRY Version 2\n;; All keys relative to "
                       "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=" +
                       arch + "\n\n[Control Panel\\\\Desktop] 1\n\"LogPixels\"=dword:00000060\n";
    if (speed >= 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", speed);
        user += "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1\n"
                "\"Game Speed\"=dword:" +
                std::string(value) + "\n";
    }
    Write(dir / "user.reg", user);
}

class PrefixesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-home-XXXXXX";
        m_home = mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_home); }

    struct Seen {
        std::string path, origin, wine, arch;
        bool game;
        bool operator==(const Seen&) const = default;
        friend void PrintTo(const Seen& s, std::ostream* os) {
            *os << s.path << " (" << s.arch << ", " << s.origin << ", wine '" << s.wine << "'"
                << (s.game ? ", game" : "") << ")";
        }
    };
    std::vector<Seen> Find(Search& search) {
        search.home = m_home.string();
        std::vector<Seen> seen;
        for (const Prefix& p : FindPrefixes(search))
            seen.push_back({p.path, p.origin, p.wine, p.arch, p.HasGame()});
        return seen;
    }

    fs::path m_home;
};

TEST_F(PrefixesTest, FindsEachKindOfPlaceOnceWithItsArchitectureOriginAndWine) {
    const fs::path& h = m_home;
    MakePrefix(h / ".wine", "win64", 42);
    MakePrefix(h / ".wine-aoe2", "win32", 15);
    MakePrefix(h / ".local/share/wineprefixes/aoe2", "win32", -1);
    MakePrefix(h / "Games/age-of-empires-ii", "win32", 60);
    Write(h / ".config/lutris/games/age-of-empires-ii-1700000000.yml",
          "game:\n  exe: drive_c/AoE2/empires2.exe\n  prefix: " +
              (h / "Games/age-of-empires-ii").string() +
              "\nsystem: {}\nwine:\n  version: lutris-7.2-2-x86_64\n");
    MakePrefix(h / ".PlayOnLinux/wineprefix/AoE2", "win32", 1);
    MakePrefix(h / ".local/share/bottles/bottles/Games", "win64", 160);
    MakePrefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/AoK", "win64", 2);
    // Steam: the home library and a second one on another disk.
    const fs::path second = h / "disk2/SteamLibrary";
    Write(h / ".local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
              (h / ".local/share/Steam").string() + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
              second.string() + "\"\n\t}\n}\n");
    MakePrefix(h / ".local/share/Steam/steamapps/compatdata/2784070513/pfx", "win64", 30);
    MakePrefix(second / "steamapps/compatdata/3000000001/pfx", "win64", 31);
    Write(second / "steamapps/compatdata/3000000001/config_info",
          "7.0-6\n" +
              (h / ".local/share/Steam/steamapps/common/Proton 7.0/files/share/fonts/").string() +
              "\n");
    // The same prefix again through a symlink, and a folder that only looks like a prefix.
    fs::create_directory_symlink(h / ".wine", h / ".wine-link");
    fs::create_directories(h / ".local/share/wineprefixes/fake");
    Write(h / ".local/share/wineprefixes/fake/system.reg", "WINE REGISTRY Version 2\n");
    Write(h / ".local/share/wineprefixes/fake/user.reg", "WINE REGISTRY Version 2\n");

    Search search;
    search.winePrefix = (h / ".wine-aoe2").string();
    const std::string proton =
        (h / ".local/share/Steam/steamapps/common/Proton 7.0/files/bin/wine").string();
    const std::vector<Seen> expected = {
        {(h / ".wine-aoe2").string(), "WINEPREFIX", "", "win32", true},
        {(h / ".wine").string(), "~/.wine", "", "win64", true},
        {(h / ".local/share/wineprefixes/aoe2").string(), "winetricks", "", "win32", false},
        {(h / "Games/age-of-empires-ii").string(), "Lutris game age-of-empires-ii-1700000000",
         (h / ".local/share/lutris/runners/wine/lutris-7.2-2-x86_64/bin/wine").string(), "win32",
         true},
        {(h / ".PlayOnLinux/wineprefix/AoE2").string(), "PlayOnLinux", "", "win32", true},
        {(h / ".local/share/bottles/bottles/Games").string(), "Bottles", "", "win64", true},
        {(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/AoK").string(),
         "Bottles (Flatpak)", "", "win64", true},
        {(h / ".local/share/Steam/steamapps/compatdata/2784070513/pfx").string(),
         "Steam app 2784070513", "", "win64", true},
        {(second / "steamapps/compatdata/3000000001/pfx").string(), "Steam app 3000000001", proton,
         "win64", true},
    };
    EXPECT_EQ(Find(search), expected);
    EXPECT_TRUE(search.warnings.empty());
}

TEST_F(PrefixesTest, SearchFoldersAreLookedAtThemselvesAndInside) {
    MakePrefix(m_home / "mine/one", "win64", 5);
    MakePrefix(m_home / "mine/two", "win32", -1);
    Search search;
    search.extra = {(m_home / "mine").string(), (m_home / "mine/one").string()};
    const std::string origin = "--search " + (m_home / "mine").string();
    EXPECT_EQ(Find(search), (std::vector<Seen>{
                                {(m_home / "mine/one").string(), origin, "", "win64", true},
                                {(m_home / "mine/two").string(), origin, "", "win32", false},
                            }));
}

// Wine updates a prefix whose stamp is not its own wine.inf's time.
TEST_F(PrefixesTest, UpdateStampDecidesWhetherAWineWouldUpdateThePrefix) {
    const fs::path root = m_home / "wine-9";
    Write(root / "share/wine/wine.inf", "[Version]\n");
    struct stat st {};
    stat((root / "share/wine/wine.inf").c_str(), &st);
    const fs::path prefix = m_home / "pfx";
    MakePrefix(prefix, "win64", 42);
    EXPECT_TRUE(WouldUpdate(root.string(), prefix.string())); // no stamp yet
    Write(prefix / ".update-timestamp", std::to_string(st.st_mtime) + "\n");
    EXPECT_FALSE(WouldUpdate(root.string(), prefix.string()));
    Write(prefix / ".update-timestamp", "1600000000\n");
    EXPECT_TRUE(WouldUpdate(root.string(), prefix.string()));
    Write(prefix / ".update-timestamp", "disable\n");
    EXPECT_FALSE(WouldUpdate(root.string(), prefix.string()));
}

TEST_F(PrefixesTest, A32BitWineIsOneWithThe32BitUnixSide) {
    EXPECT_FALSE(CanRun32Bit((m_home / "wine64-only").string()));
    fs::create_directories(m_home / "wine/lib/wine/i386-unix");
    EXPECT_TRUE(CanRun32Bit((m_home / "wine").string()));
}

} // namespace
