// quorvel-wine beside other users and other programs: nothing is written in another user's
// prefix (nor through its links into this user's files), and a Wine that starts while the speed
// is written is told of.

#include "linux/registry/SpeedWriter.h"
#include "linux/wine/Wineserver.h"
#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using Status = speedwriter::Outcome::Status;

namespace {

constexpr uint64_t Stamp = 134102736001234567;
const uid_t Other = getuid() == 65534 ? 65533 : 65534;

std::string UserReg(const std::string& speed) {
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
           "#arch=win64\n\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
           "1765000000\n#time=1dc6d7e1e2a3b40\n\"Game Speed\"=dword:" +
           speed + "\n";
}

class OtherUsersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("otherusers");
        m_prefix = m_dir / "pfx";
        MakePrefix(m_prefix, "win64", UserReg("0000002a"));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    speedwriter::Outcome Apply(const speedwriter::FindServer& running) {
        return speedwriter::Apply(m_prefix.string(), 30, 0, running, std::chrono::milliseconds(0),
                                  Stamp);
    }

    fs::path m_dir, m_prefix;
};

const speedwriter::FindServer NoServer = [](const std::string&) { return std::string(); };

// Another user's prefix whose user.reg links to a file of this user's: Wine would not run there,
// and nothing is written, not even through the link; the same prefix of this user's own is set.
TEST_F(OtherUsersTest, AnotherUsersPrefixIsNotWrittenNorItsLinksFollowed) {
    const fs::path mine = m_dir / "mine.reg";
    WriteFile(mine, UserReg("0000002a"));
    fs::remove(m_prefix / "user.reg");
    fs::create_symlink(mine, m_prefix / "user.reg");
    ASSERT_EQ(lchown((m_prefix / "user.reg").c_str(), Other, Other), 0);
    ASSERT_EQ(chown(m_prefix.c_str(), Other, Other), 0);

    speedwriter::Outcome outcome = Apply(NoServer);
    EXPECT_EQ(outcome.status, Status::Refused);
    EXPECT_NE(outcome.error.find(m_prefix.string() + "' is not owned by you"), std::string::npos)
        << outcome.error;
    EXPECT_EQ(ReadFile(mine), UserReg("0000002a"));
    EXPECT_EQ(wine::NotOwnedByYou(m_prefix.string()),
              outcome.error.substr(0, outcome.error.find("; nothing")));

    ASSERT_EQ(chown(m_prefix.c_str(), getuid(), getgid()), 0);
    EXPECT_EQ(wine::NotOwnedByYou(m_prefix.string()), "");
    outcome = Apply(NoServer);
    EXPECT_EQ(outcome.status, Status::Set) << outcome.error;
    EXPECT_NE(ReadFile(mine).find("\"Game Speed\"=dword:0000001e\n"), std::string::npos);
}

// A Wine that starts in the prefix after the last look before the rename has read the old file:
// the speed is written, and the outcome says that it may not stay.
TEST_F(OtherUsersTest, AWineThatStartsWhileTheSpeedIsWrittenIsTold) {
    struct stat before {};
    ASSERT_EQ(stat((m_prefix / "user.reg").c_str(), &before), 0);
    // The server is there once the new file is in place: after every look before the rename.
    const auto Appears = [&](const std::string& prefix) {
        struct stat now {};
        EXPECT_EQ(prefix, m_prefix.string());
        return stat((m_prefix / "user.reg").c_str(), &now) == 0 && now.st_ino != before.st_ino
                   ? std::string("/usr/lib/wine/wineserver64")
                   : std::string();
    };
    const speedwriter::Outcome outcome = Apply(Appears);
    EXPECT_EQ(outcome.status, Status::Overtaken);
    EXPECT_TRUE(outcome.games[0].set);
    EXPECT_NE(outcome.error.find("its wineserver is /usr/lib/wine/wineserver64), started while "
                                 "the speed was set: when it ends, Wine may save the old value"),
              std::string::npos)
        << outcome.error;
    EXPECT_EQ(ReadFile(m_prefix / "user.reg").find("dword:0000002a"), std::string::npos);
}

} // namespace
