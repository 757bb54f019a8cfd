// Starting Quorvel: stand-in Wines, Protons and runtimes (small scripts) laid out as each kind
// of installation lays itself out; they record how they were called and exit with 7.

#include "linux/start/Launch.h"
#include "linux/files/Programs.h"
#include "linux/wine/WineInstall.h"
#include "linux/wine/WineToUse.h"
#include "linux/wine/Wineserver.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using start::Host;
using start::Launch;
using start::PlanLaunch;

namespace {

// Renders the file's modification time in whole seconds as decimal text, the same form Wine writes
// into .update-timestamp, so a stamp built from it matches that Wine's wine.inf exactly and reads
// as "no update due".
std::string MTime(const fs::path& file) {
    struct stat st {};
    stat(file.c_str(), &st);
    return std::to_string(st.st_mtime);
}

// Every file in dir with its size and time, to see that nothing was written.
std::string Snapshot(const fs::path& dir) {
    // Uses lstat, so a symbolic link is recorded as the link itself and not what it points to.
    // Times keep nanoseconds, so a rewrite within the same second still changes the text; two
    // equal snapshots mean no entry was added, removed, resized or touched.
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        struct stat st {};
        lstat(entry.path().c_str(), &st);
        out += entry.path().string() + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

// A planned start as a table row expects it: its command (empty: refused), and parts of its
// refusal and its question ("" for none).
void ExpectPlan(const Launch& launch, const char* what, const std::vector<std::string>& argv,
                const std::string& error, const std::string& question) {
    // The command must match element for element, while the error and question are matched only by
    // substring. An empty expectation demands an empty actual text, so an unexpected refusal or
    // question fails the row.
    EXPECT_EQ(launch.argv, argv) << what << ": " << launch.error;
    if (error.empty())
        EXPECT_EQ(launch.error, "") << what;
    else
        EXPECT_NE(launch.error.find(error), std::string::npos) << what << ": " << launch.error;
    if (question.empty())
        EXPECT_EQ(launch.question, "") << what;
    else
        EXPECT_NE(launch.question.find(question), std::string::npos)
            << what << ": " << launch.question;
}

// Mode 0755: the owner may write, and everyone may read and execute, so the scripts written with
// it can be run by exec.
const auto Exec755 = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;

// Every path the planner looks at comes from Host and points inside one temporary folder: the
// share with the two exe files, a PATH, the server base, a private proc root and a temp base. The
// test never reads the real system's Wines or processes.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("launch");
        // Two exe files, one in share and one in share/x86; a 32-bit prefix is expected to get the
        // x86 one. Their content is only the two bytes "MZ".
        m_host.share = (m_dir / "share").string();
        WriteFile(m_dir / "share/quorvel.exe", "MZ");
        WriteFile(m_dir / "share/x86/quorvel.exe", "MZ");
        // PATH is a single folder that is never created, so no wine is found on it unless a test
        // gives a Host another PATH.
        m_host.path = (m_dir / "nowine").string();
        m_host.serverBase = (m_dir / "srv").string();
        m_host.procRoot = (m_dir / "proc").string();
        m_host.tempBase = (m_dir / "tmp").string();
        // An empty proc root means no process is found running, so no wineserver counts as running
        // until a test builds entries under it.
        fs::create_directories(m_dir / "proc");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A program that writes its arguments and the Wine and Steam variables it got to record.
    void StandIn(const fs::path& program) {
        // The script prints $0 and each argument on its own line, then only the WINE,
        // STEAM_COMPAT, GAMEID, PROTONPATH and STORE variables, sorted, into m_dir/record. It
        // exits with 7, which Run tells apart from the 3 that a failed exec gives.
        WriteFile(program,
                  "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; env | grep -E "
                  "'^(WINE|STEAM_COMPAT|GAMEID=|PROTONPATH=|STORE=)' "
                  "| sort; } >'" +
                      (m_dir / "record").string() + "'\nexit 7\n",
                  Exec755);
    }

    // A Wine installed in dir as Wine installs itself: bin/wine, bin/wineserver, the unix and
    // Windows sides named in sides (under lib/), share/wine/wine.inf.
    fs::path Wine(const std::string& name, std::vector<std::string> sides, bool inf = true) {
        // A side whose name contains ".dll" becomes a file holding "MZ"; any other side becomes an
        // empty folder. Only these entries tell the installation readers which halves exist.
        const fs::path root = m_dir / name;
        StandIn(root / "bin/wine");
        StandIn(root / "bin/wineserver");
        for (const std::string& side : sides)
            if (side.find(".dll") != std::string::npos)
                WriteFile(root / side, "MZ");
            else
                fs::create_directories(root / side);
        if (inf) {
            // Each Wine's own time, as two Wine releases have: a stamp tells them apart.
            WriteFile(root / "share/wine/wine.inf", "[Version]\n");
            // m_wines grows by one with each call, so the first Wine's wine.inf is one hour old,
            // the second's two hours, and so on. A prefix stamped by one Wine therefore reads as
            // outdated to any other.
            fs::last_write_time(root / "share/wine/wine.inf",
                                fs::file_time_type::clock::now() - std::chrono::hours(++m_wines));
        }
        return root;
    }
    fs::path Wine64() { return Wine("wine64", {"lib/wine/x86_64-unix"}); }
    fs::path WineBoth() { return Wine("wine", {"lib/wine/x86_64-unix", "lib/wine/i386-unix"}); }

    // A prefix that wine (a root from Wine()) set up last: its stamp is that wine.inf's time.
    fs::path Prefix(const std::string& name, const fs::path& setUpBy = {}) {
        // Without setUpBy no .update-timestamp is written, which WineWouldUpdate treats as a
        // prefix still to be updated.
        const fs::path dir = m_dir / name;
        fs::create_directories(dir / "drive_c");
        WriteFile(dir / "system.reg", "WINE REGISTRY Version 2\n");
        WriteFile(dir / "user.reg", "WINE REGISTRY Version 2\n");
        if (!setUpBy.empty())
            WriteFile(dir / ".update-timestamp", MTime(setUpBy / "share/wine/wine.inf") + "\n");
        return dir;
    }

    // Inside the class, the name Prefix refers to the member function, so the prefix type must be
    // named as ::Prefix.
    static ::Prefix Of(const fs::path& dir, const std::string& arch, WineChoice wine = {}) {
        ::Prefix p;
        p.path = dir.string();
        p.arch = arch;
        p.wine = std::move(wine);
        return p;
    }
    static WineChoice Named(const fs::path& program, const std::string& name) {
        WineChoice w;
        w.kind = WineChoice::Kind::Wine;
        w.program = program.string();
        w.name = name;
        return w;
    }

    // A Steam library with Proton `name` (prefix version 9.0-100, requiring tool, "" none) and
    // the app 480's prefix in compatdata, set up by it at `version`.
    WineChoice Steam(const std::string& name, const std::string& tool, const std::string& version) {
        // The library's Proton gets a proton script, a Wine under files with both unix sides, and
        // a wine.inf. App 480's prefix is stamped with that wine.inf's time, so Wine sees no
        // update due; only the version file can make Proton ask about an upgrade.
        const fs::path lib = m_dir / "steam";
        const fs::path proton = lib / "steamapps/common" / name;
        StandIn(proton / "proton");
        // The line goes after the script's exit 7, so running the script never reaches it; it is
        // there only to be read as text for the Proton's prefix version.
        std::ofstream(proton / "proton", std::ios::app) << "CURRENT_PREFIX_VERSION=\"9.0-100\"\n";
        if (!tool.empty())
            WriteFile(proton / "toolmanifest.vdf",
                      "\"manifest\"\n{\n  \"version\" \"2\"\n  \"commandline\" \"/proton %verb%\"\n"
                      "  \"require_tool_appid\" \"" +
                          tool + "\"\n}\n");
        StandIn(proton / "files/bin/wine");
        fs::create_directories(proton / "files/lib/wine/i386-unix");
        fs::create_directories(proton / "files/lib64/wine/x86_64-unix");
        WriteFile(proton / "files/share/wine/wine.inf", "[Version]\n");
        const fs::path data = lib / "steamapps/compatdata/480";
        Prefix("steam/steamapps/compatdata/480/pfx");
        // The stamp has no trailing newline, unlike Prefix's; a number read up to its last digit
        // still matches.
        WriteFile(data / "pfx/.update-timestamp", MTime(proton / "files/share/wine/wine.inf"));
        // With version "" no version file exists, which the planner reports as "(none)".
        if (!version.empty()) WriteFile(data / "version", version + "\n");
        WineChoice w;
        w.kind = WineChoice::Kind::Proton;
        w.program = proton.string();
        w.name = name;
        w.compatData = data.string();
        w.steamRoot = lib.string();
        w.libraries = {lib.string()};
        return w;
    }
    // Installs a runtime as Steam lays one out: an appmanifest in steamapps that ties appId to the
    // install folder, and an executable _v2-entry-point in common/folder. A Proton whose manifest
    // requires this appId is then found; the folder is returned.
    fs::path Runtime(const std::string& appId, const std::string& folder) {
        const fs::path lib = m_dir / "steam";
        WriteFile(lib / ("steamapps/appmanifest_" + appId + ".acf"),
                  "\"AppState\"\n{\n\t\"appid\"\t\t\"" + appId + "\"\n\t\"installdir\"\t\t\"" +
                      folder + "\"\n}\n");
        StandIn(lib / "steamapps/common" / folder / "_v2-entry-point");
        return lib / "steamapps/common" / folder;
    }

    // Exec in a child with contradicting variables inherited; its exit status and what the
    // stand-in recorded.
    std::pair<int, std::string> Run(const Launch& launch) {
        // The record is removed first, so one left over from an earlier Run cannot pass for this
        // run's. The variables are set only in the child, so the test process keeps its own
        // environment.
        fs::remove(m_dir / "record");
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("WINEARCH", "win32", 1);
            setenv("WINESERVER", "/opt/other/wineserver", 1);
            setenv("WINELOADER", "/opt/other/wine", 1);
            setenv("WINEDLLPATH", "/opt/other/lib", 1);
            setenv("WINEPREFIX", "/home/someone/.wine", 1);
            // The expected records keep WINEDEBUG=-all, so this variable passes through, while the
            // other five show up replaced or absent.
            setenv("WINEDEBUG", "-all", 1);
            // Whatever the test bed set for its own Wine is not this test's business.
            unsetenv("WINEDLLOVERRIDES");
            Exec(launch.argv, launch.set, launch.unset);
            // Reached only when Exec returns, that is, when the program could not be started; a
            // test checks for exactly 3.
            _exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal gives -1, which no test expects.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(m_dir / "record")};
    }

