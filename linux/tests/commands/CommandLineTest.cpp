// quorvel-wine run as a launcher's script runs it: an empty value (a variable the script never
// set) is a usage error, never "each game" or "the prefix in WINEPREFIX"; with --set ... --
// COMMAND the command runs all the same. And the list shows a folder's name with its control
// characters quoted.

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string UserReg = "WINE REGISTRY Version 2\n"
                            ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                            "#arch=win64\n\n"
                            "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
                            "1765000000\n#time=1dc6d7e1e2a3b40\n\"Game Speed\"=dword:0000001e\n";

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = MakeTempDir("cli");
        fs::create_directories(m_home / "empty-path");
    }
    void TearDown() override { fs::remove_all(m_home); }

    // Runs quorvel-wine with args, in the home with env added; its exit status, and its standard
    // output and error in out.
    int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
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
            freopen(out.c_str(), "w", stdout);
            dup2(fileno(stdout), STDERR_FILENO);
            freopen("/dev/null", "r", stdin);
            execv(QUORVEL_WINE, argv.data());
            _exit(126);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        m_out = ReadFile(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
}

} // namespace
