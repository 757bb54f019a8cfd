// Launchers' files that are damaged or hostile: a FIFO where a file should be, a link to
// /dev/zero, a file far larger than its launcher writes, nesting without end, a database whose
// games is a view or takes too long to read. Each is skipped with a warning naming it, and the
// search finishes with everything else. Each search runs in a child process with a deadline, so
// that a reader that waits on a FIFO or reads /dev/zero fails the test rather than hanging it.

#include "linux/places/Prefixes.h"
#include "linux/wine/Proton.h"

#include "linux/tests/BinaryVdf.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

void Fifo(const fs::path& file) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0) << file;
}

void ZeroLink(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::create_symlink("/dev/zero", file);
}

// A file of size bytes that takes no room (its holes read as zeros).
void Sparse(const fs::path& file, uintmax_t size) {
    WriteFile(file, "");
    fs::resize_file(file, size);
}

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

void MakeDb(const fs::path& file, const std::string& sql) {
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// How a child process ended, and what it wrote on its standard error.
struct Child {
    bool inTime = false; // it ended before the deadline
    int status = 0;      // as waitpid gives it
    std::string said;
};

// Runs body in a child process and waits for it to end, at most deadline. The child may take
// at most 1 GB of memory: a reader that regressed into reading /dev/zero stops there, the
// machine's memory untouched.
Child InChild(const std::function<void()>& body,
              std::chrono::seconds deadline = std::chrono::seconds(60)) {
    int pipe_[2];
    if (pipe(pipe_) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_[0]);
        dup2(pipe_[1], STDERR_FILENO);
        const rlimit memory{1ul << 30, 1ul << 30};
        setrlimit(RLIMIT_AS, &memory);
        // Whatever happens, the child ends here: it must not go on with the tests.
        try {
            body();
        } catch (const std::exception& e) {
            fprintf(stderr, "exception: %s\n", e.what());
            _exit(3);
        } catch (...) {
            _exit(3);
        }
        fflush(stderr);
        _exit(0);
    }
    close(pipe_[1]);
    Child child;
    const auto end = std::chrono::steady_clock::now() + deadline;
    // The child's end closes the pipe; until then, what it says is read.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fd{pipe_[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipe_[0], buffer, sizeof buffer);
        if (got <= 0) {
            child.inTime = true;
            break;
        }
        child.said.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_[0]);
    if (!child.inTime) kill(pid, SIGKILL);
    waitpid(pid, &child.status, 0);
    return child;
}

struct Case {
    const char* name;
    std::function<void(const fs::path& home)> make;
    std::string warning;   // as the search says it, the home as "~"
    std::string stillSeen; // a prefix (below the home) the search still lists after it
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// A throwaway home, removed whatever the test's end.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override { m_home = MakeTempDir("home"); }
    void TearDown() override { fs::remove_all(m_home); }
    fs::path m_home;
};

class HostileFilesTest : public HomeTest, public ::testing::WithParamInterface<Case> {};
using HostileProtonFiles = HomeTest;

// The search in a child: each warning and each prefix's path on a line of standard error.
TEST_P(HostileFilesTest, IsSkippedWithAWarningAndTheSearchFinishes) {
    const Case& c = GetParam();
    c.make(m_home);
    const Child child = InChild([&] {
        Search search;
        search.home.dir = m_home.string();
        for (const Prefix& prefix : FindPrefixes(search))
            fprintf(stderr, "prefix %s\n", prefix.path.c_str());
        for (const std::string& warning : search.warnings)
            fprintf(stderr, "warning %s\n", warning.c_str());
    });
    ASSERT_TRUE(child.inTime) << "the search did not end";
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << "the search ended with status " << child.status << ":\n"
        << child.said;
    std::string said;
    const std::string home = m_home.string();
    size_t from = 0;
    for (size_t at; (at = child.said.find(home, from)) != std::string::npos;
         from = at + home.size())
        said.append(child.said, from, at - from).append("~");
    said.append(child.said, from);
    EXPECT_NE(said.find("\nwarning " + c.warning + "\n"), std::string::npos) << "said:\n" << said;
    EXPECT_EQ(said.find("warning ", said.find("warning ") + 1), std::string::npos)
        << "more than one warning:\n"
        << said;
    EXPECT_NE(said.find("prefix ~/" + c.stillSeen + "\n"), std::string::npos) << said;
}

