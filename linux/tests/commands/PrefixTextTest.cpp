// How --list and its JSON say a prefix: each game's state, the Wine a start would use, and its
// damaged registry files.

#include "linux/commands/PrefixText.h"
#include "store/GameTable.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// One way a game's speed reading can turn out: speed, error and keyFound are fed into the prefix,
// text is what StateText and the list line must say, and json is the exact dump expected.
struct State {
    const char* name;
    std::optional<int32_t> speed; // the game's state as ReadSpeed gives it
    const char* error;
    bool keyFound;
    const char* text;
    const char* json; // the game's object without its name
};

class StateTest : public ::testing::TestWithParam<State> {};

// NotInstalled and ValueMissing carry the same error and differ only in keyFound, yet they must
// read differently. The first is "not installed here" with a null error, the second shows the
// error. SpeedOutOfRange keeps 0 in the JSON while the text adds "(shown as 1)".
const State States[] = {
    {"NotInstalled", std::nullopt, "Failed to get data for 'Game Speed'", false,
     "not installed here", R"({"installed":false,"speed":null,"error":null})"},
    {"Speed", 42, "", true, "42", R"({"installed":true,"speed":42,"error":null})"},
    {"SpeedOutOfRange", 0, "", true, "0 (shown as 1)",
     R"({"installed":true,"speed":0,"error":null})"},
    {"ValueMissing", std::nullopt, "Failed to get data for 'Game Speed'", true,
     "Failed to get data for 'Game Speed'",
     R"({"installed":true,"speed":null,"error":"Failed to get data for 'Game Speed'"})"},
    {"WrongType", std::nullopt, "Invalid data type for 'Game Speed'", true,
     "Invalid data type for 'Game Speed'",
     R"({"installed":true,"speed":null,"error":"Invalid data type for 'Game Speed'"})"},
};

// Each row is put into game 1 of an otherwise default Prefix and checked three ways: StateText
// alone, the game's entry in JsonPrefix, and the "name: text" line of PrintList.
TEST_P(StateTest, IsSaidInTheListAndTheJson) {
    Prefix prefix;
    prefix.games[1] = {GetParam().speed, GetParam().error, GetParam().keyFound};
    EXPECT_EQ(StateText(prefix.games[1]), GetParam().text);
    // ordered_json keeps insertion order, so the dump comparison below also fixes the key order
    // installed, speed, error.
    nlohmann::ordered_json game = JsonPrefix(prefix)["games"][1];
    EXPECT_EQ(game["name"], GameTable::Games[1].name);
    // The name comes from the game table, not the row, so it is checked separately and removed
    // before the byte-for-byte comparison.
    game.erase("name");
    EXPECT_EQ(game.dump(), GetParam().json);
    std::ostringstream list;
    PrintList(list, {&prefix});
    EXPECT_NE(
        list.str().find(std::string(GameTable::Games[1].name) + ": " + GetParam().text + "\n"),
        std::string::npos)
        << list.str();
}

// The name generator uses each row's name, so a failing case is reported as
// Games/StateTest.IsSaidInTheListAndTheJson/WrongType rather than by its index.
INSTANTIATE_TEST_SUITE_P(Games, StateTest, ::testing::ValuesIn(States),
                         [](const auto& info) { return std::string(info.param.name); });

// A PATH of its own, with or without a wine program, for each test.
class WineTest : public ::testing::Test {
protected:
    // PATH is replaced by an empty bin folder, so no wine on the real machine can be found. Two
    // executable stub scripts, wine-9/bin/wine and proton/proton, sit outside PATH and are found
    // only when a choice names them.
    void SetUp() override {
        m_dir = MakeTempDir("list");
        fs::create_directories(m_dir / "bin");
        fs::create_directories(m_dir / "proton");
        for (const fs::path& program : {m_dir / "wine-9/bin/wine", m_dir / "proton/proton"}) {
            fs::create_directories(program.parent_path());
            std::ofstream(program) << "#!/bin/sh\n";
            chmod(program.c_str(), 0755);
        }
        if (const char* path = std::getenv("PATH")) m_path = path;
        setenv("PATH", (m_dir / "bin").c_str(), 1);
    }
    // Restores the PATH saved in SetUp, then deletes the folder with the stubs.
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        fs::remove_all(m_dir);
    }
    // Puts a copy of the stub on PATH so that lookups of the system's wine find bin/wine; chmod
    // makes it executable whatever mode the copy got.
    void InstallSystemWine() {
        fs::copy_file(m_dir / "wine-9/bin/wine", m_dir / "bin/wine");
        chmod((m_dir / "bin/wine").c_str(), 0755);
    }
    fs::path m_dir;
    std::string m_path;
};