    fs::path m_dir;
    Host m_host;
    // The number of Wines with a wine.inf made so far; it sets how many hours each new wine.inf is
    // backdated.
    int m_wines = 0;
};

// Wine's own rule (wineboot's update_timestamp): the stamp against wine.inf's time.
TEST_F(LaunchTest, UpdateStampIsReadAsWinebootReadsIt) {
    const fs::path inf = m_dir / "wine/share/wine/wine.inf";
    WriteFile(inf, "[Version]\n");
    // t is wine.inf's time as text; the cases compare stamps against it. With "  \t" + t, leading
    // blanks are skipped and the number equals t, so no update. With " disable" the text does not
    // begin with "disable", and the number read is 0, not t, so an update.
    const std::string t = MTime(inf);
    using wine::Update;
    struct Case {
        const char* what;
        std::string stamp; // "-" for none
        Update expected;
    } cases[] = {
        {"no stamp: created", "-", Update::Yes},
        {"its time", t + "\n", Update::No},
        {"its time after blanks, as strtoul reads", "  \t" + t, Update::No},
        {"its time then other text", t + "garbage", Update::No},
        {"another time", "1600000000\n", Update::Yes},
        {"disable", "disable\n", Update::No},
        {"anything starting with disable", "disabled by me", Update::No},
        {"disable after a blank is a number 0", " disable", Update::Yes},
        {"empty", "", Update::Yes},
        {"a number beyond 99 bytes is not read", std::string(99, ' ') + t, Update::Yes},
    };
    // Each case starts from a freshly made, empty prefix, so a stamp from the case before never
    // carries over.
    for (const Case& c : cases) {
        const fs::path prefix = m_dir / "pfx";
        fs::remove_all(prefix);
        fs::create_directories(prefix);
        if (c.stamp != "-") WriteFile(prefix / ".update-timestamp", c.stamp);
        EXPECT_EQ(wine::WineWouldUpdate(inf.string(), prefix.string()).update, c.expected)
            << c.what;
    }
    // A stamp that cannot be opened for writing (here a folder) is left alone: no update.
    fs::create_directories(m_dir / "odd/.update-timestamp");
    EXPECT_EQ(wine::WineWouldUpdate(inf.string(), (m_dir / "odd").string()).update, Update::No);
    // Root ignores file permissions and could write the read-only stamp, so that check runs only
    // for another user.
    if (geteuid() != 0) {
        WriteFile(m_dir / "ro/.update-timestamp", "1600000000\n", fs::perms::owner_read);
        EXPECT_EQ(wine::WineWouldUpdate(inf.string(), (m_dir / "ro").string()).update, Update::No);
    }
    // Without a wine.inf nobody can tell.
    EXPECT_EQ(wine::WineWouldUpdate("", (m_dir / "pfx").string()).update, Update::Unknown);
}

