// quorvel-wine run as a launcher's script runs it: an empty value (a variable the script never
// set) is a usage error, never "each game" or "the prefix in WINEPREFIX"; with --set ... --
// COMMAND the command runs all the same. And the list shows a folder's name with its control
// characters quoted.

#include "linux/tests/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string UserReg = "WINE REGISTRY Version 2\n"
                            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                            "#arch=win64\n\n"
                            "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
                            "1765000000\n#time=1dc6d7e1e2a3b40\n\"Game Speed\"=dword:0000001e\n";

// Where quorvel-wine's standard output goes: the file that gets its standard error too, a full
// device, nowhere (closed), or a pipe whose reader has gone.
enum class Out { File, Full, Closed, ClosedPipe };

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = MakeTempDir("cli");
        fs::create_directories(m_home / "empty-path");
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs quorvel-wine with args, in the home (also its working folder) with env added, SIGPIPE
    // as a launcher leaves it; its exit status, and its standard error (and output) in m_out.
    int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            Out to = Out::File) {
        const fs::path out = m_home / "out";
        const pid_t pid = fork();
        if (pid == 0) {
            clearenv();
            setenv("HOME", m_home.c_str(), 1);
            setenv("PATH", (m_home / "empty-path").c_str(), 1);
            for (const std::string& var : env)
                putenv(const_cast<char*>(var.c_str()));
            std::vector<char*> argv = {const_cast<char*>(QUORVEL_WINE)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            if (chdir(m_home.c_str()) != 0) _exit(125);
            const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            int pipeEnds[2] = {-1, -1};
            dup2(in, STDIN_FILENO);
            dup2(file, STDERR_FILENO);
            switch (to) {
            case Out::File: dup2(file, STDOUT_FILENO); break;
            case Out::Full: dup2(open("/dev/full", O_WRONLY | O_CLOEXEC), STDOUT_FILENO); break;
            case Out::Closed: close(STDOUT_FILENO); break;
            case Out::ClosedPipe:
                if (pipe2(pipeEnds, O_CLOEXEC) != 0) _exit(125);
                close(pipeEnds[0]);
                dup2(pipeEnds[1], STDOUT_FILENO);
                break;
            }
            close(file);
            close(in);
            signal(SIGPIPE, SIG_DFL);
            execv(QUORVEL_WINE, argv.data());
            _exit(126);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        m_out = ReadFile(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The speed in the prefix's user.reg as it reads now, "" when there is none.
    std::string SpeedIn(const fs::path& prefix) const {
        const std::string text = ReadFile(prefix / "user.reg");
        const size_t at = text.find("\"Game Speed\"=dword:");
        return at == std::string::npos ? "" : text.substr(at + 19, 8);
    }

    fs::path m_home;
    std::string m_out;
};

TEST_F(CommandLineTest, AnEmptyValueIsAUsageError) {
    const fs::path a = m_home / "a", b = m_home / "b";
    MakePrefix(a, "win64", UserReg);
    MakePrefix(b, "win64", UserReg);
    const std::string wineprefix = "WINEPREFIX=" + a.string();
    const std::string ran = (m_home / "ran").string();
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* said;
    };
    const Row rows[] = {
        {{"--set=40", "--game=", b.string()}, 2, "--game= names no game"},
        {{"--set=40", ""}, 2, "the N or PREFIX given is empty"},
        {{"--set=", b.string()}, 2, "--set= names no speed"},
        {{"--list", "--search="}, 2, "--search= names no folder"},
        {{"--wine=", b.string()}, 2, "--wine= names no program"},
        {{""}, 2, "the N or PREFIX given is empty"},
        // The launcher's command still runs, as after any refusal.
        {{"--set=40", "--game=", b.string(), "--", "/bin/sh", "-c", "echo ran >" + ran},
         0,
         "--game= names no game"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& arg : row.args)
            line += "'" + arg + "' ";
        SCOPED_TRACE(line);
        fs::remove(ran);
        EXPECT_EQ(Run(row.args, {wineprefix}), row.status) << m_out;
        EXPECT_NE(m_out.find(row.said), std::string::npos) << m_out;
        EXPECT_EQ(ReadFile(a / "user.reg"), UserReg);
        EXPECT_EQ(ReadFile(b / "user.reg"), UserReg);
        EXPECT_EQ(fs::exists(ran), row.args.back().find(ran) != std::string::npos);
    }
    // The same with the values given: set.
    EXPECT_EQ(Run({"--set=40", "--game=aok", b.string()}), 0) << m_out;
    EXPECT_NE(ReadFile(b / "user.reg").find("\"Game Speed\"=dword:00000028"), std::string::npos);
}

// Each command reads its own options: one that goes with another command is said to, with the
// status of a usage error, and nothing is written, listed or started.
TEST_F(CommandLineTest, AnOptionOfAnotherCommandIsAUsageError) {
    const fs::path a = m_home / "a";
    MakePrefix(a, "win64", UserReg);
    const std::string ran = (m_home / "ran").string();
    struct Row {
        std::vector<std::string> args;
        const char* said;
    };
    const Row rows[] = {
        {{"--set=40", "--list"}, "--set goes with --game, --json and --search only"},
        {{"--list", "--set=40"}, "--set goes with --game, --json and --search only"},
        {{"--set=40", "--wine=/bin/true", a.string(), "--", "/bin/sh", "-c", "echo ran >" + ran},
         "--set goes with --game, --json and --search only"},
        {{"--set=40", "--allow-update", a.string()},
         "--set goes with --game, --json and --search only"},
        {{"--set=40", a.string(), a.string()}, "one prefix at a time"},
        {{"--game=aok", a.string()}, "--game goes with --set"},
        {{"--list", "--game=aok"}, "--game goes with --set"},
        {{"--game=", a.string()}, "--game= names no game"},
        {{"--json", a.string()}, "--all and --json go with --list"},
        {{"--all"}, "--all and --json go with --list"},
        {{"--list", a.string()}, "--list takes no N or PREFIX"},
        {{"--list", "--", a.string()}, "--list takes no N or PREFIX"},
        {{a.string(), "--", a.string()}, "one prefix at a time"},
        {{"--bogus", "--help"}, "Try 'quorvel-wine --help'."},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& arg : row.args)
            line += "'" + arg + "' ";
        SCOPED_TRACE(line);
        EXPECT_EQ(Run(row.args), 2) << m_out;
        EXPECT_NE(m_out.find(row.said), std::string::npos) << m_out;
        EXPECT_EQ(ReadFile(a / "user.reg"), UserReg);
        EXPECT_FALSE(fs::exists(ran));
    }
    // --help and --version end before any check of the options that follow them.
    EXPECT_EQ(Run({"--set=40", "--help", "--list"}), 0) << m_out;
    EXPECT_NE(m_out.find("Usage: quorvel-wine"), std::string::npos) << m_out;
    EXPECT_EQ(Run({"--list", "--version", "--bogus"}), 0) << m_out;
    EXPECT_EQ(m_out.rfind("quorvel-wine ", 0), 0u) << m_out;
}

// A folder whose name holds a terminal's escapes and a line break is listed on its own two lines,
// its name quoted: nothing reaches the terminal raw.
TEST_F(CommandLineTest, TheListQuotesControlCharactersInNames) {
    const std::string name = "aoe\x1b]0;owned\x07\x1b[2J\n9. forged-prefix";
    MakePrefix(m_home / name, "win64", UserReg);
    EXPECT_EQ(Run({"--list", "--search=" + m_home.string()}), 0) << m_out;
    EXPECT_EQ(m_out.find('\x1b'), std::string::npos) << m_out;
    EXPECT_EQ(m_out.find('\x07'), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("aoe\\e]0;owned\\x07\\e[2J\\n9. forged-prefix\n"), std::string::npos)
        << m_out;
    EXPECT_EQ(m_out.find("\n9. forged"), std::string::npos) << m_out;
    // 8-bit CSI, OSC and ST, alone (not in UTF-8), as the terminal may take them too.
    fs::remove_all(m_home / name);
    MakePrefix(m_home / "c1\x9b"
                        "2J\x9d"
                        "0;owned\x9c",
               "win64", UserReg);
    EXPECT_EQ(Run({"--list", "--search=" + m_home.string()}), 0) << m_out;
    EXPECT_EQ(m_out.find_first_of("\x9b\x9c\x9d"), std::string::npos) << m_out;
    EXPECT_NE(m_out.find("c1\\x9b2J\\x9d0;owned\\x9c\n"), std::string::npos) << m_out;
}

// In a launcher's script the prefix is the launcher's: Proton's $STEAM_COMPAT_DATA_PATH/pfx
// whatever WINEPREFIX says (said when they differ), else $WINEPREFIX when Wine would take it. A
// number names the same prefix with or without either variable.
TEST_F(CommandLineTest, ThePrefixIsTheLaunchersAndNumbersStay) {
    const fs::path dotWine = m_home / ".wine", games = m_home / "Games/aoe",
                   steam = m_home / "compatdata/2784070513", desktop = m_home / "desktop",
                   fresh = m_home / "compatdata/3000000001";
    for (const fs::path& prefix : {dotWine, games, steam / "pfx", desktop, m_home / "rel"})
        MakePrefix(prefix, "win64", UserReg);
    fs::create_directories(fresh); // Proton makes pfx at the game's first start
    const std::string steamVar = "STEAM_COMPAT_DATA_PATH=" + steam.string();
    const std::string ran = (m_home / "ran").string();
    struct Row {
        const char* what;
        std::vector<std::string> env, args;
        std::string written; // the prefix set, "" for none
        const char* said;    // in the output
    };
    const Row rows[] = {
        {"Steam's prefix over the session's WINEPREFIX",
         {steamVar, "WINEPREFIX=" + desktop.string()},
         {},
         steam / "pfx",
         "not $WINEPREFIX"},
        {"Steam's prefix named both ways",
         {steamVar, "WINEPREFIX=" + steam.string() + "/pfx"},
         {},
         steam / "pfx",
         ""},
        {"Steam's prefix alone", {steamVar}, {}, steam / "pfx", ""},
        {"WINEPREFIX alone", {"WINEPREFIX=" + desktop.string()}, {}, desktop, ""},
        {"no pfx yet: nothing written, not even to WINEPREFIX",
         {"STEAM_COMPAT_DATA_PATH=" + fresh.string(), "WINEPREFIX=" + desktop.string()},
         {},
         "",
         "Proton makes the prefix when the game first starts"},
        {"a relative WINEPREFIX, refused as Wine refuses it",
         {"WINEPREFIX=rel"},
         {},
         "",
         "invalid directory rel in WINEPREFIX: not an absolute path"},
        {"2 without WINEPREFIX", {}, {"2"}, games, ""},
        {"2 with WINEPREFIX naming it", {"WINEPREFIX=" + games.string()}, {"2"}, games, ""},
        {"1 with WINEPREFIX naming 2", {"WINEPREFIX=" + games.string()}, {"1"}, dotWine, ""},
        {"2 with WINEPREFIX naming one found nowhere else",
         {"WINEPREFIX=" + desktop.string()},
         {"2"},
         games,
         ""},
        {"2 in Steam's launch", {steamVar}, {"2"}, games, ""},
    };
    int speed = 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> args = {"--set=" + std::to_string(++speed)};
        args.insert(args.end(), row.args.begin(), row.args.end());
        for (const std::string& command : {std::string(), std::string("echo ran >" + ran)}) {
            fs::remove(ran);
            std::vector<std::string> line = args;
            if (!command.empty()) line.insert(line.end(), {"--", "/bin/sh", "-c", command});
            std::map<fs::path, std::string> before;
            for (const fs::path& prefix : {dotWine, games, steam / "pfx", desktop, m_home / "rel"})
                before[prefix] = SpeedIn(prefix);
            const int status = Run(line, row.env);
            if (command.empty())
                EXPECT_EQ(status == 0, !row.written.empty()) << status << m_out;
            else
                EXPECT_EQ(status, 0) << m_out;
            EXPECT_EQ(fs::exists(ran), !command.empty());
            EXPECT_NE(m_out.find(row.said), std::string::npos) << m_out;
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08x", speed);
            for (const auto& [prefix, was] : before)
                EXPECT_EQ(SpeedIn(prefix), prefix == row.written ? std::string(hex) : was)
                    << prefix << ": " << m_out;
        }
    }
    // The list numbers them alike, with WINEPREFIX's own prefix after the others; a relative
    // one is said and left out.
    for (const std::string& env : {std::string("WINEPREFIX=" + games.string()),
                                   std::string("WINEPREFIX=" + desktop.string()), std::string()}) {
        SCOPED_TRACE(env);
        EXPECT_EQ(Run({"--list"}, env.empty() ? std::vector<std::string>{} : std::vector{env}), 0);
        EXPECT_NE(m_out.find("1. " + dotWine.string()), std::string::npos) << m_out;
        EXPECT_NE(m_out.find("2. " + games.string()), std::string::npos) << m_out;
    }
    EXPECT_EQ(Run({"--list"}, {"WINEPREFIX=rel"}), 0);
    EXPECT_NE(m_out.find("invalid directory rel in WINEPREFIX: not an absolute path"),
              std::string::npos)
        << m_out;
    EXPECT_EQ(m_out.find("/rel"), std::string::npos) << m_out;
}

