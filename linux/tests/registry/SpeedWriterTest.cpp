// Setting a game's speed in a prefix's user.reg: real-shaped files, each compared byte for byte
// with the original outside the key that changes; and the refusals that leave the file as it
// was.

#include "linux/registry/SpeedWriter.h"
#include "linux/wine/Wineserver.h"
#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using Status = speedwriter::Outcome::Status;

namespace {

// 2025-12-15 12:00:00 UTC and a little, in Wine's ticks; as the key line and #time show it.
constexpr uint64_t Stamp = 134102736001234567;
const std::string NewKeyLines = "] 1765800000\n#time=1dc6dba56c2f687\n";

const std::string Head = "WINE REGISTRY Version 2\n"
                         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
                         "\n[Control Panel\\\\Desktop] 1765000000\n#time=1dc6d7e1e2a3b40\n"
                         "\"FontSmoothing\"=\"2\"\n"
                         "\"UserPreferencesMask\"=hex:9e,1e,07,80,12,00,00,00\n"
                         "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0";
const std::string OldKeyLines = "] 1765000000\n#time=1dc6d7e1e2a3b40\n";
const std::string Tail =
    "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires II: The Conquerors "
    "Expansion\\\\1.0] 1765000000\n#time=1dc6d7e1e2a3b40\n\"Game Speed\"=dword:00000014\n"
    "\n[Software\\\\Wine\\\\Fonts\\\\Replacements] 1765000000\n#time=1dc6d7e1e2a3b40\n"
    "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\n"
    "  19,1a,1b\n"
    "\"Sans\"=\"Liberation Sans \\\"Regular\\\"\"\n";

// Keys of a long-used prefix, some bytes of them.
std::string Filler(size_t bytes) {
    std::string filler;
    for (int i = 0; filler.size() < bytes; ++i)
        filler += "\n[Software\\\\Vendor" + std::to_string(i % 97) + "\\\\Product" +
                  std::to_string(i) + "] 1765000000\n#time=1dc6d7e1e2a3b40\n\"Count\"=dword:" +
                  "0000002a\n\"Window\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff," +
                  "ff,\\\n  ff,ff,ff,ff\n";
    return filler;
}

class SpeedWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("speedwriter");
        m_prefix = m_dir / "pfx";
        fs::create_directories(m_prefix / "drive_c");
        WriteFile(m_prefix / "system.reg", "WINE REGISTRY Version 2\n\n#arch=win64\n");
        m_host.serverBase = (m_dir / "srv").string();
        m_host.procRoot = (m_dir / "proc").string();
        m_host.tempBase = (m_dir / "tmp").string();
        fs::create_directories(m_dir / "proc");
    }
    void TearDown() override {
        fs::permissions(m_prefix, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }

    speedwriter::Outcome Apply(uint32_t speed, std::optional<size_t> game = 0) {
        return speedwriter::Apply(m_prefix.string(), speed, game, m_host,
                                  std::chrono::milliseconds(0), Stamp);
    }
    fs::path UserReg() const { return m_prefix / "user.reg"; }

    // The files in the prefix besides drive_c, system.reg and user.reg.
    std::vector<std::string> Strays() const { return PrefixStrays(m_prefix); }

    // A wineserver at work for the prefix, as /proc shows it (pid 4242): in its server folder,
    // or, while it saves the registry, in the prefix itself.
    void ServerRuns(bool saving = false) {
        const std::string serverDir = wine::ServerDir(m_prefix.string(), m_host.serverBase);
        fs::create_directories(serverDir);
        fs::permissions(serverDir, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(m_dir / "proc/4242");
        fs::create_symlink(saving ? m_prefix.string() : serverDir, m_dir / "proc/4242/cwd");
        fs::create_symlink("/usr/bin/wineserver", m_dir / "proc/4242/exe");
    }

    fs::path m_dir, m_prefix;
    wine::ServerPlaces m_host;
};

} // namespace

