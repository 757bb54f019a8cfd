// Writing a registry file directly: a file written by another program meanwhile is left as it
// wrote it, and a key the file lacks is never made.

#include "linux/registry/RegWrite.h"
#include "linux/tests/TestFiles.h"
#include "store/GameTable.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using atomicfile::Written;

namespace {

constexpr uint64_t Stamp = 134102736001234567;

const std::string Head = "WINE REGISTRY Version 2\n"
                         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n"
                         "\n[Control Panel\\\\Desktop] 1765000000\n#time=1dc6d7e1e2a3b40\n"
                         "\"FontSmoothing\"=\"2\"\n";
const std::string BaseKey =
    "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1765000000\n"
    "#time=1dc6d7e1e2a3b40\n";
const std::string Tail = "\n[Software\\\\Wine\\\\Fonts\\\\Replacements] 1765000000\n"
                         "#time=1dc6d7e1e2a3b40\n\"Sans\"=\"Liberation Sans\"\n";

class RegWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("regwrite");
        m_prefix = m_dir / "pfx";
        MakePrefix(m_prefix, "win64", Head + BaseKey + Tail);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path UserReg() const { return m_prefix / "user.reg"; }

    // The files in the prefix besides drive_c, system.reg and user.reg.
    std::vector<std::string> Strays() const { return PrefixStrays(m_prefix); }

    fs::path m_dir, m_prefix;
};

} // namespace

// A user.reg that another program (a wineserver as it ends) writes while the new file is made
// is left as that program wrote it.
TEST_F(RegWriteTest, LeavesAFileWrittenMeanwhile) {
    const std::string theirs = Head + BaseKey + "\n";
    atomicfile::FileId id;
    std::string error;
    ASSERT_TRUE(atomicfile::Identify(UserReg(), id, error)) << error;
    const std::vector<regwrite::Target> targets = {
        {GameTable::KeyPaths[0], GameTable::SpeedValueName, 30}};
    const auto Meanwhile = [&]() -> std::string {
        WriteFile(m_prefix / "wine.tmp", theirs);
        fs::rename(m_prefix / "wine.tmp", UserReg());
        return "";
    };
    EXPECT_EQ(regwrite::Write(UserReg().string(), targets, Stamp, id, Meanwhile, error),
              Written::Changed);
    EXPECT_EQ(error, UserReg().string() + " changed while it was written (did a Wine start?)");
    EXPECT_EQ(ReadFile(UserReg()), theirs);
    EXPECT_TRUE(Strays().empty());
    // Read before it was written: nothing is made at all.
    EXPECT_EQ(regwrite::Write(UserReg().string(), targets, Stamp, id, nullptr, error),
              Written::Changed);
    EXPECT_EQ(ReadFile(UserReg()), theirs);
    EXPECT_TRUE(Strays().empty());
}

// One target's key missing: nothing is written, not even the targets whose keys are there.
TEST_F(RegWriteTest, AKeyTheFileLacksIsNotMade) {
    atomicfile::FileId id;
    std::string error;
    ASSERT_TRUE(atomicfile::Identify(UserReg(), id, error)) << error;
    const std::vector<regwrite::Target> targets = {
        {GameTable::KeyPaths[0], GameTable::SpeedValueName, 30},
        {GameTable::KeyPaths[1], GameTable::SpeedValueName, 30}};
    bool asked = false;
    const auto Ready = [&]() -> std::string {
        asked = true;
        return "";
    };
    EXPECT_EQ(regwrite::Write(UserReg().string(), targets, Stamp, id, Ready, error),
              Written::Failed);
    EXPECT_EQ(error, "no key " + std::string(GameTable::KeyPaths[1]) + " in " + UserReg().string() +
                         " (it is not created)");
    EXPECT_FALSE(asked);
    EXPECT_EQ(ReadFile(UserReg()), Head + BaseKey + Tail);
    EXPECT_TRUE(Strays().empty());

    // The caller's own reason to stop, asked last, stops it the same way.
    EXPECT_EQ(regwrite::Write(
                  UserReg().string(), {targets[0]}, Stamp, id,
                  [] { return std::string("a wineserver started"); }, error),
              Written::Failed);
    EXPECT_EQ(error, "a wineserver started");
    EXPECT_EQ(ReadFile(UserReg()), Head + BaseKey + Tail);
    EXPECT_TRUE(Strays().empty());
}