// Where each layout's wine.inf is, and whether it runs a 32-bit prefix.
TEST_F(LaunchTest, WineLayoutsGiveTheirWineInfAndTheir32BitAbility) {
    const fs::path both = WineBoth();
    // Debian: /usr/bin/wine -> wine-stable (a script), sides under lib/<triplet>, and the
    // 64-bit package's i386-windows holding zlib1.dll only.
    const fs::path debian = m_dir / "debian/usr";
    StandIn(debian / "bin/wine-stable");
    // A relative link, resolved next to itself, so the reader has to follow it to bin/wine-stable
    // to find the installation's root.
    fs::create_symlink("wine-stable", debian / "bin/wine");
    fs::create_directories(debian / "lib/x86_64-linux-gnu/wine/x86_64-unix");
    // An i386-windows folder holding only zlib1.dll does not count as a 32-bit half: the expected
    // refusal is the plain "cannot run 32-bit programs". The wow64 Wine below, with ntdll.dll
    // there, gets the 64-bit-prefixes-only refusal instead.
    WriteFile(debian / "lib/x86_64-linux-gnu/wine/i386-windows/zlib1.dll", "MZ");
    WriteFile(debian / "share/wine/wine.inf", "[Version]\n");
    // Debian's loader itself, in /usr/lib/wine: data in ../../share/wine.
    StandIn(debian / "lib/wine/wine64");
    // The same with wine32 installed: the i386 side in lib/i386-linux-gnu.
    const fs::path debian32 = m_dir / "debian32/usr";
    StandIn(debian32 / "lib/wine/wine64");
    fs::create_directories(debian32 / "lib/i386-linux-gnu/wine/i386-unix");
    WriteFile(debian32 / "share/wine/wine.inf", "[Version]\n");
    const fs::path wow64 =
        Wine("wow64", {"lib/wine/x86_64-unix", "lib/wine/i386-windows/ntdll.dll"});
    const fs::path only32 = Wine("wine32", {"lib/wine/i386-unix"});
    const fs::path arch = Wine("arch", {"lib/wine/x86_64-unix", "lib32/wine/i386-unix"});
    // Wine 5: ntdll.dll.so straight in lib/wine, 64-bit (ELF class 2) here.
    const fs::path old = Wine("wine5", {});
    // Per the cases, the Wine whose only ntdll.dll.so is this one in lib64 is refused for a 32-bit
    // prefix, while old32's, in lib/wine with the other class byte, is accepted.
    WriteFile(old / "lib64/wine/ntdll.dll.so", std::string("\177ELF\2", 5));
    const fs::path old32 = Wine("wine5-32", {});
    WriteFile(old32 / "lib/wine/ntdll.dll.so", std::string("\177ELF\1", 5));
    // A wrapper script in ~/bin, and a link to a runner's wine elsewhere.
    StandIn(m_dir / "home/bin/wine-wrapper");
    fs::create_directories(m_dir / "links");
    fs::create_symlink(both / "bin/wine", m_dir / "links/wine");
    // A build tree: loader/wine, dlls/ntdll, loader/wine.inf.
    StandIn(m_dir / "build/loader/wine");
    fs::create_directories(m_dir / "build/dlls/ntdll");
    WriteFile(m_dir / "build/loader/wine.inf", "[Version]\n");

    // The wrapper in home/bin has no installation around it, so its wine.inf is "" and its 32-bit
    // ability is refused as unknown, not assumed.
    struct Case {
        fs::path program;
        std::string inf;    // "" none can be told
        std::string refuse; // "" runs a 32-bit prefix; else part of the refusal
    } cases[] = {
        {both / "bin/wine", both / "share/wine/wine.inf", ""},
        {m_dir / "links/wine", both / "share/wine/wine.inf", ""},
        {debian / "bin/wine", debian / "share/wine/wine.inf",
         "cannot run 32-bit programs; on "
         "Debian and Ubuntu the package "
         "wine32"},
        {debian / "lib/wine/wine64", debian / "share/wine/wine.inf", "wine32:i386"},
        {debian32 / "lib/wine/wine64", debian32 / "share/wine/wine.inf", ""},
        {wow64 / "bin/wine", wow64 / "share/wine/wine.inf",
         "WoW64 build, which runs them in 64-bit prefixes only. Use a 64-bit prefix, or a Wine "
         "with its 32-bit half"},
        {only32 / "bin/wine", only32 / "share/wine/wine.inf", ""},
        {arch / "bin/wine", arch / "share/wine/wine.inf", ""},
        {old / "bin/wine", old / "share/wine/wine.inf", "cannot run 32-bit programs"},
        {old32 / "bin/wine", old32 / "share/wine/wine.inf", ""},
        {m_dir / "home/bin/wine-wrapper", "", "cannot run 32-bit programs"},
        {m_dir / "build/loader/wine", m_dir / "build/loader/wine.inf",
         "cannot run 32-bit programs"},
    };
    for (const Case& c : cases) {
        const wine::WineInstall wine = wine::ReadWineInstall(c.program.string());
        EXPECT_EQ(wine.wineInf, c.inf) << c.program;
        const std::string refusal = wine::Refuse32Bit(wine, "/p");
        if (c.refuse.empty()) {
            EXPECT_EQ(refusal, "") << c.program;
        } else {
            // The refusal must begin with this sentence naming the prefix path "/p" and the
            // program. The layout-specific advice may appear anywhere after it.
            EXPECT_EQ(refusal.find("/p is a 32-bit prefix and " + c.program.string() +
                                   " cannot run 32-bit programs"),
                      0u)
                << refusal;
            EXPECT_NE(refusal.find(c.refuse), std::string::npos) << refusal;
        }
    }
}

