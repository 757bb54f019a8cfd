// The launcher table is the search's order, and the texts that list the places outside the code
// (--help, the manual page, the README) name them in that order.

#include "linux/places/Launchers.h"
#include "linux/places/Place.h"
#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Source(const std::string& path) {
    return ReadFile(std::string(QUORVEL_SOURCE_DIR) + "/" + path);
}

// The part of text from the first start on to end (the rest of text without end).
std::string Part(const std::string& text, const std::string& start, const std::string& end) {
    const size_t from = text.find(start);
    if (from == std::string::npos) return "";
    return text.substr(from, text.find(end, from + start.size()) - from);
}

// Each row's name is in text, the first time after the previous row's first time.
void ExpectTheTablesOrder(const std::string& text, const std::string& what) {
    SCOPED_TRACE(what + ": " + text);
    ASSERT_FALSE(text.empty());
    size_t previous = 0;
    const char* previousName = "the start";
    for (const Launcher& launcher : Launchers) {
        const size_t at = text.find(launcher.name);
        ASSERT_NE(at, std::string::npos) << launcher.name << " is not named";
        EXPECT_GE(at, previous) << launcher.name << " is named before " << previousName;
        previous = at;
        previousName = launcher.name;
    }
}

// Troff's text as it reads: no font changes, "\-" a hyphen.
std::string Plain(std::string troff) {
    std::string plain;
    for (size_t i = 0; i < troff.size(); ++i) {
        if (troff.compare(i, 2, "\\f") == 0 && i + 2 < troff.size()) {
            i += 2;
            continue;
        }
        if (troff.compare(i, 2, "\\-") == 0) ++i;
        plain += troff[i];
    }
    return plain;
}

TEST(LaunchersTest, TheSearchAsksThePlacesInTheTablesOrder) {
    std::vector<std::string> registered, table;
    for (const PlaceEntry& place : Places())
        registered.push_back(place.name);
    for (const Launcher& launcher : Launchers)
        table.push_back(launcher.name);
    EXPECT_EQ(registered, table);
}

TEST(LaunchersTest, HelpAndTheReadmeNameThemInTheTablesOrder) {
    std::string help;
    FILE* out = popen(("'" + std::string(QUORVEL_WINE) + "' --help").c_str(), "r");
    ASSERT_NE(out, nullptr);
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;)
        help.append(buffer, n);
    ASSERT_EQ(pclose(out), 0) << help;
    ExpectTheTablesOrder(Part(help, "It looks, in this order, at", "\n\n"), "--help");
    ExpectTheTablesOrder(Part(Source("README.md"), "It looks, in this order, at", "\n\n"),
                         "README.md");
}

// The manual's "WHERE IT LOOKS" has an item for each row, in order, that begins with the row's
// name and says where it looks.
TEST(LaunchersTest, TheManualHasAnItemForEachInTheTablesOrder) {
    const std::string section =
        Plain(Part(Source("linux/quorvel-wine.1"), ".SH WHERE IT LOOKS", "\n.SH "));
    ASSERT_FALSE(section.empty());
    std::vector<std::string> items;
    const std::string bullet = ".IP \\(bu 2\n";
    for (size_t at = section.find(bullet); at != std::string::npos;) {
        const size_t next = section.find(bullet, at + bullet.size());
        const size_t end = std::min(next, section.find("\n.PP", at));
        items.push_back(section.substr(at + bullet.size(), end - at - bullet.size()));
        at = next;
    }
    ASSERT_EQ(items.size(), std::size(Launchers)) << section;
    for (size_t row = 0; row < items.size(); ++row) {
        SCOPED_TRACE(items[row]);
        EXPECT_EQ(items[row].rfind(Launchers[row].name, 0), 0u) << Launchers[row].name;
        EXPECT_NE(items[row].find(Launchers[row].where), std::string::npos) << Launchers[row].where;
    }
}

} // namespace
