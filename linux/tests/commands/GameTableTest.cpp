// The texts that name the games' short ids and the speed range outside the code (the manual
// page, the bash completion, --help) say what the game table says.

#include "store/GameTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Source(const std::string& path) {
    std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameTableTest, TheManualCompletionAndHelpSayTheTablesIdsAndRange) {
    const std::string range =
        std::to_string(GameTable::MinSpeed) + " to " + std::to_string(GameTable::MaxSpeed);
    const std::string manual = Source("linux/quorvel-wine.1"),
                      completion = Source("linux/desktop/quorvel-wine.bash-completion"),
                      help = Source("linux/main.cpp");
    ASSERT_FALSE(manual.empty() || completion.empty() || help.empty());
    std::string ids;
    for (const GameTable::Game& game : GameTable::Games) {
        ids += std::string(ids.empty() ? "" : " ") + game.shortId;
        EXPECT_NE(manual.find(std::string("\\fB") + game.shortId + "\\fR"), std::string::npos)
            << game.shortId;
        EXPECT_NE(help.find(game.shortId), std::string::npos) << game.shortId;
    }
    EXPECT_NE(completion.find("compgen -W '" + ids + "'"), std::string::npos) << ids;
    EXPECT_NE(manual.find(range), std::string::npos) << range;
    EXPECT_NE(help.find("(" + range + ")"), std::string::npos) << range;
    // The completion offers speeds within the range, its ends among them.
    const size_t speeds = completion.find("compgen -W '1 ");
    ASSERT_NE(speeds, std::string::npos);
    const std::string list = completion.substr(speeds, completion.find('\'', speeds + 12) - speeds);
    const std::string highest = std::to_string(GameTable::MaxSpeed);
    EXPECT_NE(list.find(highest), std::string::npos) << list;
}

} // namespace