// Which command each kind of prefix starts, or why it is refused or asked about.
TEST_F(LaunchTest, EachKindOfPrefixStartsItsOwnWayOrSaysWhyNot) {
    // The "system" Wine, placed on PATH only through withSystem, has both unix sides and a wine64
    // beside its wine, and its own wine.inf time, which differs from the one that stamped "mine".
    const fs::path both = WineBoth(), wine64 = Wine64();
    const fs::path system = Wine("system", {"lib/wine/x86_64-unix", "lib/wine/i386-unix"});
    StandIn(system / "bin/wine64");
    const std::string exe = m_host.share + "/quorvel.exe",
                      exe86 = m_host.share + "/x86/quorvel.exe";
    // mine and old are stamped by WineBoth and fresh has no stamp. Old's stamp is then overwritten
    // with a different time, so WineBoth would update it and the plan asks first.
    const fs::path mine = Prefix("mine", both), fresh = Prefix("fresh"), old = Prefix("old", both);
    WriteFile(old / ".update-timestamp", "1600000000\n");
    StandIn(m_dir / "home/bin/wine-wrapper");
    const WineChoice steam = Steam("Proton 9.0", "1628350", "9.0-100");
    const fs::path pfx = m_dir / "steam/steamapps/compatdata/480/pfx";
    const fs::path sniper = Runtime("1628350", "SteamLinuxRuntime_sniper");
    const std::string proton = steam.program + "/proton";
    // Bottles' Proton runner: its own Wine's wine64, set up the prefix; inside a Steam runtime.
    const fs::path protonWine = Wine("runners/GE-Proton9-20/files", {"lib/wine/x86_64-unix"});
    StandIn(protonWine / "bin/wine64");
    const fs::path bottle = Prefix("bottle", protonWine);
    const fs::path entry =
        m_dir / "Steam/steamapps/common/SteamLinuxRuntime_sniper/_v2-entry-point";
    StandIn(entry);
    WineChoice bottles = Named(protonWine / "bin/wine64", "GE-Proton9-20");
    bottles.runtime = entry.string();
    WineChoice systemWine64;
    systemWine64.kind = WineChoice::Kind::System;
    systemWine64.wine64 = true;
    WineChoice runtimeGone = bottles;
    runtimeGone.runtime = (m_dir / "gone/_v2-entry-point").string();
    const Host noSystem = m_host;
    Host withSystem = m_host;
    // The missing folder comes first on PATH, so the lookup has to go on to system/bin to find the
    // system's wine.
    withSystem.path = (m_dir / "nowine").string() + ":" + (system / "bin").string();

    // host is a reference to noSystem or withSystem, locals of this test that outlive the table.
    // In the unnamed-Wine rows the system Wine's wine.inf time differs from the stamp WineBoth
    // left in mine, which is why those rows ask "first updates".
    struct Case {
        const char* what;
        ::Prefix prefix;
        std::string winePath;
        const Host& host;
        std::vector<std::string> argv; // empty: refused
        std::string error, question;   // parts of them; "" none
    } cases[] = {
        {"a runner that set the prefix up: nothing asked",
         Of(mine, "win64", Named(both / "bin/wine", "r")),
         "",
         noSystem,
         {(both / "bin/wine").string(), exe},
         "",
         ""},
        {"32-bit prefix, runner with its 32-bit half: the x86 exe",
         Of(mine, "win32", Named(both / "bin/wine", "r")),
         "",
         noSystem,
         {(both / "bin/wine").string(), exe86},
         "",
         ""},
        {"32-bit prefix, a 64-bit-only --wine: refused",
         Of(mine, "win32"),
         (wine64 / "bin/wine").string(),
         noSystem,
         {},
         "is a 32-bit prefix and " + (wine64 / "bin/wine").string() +
             " cannot run 32-bit programs;",
         ""},
        {"an older stamp: updates, asked",
         Of(old, "win64", Named(both / "bin/wine", "r")),
         "",
         noSystem,
         {(both / "bin/wine").string(), exe},
         "",
         "first updates the whole prefix"},
        {"a prefix without a stamp: updates, asked",
         Of(fresh, "win64"),
         "",
         withSystem,
         {(system / "bin/wine").string(), exe},
         "",
         "first updates the whole prefix"},
        {"a wrapper script: nobody can tell, asked",
         Of(mine, "win64"),
         (m_dir / "home/bin/wine-wrapper").string(),
         noSystem,
         {(m_dir / "home/bin/wine-wrapper").string(), exe},
         "",
         "cannot be told"},
        {"the system's wine for an unnamed Wine",
         Of(mine, "win64"),
         "",
         withSystem,
         {(system / "bin/wine").string(), exe},
         "",
         "first updates"},
        {"no wine at all", Of(mine, "win64"), "", noSystem, {}, "no wine program on PATH", ""},
        {"a named runner missing, the system's asked for",
         Of(mine, "win64", Named(m_dir / "gone/bin/wine", "lutris-7.2")),
         "",
         withSystem,
         {(system / "bin/wine").string(), exe},
         "",
         "the Wine lutris-7.2 (" + (m_dir / "gone/bin/wine").string() +
             "), which this prefix's "
             "launcher starts it with, is not installed. Quorvel would start with the system's "
             "wine"},
        {"a named runner missing, no other",
         Of(mine, "win64", Named(m_dir / "gone/bin/wine", "lutris-7.2")),
         "",
         noSystem,
         {},
         "the Wine lutris-7.2",
         ""},
        {"a missing --wine",
         Of(mine, "win64"),
         (m_dir / "gone/wine").string(),
         withSystem,
         {},
         "no wine program at " + (m_dir / "gone/wine").string(),
         ""},
        {"Bottles: a Proton runner's own wine64 inside the Steam runtime",
         Of(bottle, "win64", bottles),
         "",
         noSystem,
         {entry.string(), "--", (protonWine / "bin/wine64").string(), exe},
         "",
         ""},
        {"Bottles: a runtime gone since runs the Wine bare, as Bottles does",
         Of(bottle, "win64", runtimeGone),
         "",
         noSystem,
         {(protonWine / "bin/wine64").string(), exe},
         "",
         ""},
        {"Bottles: a win64 bottle's system Wine is the wine64 beside it",
         Of(mine, "win64", systemWine64),
         "",
         withSystem,
         {(system / "bin/wine64").string(), exe},
         "",
         "first updates"},
        {"Steam: Proton in its runtime",
         Of(pfx, "win64", steam),
         "",
         noSystem,
         {(sniper / "_v2-entry-point").string(), "--verb=waitforexitandrun", "--", proton,
          "waitforexitandrun", exe},
         "",
         ""},
        {"Steam: --wine is the player's plain Wine",
         Of(pfx, "win64", steam),
         (both / "bin/wine").string(),
         noSystem,
         {(both / "bin/wine").string(), exe},
         "",
         "first updates"},
    };
    // Each row plans with its own prefix, --wine path and Host; the planner is only asked for a
    // plan here and nothing is executed.
    for (const Case& c : cases) {
        const Launch launch = PlanLaunch(c.prefix, c.winePath, c.host);
        ExpectPlan(launch, c.what, c.argv, c.error, c.question);
    }
    // The runtime's container is given Quorvel's folder, and the prefix its WINEPREFIX; the list
    // names the runtime.
    EXPECT_EQ(wine::WineText(bottles, wine::ChooseWine(bottles, noSystem.path)),
              "Wine " + (protonWine / "bin/wine64").string() + " in the Steam runtime " +
                  entry.parent_path().string());
    // For a Wine inside the runtime the plan sets exactly two variables: the prefix's WINEPREFIX,
    // and the share folder passed as PRESSURE_VESSEL_FILESYSTEMS_RO.
    const Launch inRuntime = PlanLaunch(Of(bottle, "win64", bottles), "", noSystem);
    EXPECT_EQ(inRuntime.set, (std::map<std::string, std::string>{
                                 {"WINEPREFIX", bottle.string()},
                                 {"PRESSURE_VESSEL_FILESYSTEMS_RO", m_host.share}}));
}