// The base game's key in a file between others: whatever its value was, the value's line (and a
// multi-line value's other lines) becomes one dword line, or a new one goes in among the key's
// values as Wine sorts them; the key's stamp becomes the new time; every other byte stays.
TEST_F(SpeedWriterTest, SetsTheValueAndChangesNothingElse) {
    struct Row {
        const char* what;
        std::string oldKey, values, newKey, expected;
    };
    const std::string d = "\"Difficulty\"=dword:00000002\n", p = "\"Player Name\"=\"Ana \\\\ B\"\n";
    const Row rows[] = {
        {"dword", OldKeyLines, d + "\"Game Speed\"=dword:0000002a\n" + p, NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n" + p},
        {"two-byte hex(4)", OldKeyLines, "\"Game Speed\"=hex(4):2a,00\n" + p, NewKeyLines,
         "\"Game Speed\"=dword:0000001e\n" + p},
        {"string", OldKeyLines, d + "\"Game Speed\"=\"42\"\n", NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n"},
        {"multi-line hex", OldKeyLines,
         d +
             "\"Game Speed\"=hex:2a,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,"
             "00,\\\n  00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\n"
             "  00,00\n" +
             p,
         NewKeyLines, d + "\"Game Speed\"=dword:0000001e\n" + p},
        // The loader goes on after a line's backslash whatever follows it.
        {"multi-line hex, text after a backslash", OldKeyLines,
         d + "\"Game Speed\"=hex:2a,00,\\0\n  00 \\ x\n  00\n" + p, NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n" + p},
        {"name in other case, blanks around =", OldKeyLines, "\"game SPEED\" = dword:2a\n",
         NewKeyLines, "\"game SPEED\"=dword:0000001e\n"},
        {"absent: between two values", OldKeyLines, d + p, NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n" + p},
        {"absent: after the last value", OldKeyLines, d, NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n"},
        {"absent: before the first value", OldKeyLines, p, NewKeyLines,
         "\"Game Speed\"=dword:0000001e\n" + p},
        {"absent: a key without values", OldKeyLines, "", NewKeyLines,
         "\"Game Speed\"=dword:0000001e\n"},
        {"a key line without stamps (older Wine)", "]\n", d, NewKeyLines,
         d + "\"Game Speed\"=dword:0000001e\n"},
        {"a class after the time", OldKeyLines + "#class=\"x\"\n", p,
         NewKeyLines + "#class=\"x\"\n", "\"Game Speed\"=dword:0000001e\n" + p},
    };
    for (const Row& row : rows) {
        WriteFile(UserReg(), Head + row.oldKey + row.values + Tail);
        fs::permissions(UserReg(),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const speedwriter::Outcome outcome = Apply(30);
        EXPECT_EQ(outcome.status, Status::Set) << row.what << ": " << outcome.error;
        EXPECT_EQ(ReadFile(UserReg()), Head + row.newKey + row.expected + Tail) << row.what;
        EXPECT_EQ(fs::status(UserReg()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << row.what;
        EXPECT_TRUE(Strays().empty()) << row.what;
    }
}

// A damaged user.reg (Wine would drop a part of it when it next saves it) is left for the player
// to mend: nothing is written.
TEST_F(SpeedWriterTest, LeavesADamagedFileAlone) {
    const std::string whole = Head + OldKeyLines + "\"Game Speed\"=dword:0000002a\n" + Tail;
    for (const std::string& damaged :
         {whole.substr(0, whole.size() - 1), // cut short: the last line without its end
          whole.substr(0, whole.find("Microsoft Games")), // cut in a key's line
          Head.substr(0, Head.find("\n[")) + "\n\"Game Speed\"=dword:00000001\n" +
              Head.substr(Head.find("\n[")) + OldKeyLines + Tail}) { // a value outside a key
        WriteFile(UserReg(), damaged);
        const speedwriter::Outcome outcome = Apply(30);
        EXPECT_EQ(outcome.status, Status::Refused) << damaged;
        EXPECT_NE(outcome.error.find("damaged at line"), std::string::npos) << outcome.error;
        EXPECT_EQ(ReadFile(UserReg()), damaged);
    }
}

// The key is the one whose path is the game's, however it is escaped, in any case; keys that
// only begin like it are other keys.
TEST_F(SpeedWriterTest, FindsTheKeyByItsWholePath) {
    const std::string games = "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\";
    const std::string others = games + "Age of Empires\\\\2.0\\\\Sub] 1765000000\n\"A\"=\"1\"\n" +
                               games + "Age of Empires\\\\2.00] 1765000000\n\"A\"=\"2\"\n" + games +
                               "Age of Empires\\\\\\x32.0x] 1765000000\n\"A\"=\"3\"\n";
    const std::string escaped =
        "\n[software\\\\Microsoft\\\\Microsoft Games\\\\\\x41ge of Empires\\\\\\x32.0";
    const std::string head = Head.substr(0, Head.rfind("\n["));
    WriteFile(UserReg(), head + others + escaped + OldKeyLines + Tail);
    const speedwriter::Outcome outcome = Apply(30);
    ASSERT_EQ(outcome.status, Status::Set) << outcome.error;
    EXPECT_EQ(ReadFile(UserReg()),
              head + others + escaped + NewKeyLines + "\"Game Speed\"=dword:0000001e\n" + Tail);
}

// Every block of the key, however its path is spelled, is the key to Wine: the value changed is
// the one Wine reads (its last line in the key's last block that has it, else a new line in the
// last block), the stamp the first block's; comments and blank lines in a block stay put.
TEST_F(SpeedWriterTest, ChangesTheLineWineReadsAndNoOther) {
    const std::string head = Head.substr(0, Head.rfind("\n[")) + "\n";
    const std::string aoe = "[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0";
    const std::string v14 = "\"Game Speed\"=dword:00000014\n",
                      v19 = "\"Game Speed\"=dword:00000019\n",
                      v1e = "\"Game Speed\"=dword:0000001e\n",
                      d = "\"Difficulty\"=dword:00000002\n", p = "\"Player Name\"=\"Ana\"\n";
    const struct {
        const char* what;
        std::string before, after;
    } rows[] = {
        {"a trailing backslash, later",
         aoe + OldKeyLines + v14 + "\n" + aoe + "\\\\" + OldKeyLines + v19,
         aoe + NewKeyLines + v14 + "\n" + aoe + "\\\\" + OldKeyLines + v1e},
        {"alone with a leading backslash", "[\\\\" + aoe.substr(1) + OldKeyLines + v14,
         "[\\\\" + aoe.substr(1) + NewKeyLines + v1e},
        {"doubled backslashes",
         "[Software\\\\\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0" + OldKeyLines +
             v14,
         "[Software\\\\\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0" + NewKeyLines +
             v1e},
        {"the value in the first block only",
         aoe + OldKeyLines + v14 + "\n" + aoe + "\\\\" + OldKeyLines + p,
         aoe + NewKeyLines + v1e + "\n" + aoe + "\\\\" + OldKeyLines + p},
        {"in neither block: into the last",
         aoe + OldKeyLines + p + "\n" + aoe + "\\\\" + OldKeyLines + d,
         aoe + NewKeyLines + p + "\n" + aoe + "\\\\" + OldKeyLines + d + v1e},
        {"a comment after the time", aoe + OldKeyLines + ";note\n" + d + v14 + p,
         aoe + NewKeyLines + ";note\n" + d + v1e + p},
        {"a comment and a blank line between values", aoe + OldKeyLines + d + ";note\n\n" + v14,
         aoe + NewKeyLines + d + ";note\n\n" + v1e},
        {"absent, a comment before a later value", aoe + OldKeyLines + d + ";note\n" + p,
         aoe + NewKeyLines + d + v1e + ";note\n" + p},
        {"the time after a comment", aoe + "] 1765000000\n;note\n#time=1dc6d7e1e2a3b40\n" + v14,
         aoe + "] 1765800000\n;note\n#time=1dc6dba56c2f687\n" + v1e},
        {"two times: the first is the key's", aoe + OldKeyLines + "#time=1\n" + v14,
         aoe + NewKeyLines + "#time=1\n" + v1e},
        {"a value over lines, last in the block and in the key",
         aoe + OldKeyLines + d + "\n" + aoe + "\\\\" + OldKeyLines +
             "\"Game Speed\"=hex(4):14,\\\n  00,\\\n  00,00\n",
         aoe + NewKeyLines + d + "\n" + aoe + "\\\\" + OldKeyLines + v1e},
    };
    for (const auto& row : rows) {
        WriteFile(UserReg(), head + row.before + Tail);
        const speedwriter::Outcome outcome = Apply(30);
        EXPECT_EQ(outcome.status, Status::Set) << row.what << ": " << outcome.error;
        EXPECT_EQ(ReadFile(UserReg()), head + row.after + Tail) << row.what;
    }
}

// Wine loads nothing of a user.reg whose architecture is not system.reg's: refused, as damaged.
TEST_F(SpeedWriterTest, LeavesAUserRegOfAnotherArchitectureAlone) {
    std::string text = Head + OldKeyLines + "\"Game Speed\"=dword:0000002a\n" + Tail;
    text.replace(text.find("win64"), 5, "win32");
    WriteFile(UserReg(), text);
    const speedwriter::Outcome outcome = Apply(30);
    EXPECT_EQ(outcome.status, Status::Refused);
    EXPECT_NE(outcome.error.find("damaged at line 4 (its architecture, win32, is not system.reg's, "
                                 "win64"),
              std::string::npos)
        << outcome.error;
    EXPECT_EQ(ReadFile(UserReg()), text);
}

// Six --set at once on a long-used user.reg take turns: none is refused, and the file is whole,
// with the speed of one of them.
TEST_F(SpeedWriterTest, SetsAtOnceTakeTurns) {
    const std::string filler = Filler(11 << 20);
    const std::string original = Head + OldKeyLines + Tail + filler;
    WriteFile(UserReg(), original);
    std::vector<pid_t> runs;
    for (uint32_t speed = 11; speed <= 16; ++speed) {
        const pid_t pid = fork();
        if (pid == 0) {
            const speedwriter::Outcome outcome = Apply(speed);
            if (outcome.status != Status::Set) std::cerr << outcome.error << "\n";
            _exit(static_cast<int>(outcome.status));
        }
        runs.push_back(pid);
    }
    for (const pid_t pid : runs) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == static_cast<int>(Status::Set))
            << status;
    }
    const std::string now = ReadFile(UserReg());
    bool one = false;
    for (int speed = 11; speed <= 16; ++speed) {
        char value[] = "dword:000000xx";
        std::snprintf(value + 12, 3, "%02x", speed);
        one = one || now == Head + NewKeyLines + "\"Game Speed\"=" + value + "\n" + Tail + filler;
    }
    EXPECT_TRUE(one) << now.substr(0, 800);
    EXPECT_TRUE(Strays().empty());
}

// Without a game named, each game installed is set in one write; with one named that is not
// installed, or none installed, nothing is written.
TEST_F(SpeedWriterTest, EachInstalledGameOrNone) {
    const std::string both = Head + OldKeyLines + "\"Game Speed\"=dword:0000002a\n" + Tail;
    WriteFile(UserReg(), both);
    speedwriter::Outcome outcome = Apply(50, std::nullopt);
    ASSERT_EQ(outcome.status, Status::Set) << outcome.error;
    EXPECT_TRUE(outcome.games[0].set && outcome.games[1].set);
    EXPECT_EQ(*outcome.games[0].before.speed, 42);
    EXPECT_EQ(*outcome.games[1].before.speed, 20);
    std::string expected = Head + NewKeyLines + "\"Game Speed\"=dword:00000032\n" + Tail;
    const std::string aoc = "Expansion\\\\1.0" + OldKeyLines + "\"Game Speed\"=dword:00000014";
    expected.replace(expected.find(aoc), aoc.size(),
                     "Expansion\\\\1.0" + NewKeyLines + "\"Game Speed\"=dword:00000032");
    EXPECT_EQ(ReadFile(UserReg()), expected);

    // The base game's key absent: not installed here.
    const std::string onlyAoc = Head.substr(0, Head.rfind("\n[")) + Tail;
    WriteFile(UserReg(), onlyAoc);
    outcome = Apply(50, 0);
    EXPECT_EQ(outcome.status, Status::NotInstalled);
    EXPECT_NE(outcome.error.find("not installed"), std::string::npos) << outcome.error;
    EXPECT_EQ(ReadFile(UserReg()), onlyAoc);
    outcome = Apply(50, std::nullopt);
    EXPECT_EQ(outcome.status, Status::Set);
    EXPECT_TRUE(!outcome.games[0].set && outcome.games[1].set);

    const std::string neither = Head.substr(0, Head.rfind("\n[")) + "\n";
    WriteFile(UserReg(), neither);
    EXPECT_EQ(Apply(50, std::nullopt).status, Status::NotInstalled);
    EXPECT_EQ(ReadFile(UserReg()), neither);
}

// What stops the write leaves the file as it was, and says why; the value already at the speed
// is left alone (Wine does not even stamp the key then).
TEST_F(SpeedWriterTest, RefusalsWriteNothing) {
    const std::string text = Head + OldKeyLines + "\"Game Speed\"=dword:0000001e\n" + Tail;
    WriteFile(UserReg(), text);
    const fs::file_time_type written = fs::last_write_time(UserReg());
    EXPECT_EQ(Apply(30).status, Status::Set);
    EXPECT_EQ(fs::last_write_time(UserReg()), written);
    EXPECT_EQ(ReadFile(UserReg()), text);

    fs::permissions(UserReg(), fs::perms::owner_read | fs::perms::group_read);
    speedwriter::Outcome outcome = Apply(40);
    EXPECT_EQ(outcome.status, Status::Refused);
    EXPECT_NE(outcome.error.find("read-only"), std::string::npos) << outcome.error;
    fs::permissions(UserReg(), fs::perms::owner_read | fs::perms::owner_write);

    for (const bool saving : {false, true}) {
        ServerRuns(saving);
        outcome = Apply(40);
        EXPECT_EQ(outcome.status, Status::Refused) << saving;
        EXPECT_NE(outcome.error.find("is running"), std::string::npos) << outcome.error;
        fs::remove_all(m_dir / "proc/4242");
    }

    // A folder where no new file can be made (as root, permissions do not stop it).
    if (geteuid() != 0) {
        fs::permissions(m_prefix, fs::perms::owner_read | fs::perms::owner_exec);
        outcome = Apply(40);
        EXPECT_EQ(outcome.status, Status::Refused);
        EXPECT_NE(outcome.error.find("Permission denied"), std::string::npos) << outcome.error;
        fs::permissions(m_prefix, fs::perms::owner_all);
    }

    WriteFile(UserReg(), "not a registry file\n");
    EXPECT_EQ(Apply(40).status, Status::Refused);
    EXPECT_EQ(ReadFile(UserReg()), "not a registry file\n");
    fs::remove(UserReg());
    EXPECT_EQ(Apply(40).status, Status::Refused); // no user.reg any more
    EXPECT_TRUE(Strays().empty());
    WriteFile(UserReg(), text);
    EXPECT_EQ(ReadFile(UserReg()), text);
}

// A server that is ending (Wine's lingers a few seconds after its last program) is waited for.
TEST_F(SpeedWriterTest, WaitsForAServerThatEnds) {
    WriteFile(UserReg(), Head + OldKeyLines + Tail);
    ServerRuns();
    std::thread ending([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::remove_all(m_dir / "proc/4242");
    });
    const speedwriter::Outcome outcome =
        speedwriter::Apply(m_prefix.string(), 30, 0, m_host, std::chrono::seconds(20), Stamp);
    ending.join();
    EXPECT_EQ(outcome.status, Status::Set) << outcome.error;
    EXPECT_EQ(ReadFile(UserReg()), Head + NewKeyLines + "\"Game Speed\"=dword:0000001e\n" + Tail);
}

// A user.reg reached through a symbolic link: the file it links to is replaced, the link stays.
TEST_F(SpeedWriterTest, FollowsALinkedUserReg) {
    WriteFile(m_dir / "real.reg", Head + OldKeyLines + Tail);
    fs::create_symlink(m_dir / "real.reg", UserReg());
    ASSERT_EQ(Apply(30).status, Status::Set);
    EXPECT_TRUE(fs::is_symlink(UserReg()));
    EXPECT_EQ(ReadFile(m_dir / "real.reg"),
              Head + NewKeyLines + "\"Game Speed\"=dword:0000001e\n" + Tail);
}