const std::string Lutris = ".config/lutris/games/";
const std::string LutrisData = ".local/share/lutris/";
// A Lutris game whose prefix is ~/Games/NAME, set up beside the hostile file.
void LutrisGame(const fs::path& h, const std::string& name, const std::string& more = "") {
    MakePrefix(h / "Games" / name);
    WriteFile(h / Lutris / (name + ".yml"), "game:\n  prefix: ~/Games/" + name + "\n" + more);
}
// A Lutris game of a store, in its database: it is started through umu-run, whose id Lutris
// looks up in umu-games.json.
void LutrisStoreGame(const fs::path& h) {
    LutrisGame(h, "gog-1");
    MakeDb(h / LutrisData / "pga.db",
           "CREATE TABLE games (configpath TEXT, directory TEXT, service TEXT, service_id TEXT);"
           "INSERT INTO games VALUES ('gog-1', '', 'gog', '1207658930');");
}
// A Lutris game whose exe is relative to its folder in the database, and its row there.
std::string LutrisRelativeGame(const fs::path& h) {
    MakePrefix(h / "Games/rel");
    WriteFile(h / Lutris / "rel-1.yml", "game:\n  exe: drive_c/game.exe\n");
    LutrisGame(h, "ok");
    return "'rel-1', '" + (h / "Games/rel").string() + "', '', ''";
}
const std::string Pga = "cannot read ~/" + LutrisData + "pga.db: ";
const std::string PgaRowsUnknown = "; the folders and stores of its games are not known";

const std::string Steam = ".local/share/Steam/steamapps/";
void SteamGame(const fs::path& h) {
    MakePrefix(h / Steam / "compatdata/10/pfx");
}