// Steam's prefixes: the runtime the Proton names, its prefix version, a missing Proton.
TEST_F(LaunchTest, ProtonStartsInItsRuntimeAndAsksBeforeAnUpgrade) {
    const fs::path pfx = m_dir / "steam/steamapps/compatdata/480/pfx";
    const std::string exe = m_host.share + "/quorvel.exe";

    WineChoice steam = Steam("Proton 9.0", "1628350", "9.0-100");
    // The manifest requires a tool id with no appmanifest in the library yet, so the plan is
    // refused with an error naming the runtime and no command.
    Launch launch = PlanLaunch(Of(pfx, "win64", steam), "", m_host);
    EXPECT_EQ(launch.error, "Proton 9.0 runs inside Steam Linux Runtime 3.0 (sniper), which is not "
                            "installed in the Steam libraries " +
                                steam.steamRoot +
                                ". Install it in Steam: it is listed under Tools in the library");
    EXPECT_TRUE(launch.argv.empty());

    const fs::path sniper = Runtime("1628350", "SteamLinuxRuntime_sniper");
    launch = PlanLaunch(Of(pfx, "win64", steam), "", m_host);
    EXPECT_EQ(launch.question, "");
    // For Proton the map holds the compatibility data, the Steam root and the share folder, and no
    // WINEPREFIX; the record in the exec test likewise shows none.
    EXPECT_EQ(launch.set, (std::map<std::string, std::string>{
                              {"STEAM_COMPAT_DATA_PATH", steam.compatData},
                              {"STEAM_COMPAT_CLIENT_INSTALL_PATH", steam.steamRoot},
                              {"PRESSURE_VESSEL_FILESYSTEMS_RO", m_host.share}}));
    EXPECT_EQ(launch.Describe(), exe + " in " + pfx.string() + " with Proton 9.0 (" +
                                     steam.program + ") in Steam Linux Runtime 3.0 (sniper) (" +
                                     sniper.string() + ")");

    // Set up by an older Proton, or never: Proton would upgrade it first.
    WriteFile(steam.compatData + "/version", "8.0-104\n");
    // Compared against the 9.0-100 written into the proton script, the older version file turns
    // the plan into a question, not a refusal.
    EXPECT_NE(PlanLaunch(Of(pfx, "win64", steam), "", m_host)
                  .question.find("Proton 9.0 first upgrades the prefix from version "
                                 "8.0-104 to 9.0-100."),
              std::string::npos);
    fs::remove(steam.compatData + "/version");
    EXPECT_NE(PlanLaunch(Of(pfx, "win64", steam), "", m_host).question.find("from version (none)"),
              std::string::npos);

    // Soldier, named by name; a Proton that requires no runtime runs bare, as Steam runs it.
    fs::remove_all(m_dir / "steam");
    steam = Steam("Proton 6.3", "1391110", "9.0-100");
    EXPECT_NE(PlanLaunch(Of(pfx, "win64", steam), "", m_host)
                  .error.find("Steam Linux Runtime 2.0 (soldier), which is not installed"),
              std::string::npos);
    fs::remove_all(m_dir / "steam");
    // No tool id means no toolmanifest.vdf, so the command is the proton script with its verb,
    // with no runtime entry point in front of it.
    steam = Steam("Proton 5.0", "", "9.0-100");
    EXPECT_EQ(PlanLaunch(Of(pfx, "win64", steam), "", m_host).argv,
              (std::vector<std::string>{steam.program + "/proton", "waitforexitandrun", exe}));

    // The Proton Steam names is gone: said by name, the system's Wine only when agreed.
    const fs::path system = WineBoth();
    // PATH now holds only WineBoth's bin, so once the named Proton is deleted, the fallback
    // command is that wine. It comes with a question that names the missing Proton, not with an
    // error.
    m_host.path = (system / "bin").string();
    fs::remove_all(steam.program);
    launch = PlanLaunch(Of(pfx, "win64", steam), "", m_host);
    EXPECT_NE(launch.question.find("Proton 5.0 (" + steam.program +
                                   "/proton), which this prefix's launcher starts it with, is "
                                   "not installed"),
              std::string::npos)
        << launch.question;
    EXPECT_EQ(launch.argv, (std::vector<std::string>{(system / "bin/wine").string(), exe}));
}