// A notice never holds the launcher's command: a notifier that waits for the command to have run
// before it ends sees it run.
TEST_F(CommandLineTest, ANoticeHoldsNothingUp) {
    const fs::path bin = m_home / "bin", ran = m_home / "ran", seen = m_home / "seen";
    fs::create_directories(bin);
    std::ofstream(bin / "notify-send")
        << "#!/bin/sh\nPATH=/usr/bin:/bin\ni=0\nwhile [ ! -e '" << ran.string()
        << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
        << "[ -e '" << ran.string() << "' ] && echo after >'" << seen.string()
        << "' || echo held >'" << seen.string() << "'\n";
    chmod((bin / "notify-send").c_str(), 0755);
    EXPECT_EQ(Run({"--set=30", (m_home / "nowhere").string(), "--", "/bin/sh", "-c",
                   "echo ran >'" + ran.string() + "'; exit 7"},
                  {"PATH=" + bin.string(), "DISPLAY=:97"}),
              7)
        << m_out;
    EXPECT_TRUE(fs::exists(ran));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ReadFile(seen).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(seen), "after\n");
}

// Output that could not be written is said, and the exit status says so; after --set ... --
// COMMAND the command runs all the same (with SIGPIPE as the launcher left it), its status
// returned.
TEST_F(CommandLineTest, OutputErrorsAreSaidAndTheCommandStillRuns) {
    MakePrefix(m_home / ".wine", "win64", UserReg);
    // A list longer than the output's buffer: the first write fails while it is printed.
    for (int i = 0; i < 60; ++i)
        MakePrefix(m_home / "Games" / ("aoe-" + std::to_string(i)), "win64", UserReg);
    const fs::path ran = m_home / "ran";
    const std::vector<std::string> set = {
        "--set=40",
        (m_home / ".wine").string(),
        "--",
        "/bin/sh",
        "-c",
        "while read -r name mask; do [ $name = SigIgn: ] && echo $mask; done </proc/$$/status >'" +
            ran.string() + "'; exit 7"};
    struct Row {
        std::vector<std::string> args;
        Out to;
        int status;
        const char* said;
    };
    const char* const full = "quorvel-wine: write error: No space left on device\n";
    const char* const closed = "quorvel-wine: write error: Bad file descriptor\n";
    const Row rows[] = {
        {{"--list"}, Out::Full, 4, full},
        {{"--list", "--json"}, Out::Full, 4, full},
        {{"--version"}, Out::Full, 4, full},
        {{"--list"}, Out::Closed, 4, closed},
        {{"--list", "--json"}, Out::Closed, 4, closed},
        {{"--version"}, Out::Closed, 4, closed},
        {set, Out::Full, 7, full},
        {set, Out::Closed, 7, closed},
        {set, Out::ClosedPipe, 7, "quorvel-wine: write error: Broken pipe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " to output " + std::to_string(static_cast<int>(row.to)));
        fs::remove(ran);
        EXPECT_EQ(Run(row.args, {}, row.to), row.status) << m_out;
        EXPECT_NE(m_out.find(row.said), std::string::npos) << m_out;
        EXPECT_EQ(fs::exists(ran), row.status == 7);
        if (row.status == 7) {
            // SIGPIPE (13) is not ignored in the command: bit 12 of the mask.
            const std::string mask = ReadFile(ran);
            ASSERT_EQ(mask.size(), 17u) << mask;
            EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << mask;
        }
    }
    EXPECT_EQ(SpeedIn(m_home / ".wine"), "00000028");
}

} // namespace