TEST_F(WineTest, IsTheLaunchersElseTheSystemsElseNone) {
    const std::string dir = m_dir.string();
    // A Wine of the kind the launcher names, at program.
    const auto named = [](WineChoice::Kind kind, const std::string& program) {
        WineChoice choice;
        choice.kind = kind;
        choice.program = program;
        return choice;
    };
    // unnamed is a default WineChoice; gone names wine-8, which SetUp never creates.
    const WineChoice unnamed, system = named(WineChoice::Kind::System, ""),
                              wine = named(WineChoice::Kind::Wine, dir + "/wine-9/bin/wine"),
                              gone = named(WineChoice::Kind::Wine, dir + "/wine-8/bin/wine"),
                              proton = named(WineChoice::Kind::Proton, dir + "/proton");
    // Holds a reference to one of the choices above, which outlive the loop; the Proton row is
    // recognised by this address.
    struct Row {
        const WineChoice& choice;
        std::string text;
        nlohmann::ordered_json wine; // the JSON's "wine"
        bool installed;
    };
    // The pass without a system wine must come first, because InstallSystemWine leaves bin/wine in
    // place for the rest of the test.
    for (const bool systemWine : {false, true}) {
        if (systemWine) InstallSystemWine();
        SCOPED_TRACE(systemWine ? "with the system's wine" : "without it");
        const std::string found =
            systemWine ? "the system's Wine " + dir + "/bin/wine" : "no Wine found";
        const nlohmann::ordered_json foundJson =
            systemWine ? nlohmann::ordered_json(dir + "/bin/wine") : nlohmann::ordered_json();
        // An unnamed or System choice falls back to whatever wine PATH finds. A named Wine that is
        // missing shows that fallback in parentheses, gives it as the JSON's "wine", and reports
        // wine_installed false. For Proton, "wine" is the program inside the folder while "proton"
        // is the folder itself.
        const Row rows[] = {
            {unnamed, found, foundJson, true},
            {system, found, foundJson, true},
            {wine, "Wine " + dir + "/wine-9/bin/wine", dir + "/wine-9/bin/wine", true},
            {proton, "Proton " + dir + "/proton", dir + "/proton/proton", true},
            {gone, "Wine " + dir + "/wine-8/bin/wine (not installed; " + found + ")", foundJson,
             false},
        };
        for (const Row& row : rows) {
            Prefix prefix;
            prefix.wine = row.choice;
            EXPECT_EQ(WineText(row.choice), row.text);
            const nlohmann::ordered_json json = JsonPrefix(prefix);
            EXPECT_EQ(json["wine"], row.wine) << row.text;
            EXPECT_EQ(json["wine_installed"], row.installed) << row.text;
            EXPECT_EQ(json["proton"], &row.choice == &proton
                                          ? nlohmann::ordered_json(dir + "/proton")
                                          : nlohmann::ordered_json())
                << row.text;
        }
    }
}