// A launcher's Wine or Proton that its sandbox, or the prefix's own programs, can change is not
// run here unasked, whatever --allow-update says; one outside them is started as before.
TEST_F(LaunchTest, AWineFromInsideASandboxOrThePrefixIsAskedAbout) {
    // The bottle lies under the sandbox's app data folder. A runner under that folder, a Wine in
    // the prefix's drive_c and a Proton copied into the compatibility folder can each be changed
    // from inside the sandbox or the prefix.
    const fs::path bottle = Prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/AoK");
    const fs::path flatpakRunner =
        Wine(".var/app/com.usebottles.bottles/data/bottles/runners/soda-9/wine",
             {"lib/wine/x86_64-unix"}) /
        "bin/wine";
    const fs::path own = Prefix("own");
    const fs::path inPrefix =
        Wine("own/drive_c/Program Files/wine", {"lib/wine/x86_64-unix"}) / "bin/wine";
    const fs::path hostRunner = Wine64() / "bin/wine";
    // Another user's (as with their HOME under sudo -E); nobody's uid, whoever runs the test.
    const fs::path othersRunner = Wine("theirs", {"lib/wine/x86_64-unix"}) / "bin/wine";
    // Picks a uid other than the test's own effective one. Without the privilege to change
    // ownership, chown fails and the test is skipped rather than run with a runner the test user
    // owns.
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (chown(othersRunner.c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "cannot give a file to another user here";
    WineChoice steam = Steam("Proton 5.0", "", "9.0-100");
    const fs::path pfx = m_dir / "steam/steamapps/compatdata/480/pfx";
    // The copy sits in compatdata/480, the parent of pfx, and the table expects it to be reported
    // as inside the prefix.
    const fs::path inCompat = pfx.parent_path() / "Proton";
    fs::create_directories(inCompat);
    fs::copy(steam.program, inCompat, fs::copy_options::recursive);
    WineChoice steamInCompat = steam;
    steamInCompat.program = inCompat.string();

    const auto wine = [](const fs::path& program) {
        WineChoice choice;
        choice.kind = WineChoice::Kind::Wine;
        choice.program = program.string();
        return choice;
    };
    struct Row {
        const char* what;
        ::Prefix prefix;
        std::string said; // in the question; "" for none
    };
    const Row rows[] = {
        {"a Flatpak's runner", Of(bottle, "win64", wine(flatpakRunner)),
         "in the data of the Flatpak com.usebottles.bottles"},
        {"a Wine inside the prefix", Of(own, "win64", wine(inPrefix)), "inside the prefix"},
        {"a Proton inside the compatibility folder", Of(pfx, "win64", steamInCompat),
         "inside the prefix"},
        {"a runner on the host", Of(bottle, "win64", wine(hostRunner)), ""},
        {"another user's runner", Of(own, "win64", wine(othersRunner)),
         "in a folder of another user's"},
        {"Steam's own Proton", Of(pfx, "win64", steam), ""},
    };
    // In every row the plan has no error; the concern is reported only in launch.outside, which
    // must also name the sandbox phrase. Runners outside these places leave it empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Launch launch = PlanLaunch(row.prefix, "", m_host);
        EXPECT_EQ(launch.error, "");
        if (!row.said.empty()) {
            EXPECT_NE(launch.outside.find(row.said), std::string::npos) << launch.outside;
            EXPECT_NE(launch.outside.find("outside the launcher's sandbox"), std::string::npos);
        } else {
            EXPECT_EQ(launch.outside, "");
        }
    }
}

// A wineserver already running in the prefix decides the Wine, and nothing is asked.
TEST_F(LaunchTest, ARunningWineserverDecidesTheWine) {
    const fs::path both = WineBoth(), other = Wine("other", {"lib/wine/x86_64-unix"});
    const fs::path prefix = Prefix("mine", both);
    const std::string exe = m_host.share + "/quorvel.exe";
    const std::string serverDir = wine::ServerDir(prefix.string(), m_host.serverBase);
    // The expected server folder name is built from the prefix's device and inode in lowercase
    // hex. For example, device 0x803 and inode 0x1a2b give "/server-803-1a2b" under serverBase.
    struct stat st {};
    stat(prefix.c_str(), &st);
    char expected[64];
    std::snprintf(expected, sizeof expected, "/server-%lx-%lx",
                  static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
    EXPECT_EQ(serverDir, m_host.serverBase + expected);
    fs::create_directories(serverDir);
    // The folder gets the owner's permissions only, replacing whatever the default mode gave it.
    fs::permissions(serverDir, fs::perms::owner_all, fs::perm_options::replace);
    // Rebuilds the proc root from scratch each time. Both processes run the same executable, but
    // only pid 4242 has its cwd in the prefix's server folder; pid 17, with cwd "/", is a
    // wineserver of some other prefix and must be ignored.
    const auto Running = [&](const std::string& server) {
        fs::remove_all(m_dir / "proc");
        fs::create_directories(m_dir / "proc/4242");
        fs::create_directories(m_dir / "proc/17");
        fs::create_symlink("/", m_dir / "proc/17/cwd");
        fs::create_symlink(server, m_dir / "proc/17/exe");
        fs::create_symlink(serverDir, m_dir / "proc/4242/cwd");
        fs::create_symlink(server, m_dir / "proc/4242/exe");
    };

    // Another Wine's server: its Wine, not the runner, and no update question (the stamp is
    // the runner's, so that Wine would otherwise update).
    Running((other / "bin/wineserver").string());
    // The prefix names WineBoth, but the running server is other's, so the command uses the wine
    // beside that wineserver. It asks nothing, though other's wine.inf time differs from the
    // stamp, and leaves exactly one note.
    Launch launch = PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host);
    EXPECT_EQ(launch.argv, (std::vector<std::string>{(other / "bin/wine").string(), exe}));
    EXPECT_EQ(launch.question, "");
    ASSERT_EQ(launch.notes.size(), 1u);
    EXPECT_NE(
        launch.notes[0].find("Quorvel starts with that Wine, " + (other / "bin/wine").string()),
        std::string::npos);
    // An explicit --wine that differs from the running server's Wine is refused, because a second
    // server cannot share the prefix.
    EXPECT_NE(PlanLaunch(Of(prefix, "win64"), (both / "bin/wine").string(), m_host)
                  .error.find("cannot join it"),
              std::string::npos);
    EXPECT_NE(PlanLaunch(Of(prefix, "win32"), "", m_host).error.find("cannot run 32-bit"),
              std::string::npos);

    // Its Wine replaced since, or never beside it, or a Proton's: nothing starts.
    for (const std::string& server : {(other / "bin/wineserver").string() + " (deleted)",
                                      (m_dir / "lonely/wineserver").string()}) {
        Running(server);
        launch = PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host);
        EXPECT_NE(
            launch.error.find("a program (the game, or another) is running in " + prefix.string()),
            std::string::npos)
            << server;
        EXPECT_TRUE(launch.argv.empty());
    }
    const WineChoice steam = Steam("Proton 9.0", "", "9.0-100");
    Running(steam.program + "/files/bin/wineserver");
    EXPECT_NE(PlanLaunch(Of(prefix, "win64"), "", m_host).error.find("under the Proton in"),
              std::string::npos);

    // Debian's Wine: its server works below $TMPDIR, in the folder the prefix's own file names.
    fs::remove_all(m_dir / "proc");
    fs::create_directories(m_dir / "proc/99");
    // The prefix's own wineserver file holds the name of a folder under tempBase, and the server
    // folder is looked for below that. Its server is wineserver64, and the plan still takes the
    // wine in the same bin.
    WriteFile(prefix / "wineserver", "wine-kvBv6t");
    const std::string debianDir =
        wine::ServerDir(prefix.string(), m_host.tempBase + "/wine-kvBv6t");
    fs::create_directories(debianDir);
    fs::permissions(debianDir, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_symlink(debianDir, m_dir / "proc/99/cwd");
    fs::create_symlink(other / "bin/wineserver64", m_dir / "proc/99/exe");
    launch = PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host);
    EXPECT_EQ(launch.argv, (std::vector<std::string>{(other / "bin/wine").string(), exe}));
    EXPECT_EQ(launch.question, "");
}