const Case Cases[] = {
    // Lutris' game files.
    {"LutrisGameFifo",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         Fifo(h / Lutris / "g.yml");
     },
     "cannot read ~/" + Lutris + "g.yml: not a regular file, skipped", "Games/ok"},
    {"LutrisGameZero",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         ZeroLink(h / Lutris / "g.yml");
     },
     "cannot read ~/" + Lutris + "g.yml: not a regular file, skipped", "Games/ok"},
    // yaml-cpp takes hundreds of bytes for each byte of a flow list: 129 KB is not read.
    {"LutrisGameTooLarge",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         WriteFile(h / Lutris / "g.yml", std::string(1, '[') + Repeat("a,", 129 * 512));
     },
     "cannot read ~/" + Lutris + "g.yml: 129 KB, more than the 128 KB read of such a file, skipped",
     "Games/ok"},
    {"LutrisGameNested",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         WriteFile(h / Lutris / "g.yml",
                   "game: " + std::string(50'000, '[') + std::string(50'000, ']'));
     },
     "cannot read ~/" + Lutris + "g.yml: nested too deep, skipped", "Games/ok"},
    {"LutrisSettingsFifo",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         Fifo(h / ".config/lutris/lutris.conf");
     },
     "cannot read ~/.config/lutris/lutris.conf: not a regular file, skipped", "Games/ok"},
    {"LutrisRunnersZero",
     [](const fs::path& h) {
         LutrisGame(h, "ok");
         ZeroLink(h / ".config/lutris/runners/wine.yml");
     },
     "cannot read ~/.config/lutris/runners/wine.yml: not a regular file, skipped", "Games/ok"},
    // Lutris' database: SQLite opens it by itself, and would wait on a FIFO.
    {"LutrisDbFifo",
     [](const fs::path& h) {
         LutrisRelativeGame(h);
         Fifo(h / LutrisData / "pga.db");
     },
     Pga + "not a regular file" + PgaRowsUnknown, "Games/ok"},
    {"LutrisDbZero",
     [](const fs::path& h) {
         LutrisRelativeGame(h);
         ZeroLink(h / LutrisData / "pga.db");
     },
     Pga + "not a regular file" + PgaRowsUnknown, "Games/ok"},
    {"LutrisDbTooLarge",
     [](const fs::path& h) {
         LutrisRelativeGame(h);
         Sparse(h / LutrisData / "pga.db", 65 << 20);
     },
     Pga + "65 MB, more than the 64 MB read of such a file" + PgaRowsUnknown, "Games/ok"},
    // games as a view that never ends, and as a plain view: neither is run.
    {"LutrisDbEndlessView",
     [](const fs::path& h) {
         MakeDb(h / LutrisData / "pga.db",
                "CREATE VIEW games AS WITH RECURSIVE r(configpath, directory, service, "
                "service_id) AS (SELECT " +
                    LutrisRelativeGame(h) + " UNION ALL SELECT * FROM r) SELECT * FROM r;");
     },
     Pga + "its games is a view, not a table" + PgaRowsUnknown, "Games/ok"},
    {"LutrisDbView",
     [](const fs::path& h) {
         MakeDb(h / LutrisData / "pga.db",
                "CREATE TABLE g (configpath TEXT, directory TEXT, service TEXT, service_id TEXT);"
                "INSERT INTO g VALUES (" +
                    LutrisRelativeGame(h) + ");CREATE VIEW Games AS SELECT * FROM g;");
     },
     Pga + "its games is a view, not a table" + PgaRowsUnknown, "Games/ok"},
    // A table of two million rows takes more than the budget: no row is known, not even the
    // game's own, which comes last.
    {"LutrisDbOverBudget",
     [](const fs::path& h) {
         MakeDb(h / LutrisData / "pga.db",
                "CREATE TABLE games (configpath TEXT, directory TEXT, service TEXT, service_id "
                "TEXT); WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                "2000000) INSERT INTO games (configpath) SELECT 'x' FROM n; INSERT INTO games "
                "VALUES (" +
                    LutrisRelativeGame(h) + ");");
     },
     Pga + "reading it takes more than 10 million steps, given up" + PgaRowsUnknown, "Games/ok"},
    // umu-games.json nested without end, in an entry's value (which once crashed every run).
    {"LutrisUmuGamesNested",
     [](const fs::path& h) {
         LutrisStoreGame(h);
         WriteFile(h / LutrisData / "runtime/umu-games/umu-games.json",
                   R"([{"store": "gog", "appid": "1207658930", "umu_id": )" +
                       std::string(100'000, '[') + std::string(100'000, ']') + "}]");
     },
     "cannot read ~/" + LutrisData +
         "runtime/umu-games/umu-games.json: nested deeper than 64 levels, skipped",
     "Games/gog-1"},
    {"LutrisUmuGamesFifo",
     [](const fs::path& h) {
         LutrisStoreGame(h);
         Fifo(h / LutrisData / "runtime/umu-games/umu-games.json");
     },
     "cannot read ~/" + LutrisData +
         "runtime/umu-games/umu-games.json: not a regular file, skipped",
     "Games/gog-1"},
    // Heroic, Bottles, umu-launcher, PlayOnLinux.
    {"HeroicNested",
     [](const fs::path& h) {
         MakePrefix(h / "Games/Heroic/Prefixes/default/Game");
         WriteFile(h / ".config/heroic/GamesConfig/App.json", R"({"App": {"winePrefix": )" +
                                                                  std::string(100'000, '[') +
                                                                  std::string(100'000, ']') + "}}");
     },
     "cannot read ~/.config/heroic/GamesConfig/App.json: nested deeper than 64 levels, skipped",
     "Games/Heroic/Prefixes/default/Game"},
    {"HeroicZero",
     [](const fs::path& h) {
         MakePrefix(h / "Games/Heroic/Prefixes/default/Game");
         ZeroLink(h / ".config/heroic/GamesConfig/App.json");
     },
     "cannot read ~/.config/heroic/GamesConfig/App.json: not a regular file, skipped",
     "Games/Heroic/Prefixes/default/Game"},
    // Heroic's defaults unreadable: the game keeps Heroic's own.
    {"HeroicDefaultsFifo",
     [](const fs::path& h) {
         MakePrefix(h / "Games/Heroic/Prefixes/shared");
         WriteFile(h / ".config/heroic/GamesConfig/App.json", "{}");
         Fifo(h / ".config/heroic/config.json");
     },
     "cannot read ~/.config/heroic/config.json: not a regular file, skipped",
     "Games/Heroic/Prefixes/shared"},
    // A runner's toolmanifest.vdf, read to tell a Proton from a Wine.
    {"BottlesRunnerManifestFifo",
     [](const fs::path& h) {
         MakePrefix(h / ".local/share/bottles/bottles/B");
         WriteFile(h / ".local/share/bottles/bottles/B/bottle.yml", "Runner: GE-Proton9-20\n");
         fs::create_directories(h / ".local/share/bottles/runners/GE-Proton9-20");
         Fifo(h / ".local/share/bottles/runners/GE-Proton9-20/toolmanifest.vdf");
     },
     "cannot read ~/.local/share/bottles/runners/GE-Proton9-20/toolmanifest.vdf: not a regular "
     "file, skipped",
     ".local/share/bottles/bottles/B"},
    {"BottlesRecordFifo",
     [](const fs::path& h) {
         MakePrefix(h / ".local/share/bottles/bottles/B");
         Fifo(h / ".local/share/bottles/bottles/B/bottle.yml");
     },
     "cannot read ~/.local/share/bottles/bottles/B/bottle.yml: not a regular file, skipped",
     ".local/share/bottles/bottles/B"},
    {"UmuConfigInfoZero",
     [](const fs::path& h) {
         MakePrefix(h / "Games/umu/umu-1");
         ZeroLink(h / "Games/umu/umu-1/config_info");
     },
     "cannot read ~/Games/umu/umu-1/config_info: not a regular file, skipped", "Games/umu/umu-1"},
    {"PlayOnLinuxFifo",
     [](const fs::path& h) {
         MakePrefix(h / ".PlayOnLinux/wineprefix/P");
         Fifo(h / ".PlayOnLinux/wineprefix/P/playonlinux.cfg");
     },
     "cannot read ~/.PlayOnLinux/wineprefix/P/playonlinux.cfg: not a regular file, skipped",
     ".PlayOnLinux/wineprefix/P"},
    // Steam's files.
    {"SteamManifestFifo",
     [](const fs::path& h) {
         SteamGame(h);
         Fifo(h / Steam / "appmanifest_10.acf");
     },
     "cannot read ~/" + Steam + "appmanifest_10.acf: not a regular file, skipped",
     Steam + "compatdata/10/pfx"},
    {"SteamManifestZero",
     [](const fs::path& h) {
         SteamGame(h);
         ZeroLink(h / Steam / "appmanifest_10.acf");
     },
     "cannot read ~/" + Steam + "appmanifest_10.acf: not a regular file, skipped",
     Steam + "compatdata/10/pfx"},
    {"SteamConfigInfoFifo",
     [](const fs::path& h) {
         SteamGame(h);
         Fifo(h / Steam / "compatdata/10/config_info");
     },
     "cannot read ~/" + Steam + "compatdata/10/config_info: not a regular file, skipped",
     Steam + "compatdata/10/pfx"},
    {"SteamLibrariesNested",
     [](const fs::path& h) {
         SteamGame(h);
         WriteFile(h / Steam / "libraryfolders.vdf",
                   "\"libraryfolders\" " + Repeat("{ \"a\" ", 1000) + std::string(1000, '}'));
     },
     "cannot read ~/" + Steam + "libraryfolders.vdf: nested deeper than 64 levels, skipped",
     Steam + "compatdata/10/pfx"},
    {"SteamShortcutsNested",
     [](const fs::path& h) {
         SteamGame(h);
         WriteFile(h / ".local/share/Steam/userdata/1/config/shortcuts.vdf",
                   Repeat(binvdf::Section("s"), 1000));
     },
     "cannot read ~/.local/share/Steam/userdata/1/config/shortcuts.vdf: nested deeper than 64 "
     "levels, skipped",
     Steam + "compatdata/10/pfx"},
    {"SteamShortcutsTooLarge",
     [](const fs::path& h) {
         SteamGame(h);
         Sparse(h / ".local/share/Steam/userdata/1/config/shortcuts.vdf", 5 << 20);
     },
     "cannot read ~/.local/share/Steam/userdata/1/config/shortcuts.vdf: 5120 KB, more than the "
     "4096 KB read of such a file, skipped",
     Steam + "compatdata/10/pfx"},
    // Entries of three bytes each: a tree of more than 200,000 is not built.
    {"SteamManifestTooMany",
     [](const fs::path& h) {
         SteamGame(h);
         WriteFile(h / Steam / "appmanifest_10.acf", Repeat("a{}", 200'001));
     },
     "cannot read ~/" + Steam + "appmanifest_10.acf: more than 200000 entries, skipped",
     Steam + "compatdata/10/pfx"},
};

INSTANTIATE_TEST_SUITE_P(Readers, HostileFilesTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a start reads of a Proton and of Steam: a special file is what is missing, said once.
TEST_F(HostileProtonFiles, AreSkippedWithAWarning) {
    const fs::path& home = m_home;
    const fs::path proton = home / "Proton", compat = home / "compatdata/10";
    const fs::path library = home / "library", steamapps = library / "steamapps";
    Fifo(proton / "toolmanifest.vdf");
    Fifo(proton / "proton");
    ZeroLink(compat / "version");
    ZeroLink(steamapps / "appmanifest_1628350.acf");
    fs::create_directories(steamapps / "common/SteamLinuxRuntime_sniper");
    WriteFile(steamapps / "common/SteamLinuxRuntime_sniper/_v2-entry-point", "#!/bin/sh\n");
    const Child child = InChild([&] {
        fprintf(stderr, "tool [%s]\n", wine::RequiredTool(proton.string()).c_str());
        fprintf(stderr, "own [%s]\n", wine::ProtonPrefixVersion(proton.string()).c_str());
        fprintf(stderr, "prefix [%s]\n", wine::CompatDataVersion(compat.string()).c_str());
        fprintf(stderr, "runtime [%s]\n", wine::FindTool("1628350", {library.string()}).c_str());
        wine::ProtonPrefixVersion(proton.string()); // said once
    });
    ASSERT_TRUE(child.inTime) << "the reads did not end";
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.said;
    const std::string skipped = ": not a regular file, skipped\n";
    EXPECT_EQ(child.said, "quorvel-wine: warning: cannot read " + proton.string() +
                              "/toolmanifest.vdf" + skipped + "tool []\n" +
                              "quorvel-wine: warning: cannot read " + proton.string() + "/proton" +
                              skipped + "own []\n" + "quorvel-wine: warning: cannot read " +
                              compat.string() + "/version" + skipped + "prefix []\n" +
                              "quorvel-wine: warning: cannot read " + steamapps.string() +
                              "/appmanifest_1628350.acf" + skipped + "runtime []\n");
}

} // namespace