// A start through umu-run: the JSON names umu-run itself as the program, the Proton it runs in
// a field of its own (its folder, or the name umu-run downloads), and whether anything is
// missing or downloaded first. Without umu-run the text says, as Lutris does, that nothing starts
// until umu is installed, whatever Proton is there.
TEST_F(WineTest, ThroughUmuRunNamesUmuRunAndItsProton) {
    const std::string dir = m_dir.string();
    // Builds an Umu choice: protonPath is what umu-run is told to run in, and name is the label
    // the text leads with.
    const auto umu = [](const std::string& protonPath, const std::string& program,
                        const std::string& name) {
        WineChoice choice;
        choice.kind = WineChoice::Kind::Umu;
        choice.protonPath = protonPath;
        choice.program = program;
        choice.name = name;
        choice.umuPlaces = {""};
        return choice;
    };
    // fetched has no program, so umu-run would download GE-Proton. newest found a folder for that
    // name. named points at a folder directly. gone points at a folder that was never created.
    const WineChoice fetched = umu("GE-Proton", "", "GE-Proton"),
                     newest = umu("GE-Proton", dir + "/proton", "GE-Proton"),
                     named = umu(dir + "/proton", dir + "/proton", "GE-Proton9-27"),
                     gone = umu(dir + "/gone", dir + "/gone", "GE-Proton8-1");
    struct Row {
        const WineChoice& choice;
        std::string text;
        nlohmann::ordered_json proton;
        bool installed; // with umu-run installed
    };
    const std::string noUmu = " through umu-run, which is not installed: install umu to use Proton "
                              "(nothing starts the game until then)";
    const Row rows[] = {
        {fetched, "GE-Proton through umu-run (none installed yet: umu-run downloads it)",
         "GE-Proton", false},
        {newest, "GE-Proton through umu-run (proton is installed)", dir + "/proton", true},
        {named, "GE-Proton9-27 through umu-run (" + dir + "/proton)", dir + "/proton", true},
        {gone, "GE-Proton8-1 through umu-run (" + dir + "/gone)", dir + "/gone", false},
    };
    // First every row without umu-run, then again with a stub bin/umu-run on PATH, which stays for
    // the second pass.
    for (const bool installed : {false, true}) {
        if (installed) {
            std::ofstream(m_dir / "bin/umu-run") << "#!/bin/sh\n";
            chmod((m_dir / "bin/umu-run").c_str(), 0755);
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text + (installed ? ", umu-run installed" : ", no umu-run"));
            Prefix prefix;
            prefix.wine = row.choice;
            // Without umu-run, every row reads as its name plus the noUmu sentence, even when its
            // Proton folder exists.
            EXPECT_EQ(WineText(row.choice), installed ? row.text : row.choice.name + noUmu);
            const nlohmann::ordered_json json = JsonPrefix(prefix);
            EXPECT_EQ(json["wine"], installed ? nlohmann::ordered_json(dir + "/bin/umu-run")
                                              : nlohmann::ordered_json());
            EXPECT_EQ(json["proton"], row.proton);
            // Counts as installed only when both umu-run and the row's Proton are present.
            EXPECT_EQ(json["wine_installed"], installed && row.installed);
        }
    }
}

// With nothing damaged, the list never mentions damage and the JSON still has a "damaged" key, as
// an empty object.
TEST(DamagedTest, EachDamagedFileIsSaidWithItsLine) {
    Prefix prefix;
    prefix.number = 3;
    prefix.path = "/p";
    std::ostringstream whole;
    PrintList(whole, {&prefix});
    EXPECT_EQ(whole.str().find("damaged"), std::string::npos);
    EXPECT_EQ(JsonPrefix(prefix)["damaged"].dump(), "{}");

    // Given user.reg first, both the list and the JSON put system.reg first, so entries come out
    // ordered by file name. The list joins them with ", " on their own line indented by three
    // spaces.
    prefix.damaged = {{"user.reg", 410}, {"system.reg", 2}};
    std::ostringstream damaged;
    PrintList(damaged, {&prefix});
    EXPECT_NE(damaged.str().find("\n   system.reg damaged at line 2, user.reg damaged at line "
                                 "410\n"),
              std::string::npos)
        << damaged.str();
    EXPECT_EQ(JsonPrefix(prefix)["damaged"].dump(), R"({"system.reg":2,"user.reg":410})");
}

} // namespace