// The real start: the stand-in gets the exact command, the prefix's variables and none of the
// contradicting ones; its exit status is the program's. A refusal leaves the prefix as it was.
TEST_F(LaunchTest, ExecStartsTheCommandWithItsEnvironmentAndPassesTheStatusOn) {
    const fs::path both = WineBoth();
    const fs::path prefix = Prefix("mine", both);
    const std::string exe = m_host.share + "/quorvel.exe";

    auto [status, record] =
        Run(PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host));
    EXPECT_EQ(status, 7);
    // The record shows the command, then only WINEDEBUG and WINEPREFIX. So the inherited WINEARCH,
    // WINESERVER, WINELOADER and WINEDLLPATH were removed, and WINEPREFIX now holds this prefix
    // instead of the inherited one.
    EXPECT_EQ(record, (both / "bin/wine").string() + "\n" + exe +
                          "\nWINEDEBUG=-all\nWINEPREFIX=" + prefix.string() + "\n");

    // Refused (no runtime, a 64-bit-only Wine for a 32-bit prefix) or asked about (an older
    // stamp): the prefixes are read only.
    const WineChoice steam = Steam("Proton 9.0", "1628350", "8.0-104");
    const fs::path pfx = m_dir / "steam/steamapps/compatdata/480/pfx";
    // Stamp "1" differs from WineBoth's wine.inf time, so the third plan below is a question, not
    // a command.
    WriteFile(prefix / ".update-timestamp", "1\n");
    const std::string before = Snapshot(m_dir / "steam") + Snapshot(prefix);
    EXPECT_FALSE(PlanLaunch(Of(pfx, "win64", steam), "", m_host).error.empty());
    EXPECT_FALSE(
        PlanLaunch(Of(prefix, "win32"), (Wine64() / "bin/wine").string(), m_host).error.empty());
    EXPECT_FALSE(PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host)
                     .question.empty());
    // Planning, whether refused or asked about, must not have changed the Steam library or the
    // prefix at all.
    EXPECT_EQ(Snapshot(m_dir / "steam") + Snapshot(prefix), before);

    const fs::path sniper = Runtime("1628350", "SteamLinuxRuntime_sniper");
    // Once the runtime is installed, the same Steam prefix runs. The older version file only adds
    // a question, which Run does not look at.
    std::tie(status, record) = Run(PlanLaunch(Of(pfx, "win64", steam), "", m_host));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(record, (sniper / "_v2-entry-point").string() + "\n--verb=waitforexitandrun\n--\n" +
                          steam.program + "/proton\nwaitforexitandrun\n" + exe +
                          "\nSTEAM_COMPAT_CLIENT_INSTALL_PATH=" + steam.steamRoot +
                          "\nSTEAM_COMPAT_DATA_PATH=" + steam.compatData + "\nWINEDEBUG=-all\n");

    // A program that cannot be started: 3.
    Launch broken = PlanLaunch(Of(prefix, "win64", Named(both / "bin/wine", "r")), "", m_host);
    // A command whose program does not exist makes Exec return, so the child leaves through
    // _exit(3).
    broken.argv[0] = (m_dir / "gone").string();
    EXPECT_EQ(Run(broken).first, 3);
}

