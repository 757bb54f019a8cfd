// A prefix's own files as damaged or hostile data would have them: a FIFO in place of user.reg,
// system.reg or .update-timestamp is refused (never waited on) by the list, a start and --set;
// and lines of megabytes, in the games' keys and elsewhere, read and written as short ones are.

#include "linux/wine/Wineserver.h"
#include "linux/places/Prefixes.h"
#include "linux/registry/RegFile.h"
#include "linux/registry/SpeedWriter.h"
#include "linux/wine/WineInstall.h"
#include "store/GameTable.h"
#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;
using Status = speedwriter::Outcome::Status;

namespace {

constexpr uint64_t Stamp = 134102736001234567;
const std::string Head = "WINE REGISTRY Version 2\n"
                         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                         "#arch=win64\n";
const std::string BaseKey =
    "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1765000000\n"
    "#time=1dc6d7e1e2a3b40\n";
const std::string SetKey = "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] "
                           "1765800000\n#time=1dc6dba56c2f687\n";
const std::string ExpansionKey =
    "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires II: "
    "The Conquerors Expansion\\\\1.0] 1765000000\n"
    "#time=1dc6d7e1e2a3b40\n\"Game Speed\"=dword:00000014\n";

// Longer than every buffer the reader and the writer read with.
constexpr size_t Long = 3 << 20;

class LongLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("longlines");
        m_prefix = m_dir / "pfx";
        fs::create_directories(m_prefix / "drive_c");
        WriteFile(m_prefix / "system.reg", Head);
        WriteFile(UserReg(), Head + BaseKey + "\"Game Speed\"=dword:0000001e\n" + ExpansionKey);
        m_host.serverBase = (m_dir / "srv").string();
        m_host.procRoot = (m_dir / "proc").string();
        m_host.tempBase = (m_dir / "tmp").string();
        fs::create_directories(m_dir / "proc");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path UserReg() const { return m_prefix / "user.reg"; }

    speedwriter::Outcome Apply(uint32_t speed) {
        return speedwriter::Apply(m_prefix.string(), speed, 0, m_host, std::chrono::milliseconds(0),
                                  Stamp);
    }

    fs::path m_dir, m_prefix;
    wine::ServerPlaces m_host;
};

} // namespace

// Each of the prefix's files a FIFO in turn, nobody writing it: whoever reads it says the file is
// not a regular file, and --set writes nothing.
TEST_F(LongLinesTest, AFifoForAPrefixFileIsRefusedNotWaitedOn) {
    const fs::path wineInf = m_dir / "wine.inf";
    WriteFile(wineInf, "[Version]\n");
    for (const char* name : {"user.reg", "system.reg", ".update-timestamp"}) {
        SCOPED_TRACE(name);
        const fs::path fifo = m_prefix / name;
        const std::string saved = fs::exists(fifo) ? ReadFile(fifo) : "";
        fs::remove(fifo);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const std::string said = RunWithin(std::chrono::seconds(60), [&] {
            std::string said;
            // The list, a start and --set read the prefix's registry files.
            std::vector<std::string> warnings;
            if (ReadPrefix(m_prefix.string(), "test", warnings)) said += "prefix read\n";
            for (const std::string& warning : warnings)
                said += "warning: " + warning + "\n";
            const speedwriter::Outcome outcome = Apply(40);
            const bool wasRefused = outcome.status == speedwriter::Outcome::Status::Refused;
            said += std::string(wasRefused ? "set refused: " : "set: ") + outcome.error + "\n";
            // A start asks whether Wine would update the prefix first.
            const wine::UpdateVerdict verdict =
                wine::WineWouldUpdate(wineInf.string(), m_prefix.string());
            said += "update " + std::to_string(static_cast<int>(verdict.update)) + ": " +
                    verdict.why + "\n";
            return said;
        });
        const std::string refused = fifo.string() + ": not a regular file";
        const std::string stampRefused = fifo.string() + " is not a regular file";
        if (std::string(name) == ".update-timestamp") {
            EXPECT_NE(said.find("prefix read\n"), std::string::npos) << said;
            EXPECT_NE(said.find("update 2: it cannot be told whether that Wine first updates the "
                                "prefix (" +
                                stampRefused + ")"),
                      std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said.find("prefix read\n"), std::string::npos) << said;
            EXPECT_NE(said.find("warning: " + refused + "; the prefix is skipped"),
                      std::string::npos)
                << said;
        }
        if (std::string(name) == "user.reg") {
            EXPECT_NE(said.find("set refused: cannot read " + refused + "; nothing was written"),
                      std::string::npos)
                << said;
        }
        struct stat st {};
        EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)); // still the FIFO
        fs::remove(fifo);
        if (!saved.empty()) WriteFile(fifo, saved);
    }
}