// Through umu-run, as Lutris starts GE-Proton and its Protons and umu-launcher its own prefixes:
// the umu-run the launcher would find, PROTONPATH, GAMEID and WINEPREFIX as it sets them, and a
// question before umu-run fetches a Proton or a Proton upgrades the prefix.
TEST_F(LaunchTest, UmuRunStartsTheProtonTheLauncherNamesAndAsksBeforeAnUpgrade) {
    const std::string exe = m_host.share + "/quorvel.exe";
    StandIn(m_dir / "bin/umu-run");
    StandIn(m_dir / "lutris/runtime/umu/umu-run");
    Host withUmu = m_host;
    // The missing folder comes first on PATH, then m_dir/bin with its umu-run. The lutris
    // runtime's umu-run is reached only through a choice's own list of places.
    withUmu.path = (m_dir / "nowine").string() + ":" + (m_dir / "bin").string();
    // A Proton as umu-run runs it: its proton script with its prefix version, its Wine's data.
    const auto Proton = [&](const std::string& name) {
        const fs::path dir = m_dir / "compat" / name;
        StandIn(dir / "proton");
        std::ofstream(dir / "proton", std::ios::app) << "CURRENT_PREFIX_VERSION=\"9.0-100\"\n";
        StandIn(dir / "files/bin/wine");
        WriteFile(dir / "files/share/wine/wine.inf", "[Version]\n");
        return dir;
    };
    const fs::path ge = Proton("GE-Proton10-3"), own = Proton("GE-Proton9-27");
    // Set up by a Lutris Wine: no Proton version yet. Set up by GE-Proton9-27: its version, its
    // Wine's stamp.
    const fs::path wine = Prefix("wine", WineBoth());
    const fs::path proton = Prefix("proton");
    WriteFile(proton / "version", "9.0-100\n");
    WriteFile(proton / ".update-timestamp", MTime(own / "files/share/wine/wine.inf") + "\n");
    // places lists where umu-run is looked for in order; going by the refusal text below, an entry
    // "" means $PATH. gameId is fixed, and the tests expect it in GAMEID.
    const auto Umu = [&](const std::string& protonPath, const fs::path& program,
                         const std::string& name, std::vector<std::string> places = {""}) {
        WineChoice w;
        w.kind = WineChoice::Kind::Umu;
        w.protonPath = protonPath;
        w.program = program.string();
        w.name = name;
        w.gameId = "umu-default";
        w.umuPlaces = std::move(places);
        return w;
    };
    // Heroic's: the Proton's compatibility folder is its winePrefix, the prefix its pfx.
    const fs::path heroic = Prefix("heroic/ge/pfx").parent_path();
    WriteFile(heroic / "version", "9.0-100\n");
    WriteFile(heroic / "pfx/.update-timestamp", MTime(own / "files/share/wine/wine.inf") + "\n");
    WineChoice heroicGe = Umu(own.string(), own, "GE-Proton9-27");
    heroicGe.compatData = heroic.string();
    const std::string umuOnPath = (m_dir / "bin/umu-run").string();
    // The first place does not exist, and PATH in m_host has no umu-run, so only the third place
    // is found, as the "runtime's umu-run" row expects.
    const std::vector<std::string> lutrisPlaces = {(m_dir / "lutris/umu/umu-run").string(), "",
                                                   (m_dir / "lutris/runtime/umu/umu-run").string()};

    struct Case {
        const char* what;
        ::Prefix prefix;
        const Host& host;
        std::vector<std::string> argv; // empty: refused
        std::string protonPath;        // PROTONPATH set, "-" unset
        std::string error, question;   // parts of them; "" none
    } cases[] = {
        {"no version anywhere, no GE-Proton yet: umu-run downloads it, asked",
         Of(wine, "win64", Umu("GE-Proton", "", "GE-Proton")),
         withUmu,
         {umuOnPath, exe},
         "GE-Proton",
         "",
         "umu-run first downloads the newest GE-Proton from GitHub (none is installed), which "
         "then sets the prefix (version (none)) up as its own."},
        {"GE-Proton installed: umu-run may still fetch a newer one, asked",
         Of(proton, "win64", Umu("GE-Proton", ge, "GE-Proton")),
         withUmu,
         {umuOnPath, exe},
         "GE-Proton",
         "",
         "newer than GE-Proton10-3, the newest installed; a newer one upgrades the prefix."},
        {"GE-Proton installed, the prefix set up by a Wine: that GE-Proton upgrades it too",
         Of(wine, "win64", Umu("GE-Proton", ge, "GE-Proton")),
         withUmu,
         {umuOnPath, exe},
         "GE-Proton",
         "",
         "and GE-Proton10-3 itself upgrades it too (from version (none) to 9.0-100)."},
        {"a Proton version that set the prefix up: nothing asked",
         Of(proton, "win64", Umu(own.string(), own, "GE-Proton9-27")),
         withUmu,
         {umuOnPath, exe},
         own.string(),
         "",
         ""},
        {"a Proton version on a prefix a Wine set up: upgraded, asked",
         Of(wine, "win64", Umu(own.string(), own, "GE-Proton9-27")),
         withUmu,
         {umuOnPath, exe},
         own.string(),
         "",
         "GE-Proton9-27 first upgrades the prefix from version (none) to 9.0-100."},
        {"umu-launcher's own prefix, UMU-Proton: PROTONPATH left unset",
         Of(proton, "win64", Umu("", "", "UMU-Proton")),
         withUmu,
         {umuOnPath, exe},
         "-",
         "",
         "downloads the newest UMU-Proton"},
        {"Heroic's Proton: its winePrefix is WINEPREFIX, set up by it: nothing asked",
         Of(heroic / "pfx", "win64", heroicGe),
         withUmu,
         {umuOnPath, exe},
         own.string(),
         "",
         ""},
        {"Lutris' places: its runtime's umu-run when none is on PATH",
         Of(proton, "win64", Umu(own.string(), own, "GE-Proton9-27", lutrisPlaces)),
         m_host,
         {(m_dir / "lutris/runtime/umu/umu-run").string(), exe},
         own.string(),
         "",
         ""},
        {"umu-run nowhere: refused by name, with where to get it",
         Of(proton, "win64", Umu("GE-Proton", ge, "GE-Proton", {"", "/nonexistent/umu-run"})),
         m_host,
         {},
         "",
         "GE-Proton through umu-launcher's umu-run, which is not installed (looked at $PATH, "
         "/nonexistent). Install umu-launcher",
         ""},
        {"the Proton named is gone",
         Of(proton, "win64", Umu((m_dir / "compat/gone").string(), "", "gone")),
         withUmu,
         {},
         "",
         "gone (" + (m_dir / "compat/gone").string() + "), which this prefix's launcher",
         ""},
        {"a 32-bit prefix: Proton runs none",
         Of(wine, "win32", Umu("GE-Proton", ge, "GE-Proton")),
         withUmu,
         {},
         "",
         "is a 32-bit prefix and GE-Proton through umu-run runs 64-bit prefixes only",
         ""},
    };
    const std::string before = Snapshot(wine) + Snapshot(proton) + Snapshot(heroic);
    for (const Case& c : cases) {
        const Launch launch = PlanLaunch(c.prefix, "", c.host);
        ExpectPlan(launch, c.what, c.argv, c.error, c.question);
        // Refused rows have no command, so there is no environment to check.
        if (c.argv.empty()) continue;
        // WINEPREFIX is the choice's compatibility folder when it has one, otherwise the prefix's
        // own path.
        EXPECT_EQ(launch.set.at("WINEPREFIX"),
                  c.prefix.wine.compatData.empty() ? c.prefix.path : c.prefix.wine.compatData)
            << c.what;
        EXPECT_EQ(launch.set.at("GAMEID"), "umu-default") << c.what;
        // STORE is always in the unset list, so a STORE in the caller's environment never reaches
        // umu-run.
        EXPECT_NE(std::find(launch.unset.begin(), launch.unset.end(), "STORE"), launch.unset.end())
            << c.what;
        // "-" means PROTONPATH is neither set nor inherited: it must be missing from the set map
        // and present in the unset list.
        if (c.protonPath == "-") {
            EXPECT_EQ(launch.set.count("PROTONPATH"), 0u) << c.what;
            EXPECT_NE(std::find(launch.unset.begin(), launch.unset.end(), "PROTONPATH"),
                      launch.unset.end())
                << c.what;
        } else {
            EXPECT_EQ(launch.set.at("PROTONPATH"), c.protonPath) << c.what;
        }
    }
    EXPECT_EQ(Snapshot(wine) + Snapshot(proton) + Snapshot(heroic), before);

    // The real start: umu-run gets the exe and the three variables, none of the inherited
    // Wine variables that would contradict them.
    WineChoice gog = Umu(own.string(), own, "GE-Proton9-27");
    // With a store given, STORE appears in the record even though it is on the unset list.
    gog.store = "gog";
    auto [status, record] = Run(PlanLaunch(Of(proton, "win64", gog), "", withUmu));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(record, umuOnPath + "\n" + exe + "\nGAMEID=umu-default\nPROTONPATH=" + own.string() +
                          "\nSTORE=gog\nWINEDEBUG=-all\nWINEPREFIX=" + proton.string() + "\n");
}

} // namespace