// Lines of megabytes, in the games' key and another, each read as Wine's loader reads it: the
// same with every key read from memory as with the games' keys read from a file.
TEST_F(LongLinesTest, ALongLineIsReadAsAShortOneIs) {
    const std::string longText = std::string(Long, 'x');
    std::string longHex = "hex:";
    for (size_t i = 0; i < Long / 3; ++i)
        longHex += "ab,";
    longHex += "01";
    const std::string other = "\n[Software\\\\Vendor\\\\" + longText + "] 1\n\"Name\"=\"" +
                              longText + "\"\n\"Blob\"=" + longHex + ",\\\n  02,03\n;" + longText +
                              "\n[Software\\\\Vendor] 1\n\"" + longText + "\"=dword:1\n";
    struct Case {
        const char* name;
        std::string value; // the line after "Game Speed"=
        std::optional<int32_t> speed;
        const char* error;
    };
    const char* const failed = "Failed to get data for 'Game Speed'";
    const Case cases[] = {
        {"String", "\"" + longText + "\"", std::nullopt, failed},
        {"Binary", longHex, std::nullopt, failed},
        {"DwordLeadingZeros", "dword:" + std::string(Long, '0') + "2a", 42, ""},
        {"HexDwordLeadingZeros", "hex(4):" + std::string(Long, '0') + "2a,00", 0x2a, ""},
        {"HexDwordGoingOn", "hex(4):2a," + std::string(Long, ' ') + "\\\n  00", 0x2a, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Head + other + BaseKey + "\"Game Speed\"=" + c.value +
                                 "\n\"Player\"=\"P\"\n" + ExpansionKey + other;
        WriteFile(UserReg(), text);
        regfile::File loaded;
        std::string error;
        ASSERT_TRUE(regfile::Load(UserReg().string(),
                                  {GameTable::KeyPaths.begin(), GameTable::KeyPaths.end()}, loaded,
                                  error))
            << error;
        const regfile::File parsed = regfile::Parse(text);
        for (const regfile::File* file : {&std::as_const(loaded), &parsed}) {
            EXPECT_EQ(file->damagedLine, 0u);
            const regfile::SpeedState base =
                regfile::ReadSpeed(*file, GameTable::KeyPaths[0], GameTable::SpeedValueName);
            EXPECT_EQ(base.speed, c.speed);
            EXPECT_EQ(base.error, c.error);
            EXPECT_EQ(
                regfile::ReadSpeed(*file, GameTable::KeyPaths[1], GameTable::SpeedValueName).speed,
                20);
            const auto& key = file->keys.at(std::string(GameTable::KeyPaths[0]).substr(1));
            EXPECT_EQ(key.at("Player").data, std::vector<uint8_t>({'P', 0, 0, 0}));
        }
        // A long value in the games' key is held no further than it tells what it is.
        const regfile::Value& speed =
            loaded.keys.at(std::string(GameTable::KeyPaths[0]).substr(1)).at("Game Speed");
        EXPECT_LE(speed.data.size(), regfile::HeldData);
        EXPECT_EQ(speed.cut, !c.speed);
        // Every key read: the long values whole.
        const auto& vendor = parsed.keys.at("Software\\Vendor\\" + longText);
        EXPECT_EQ(vendor.at("Name").data.size(), 2 * (Long + 1));
        EXPECT_EQ(vendor.at("Blob").data.size(), Long / 3 + 3);
        EXPECT_EQ(parsed.keys.at("Software\\Vendor").count(longText), 1u);
    }
}

// The same lines written through: the game's long value line (and the lines it goes on over)
// becomes one dword line, and every other byte, long lines included, stays.
TEST_F(LongLinesTest, ALongLineIsWrittenThroughOrReplaced) {
    const std::string longText = std::string(Long, 'y');
    const std::string other = "\n[Software\\\\Vendor] 1\n\"Name\"=\"" + longText +
                              "\"\n\"Blob\"=hex:" + std::string(Long, '0') + "1,\\\n  02\n;" +
                              longText + "\n";
    const std::string rest = "\"Player\"=\"P\"\n" + ExpansionKey + other;
    for (const std::string& value :
         {"\"" + longText + "\"",
          "hex(4):2a," + std::string(Long, ' ') + "\\\n" + std::string(Long, '0') + "0,\\\n  00",
          "dword:" + std::string(Long, '0') + "2a"}) {
        WriteFile(UserReg(), Head + other + BaseKey + "\"Game Speed\"=" + value + "\n" + rest);
        const speedwriter::Outcome outcome = Apply(40);
        EXPECT_EQ(outcome.status, Status::Set) << outcome.error;
        EXPECT_TRUE(ReadFile(UserReg()) ==
                    Head + other + SetKey + "\"Game Speed\"=dword:00000028\n" + rest)
            << value.substr(0, 20);
    }
}
