// Asking without a terminal: a dialog program that could not open its display is no answer, and
// the question passes on to the next one (zenity, kdialog, then a notification that says it was
// not asked); only a dialog that showed answers. Stand-ins on a PATH of their own note that they
// ran, print what a real one prints on a display nobody serves, and end as told.

#include "linux/commands/Ask.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class AskTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("ask");
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY"})
            if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
        setenv("PATH", m_dir.c_str(), 1);
        setenv("DISPLAY", ":97", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        unsetenv("DISPLAY");
        for (const auto& [name, value] : m_saved)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(m_dir);
    }
    // A stand-in NAME: notes its arguments in NAME.args, prints errors on standard error and
    // ends with status.
    void StandIn(const std::string& name, int status, const std::string& errors = "") {
        const fs::path program = m_dir / name;
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << m_dir.string() << "/"
                               << name << ".args\"\nprintf '%s\\n' '" << errors << "' >&2\nexit "
                               << status << "\n";
        chmod(program.c_str(), 0755);
    }
    std::string Args(const std::string& name) const {
        std::ifstream in(m_dir / (name + ".args"));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Ran(const std::string& name) const { return fs::exists(m_dir / (name + ".args")); }
    // Whether notify-send ran, which nothing waits for: its arguments once it has noted them
    // (a line each, the last one the body), within a minute.
    bool Notified() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string args = Args("notify-send");
            if (args.find("\n--urgency=") != std::string::npos && args.ends_with("\n")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    fs::path m_dir;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(AskTest, ADialogThatCannotShowIsNoAnswer) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run at a terminal";
    const std::string gtk = "(zenity:1): Gtk-WARNING **: 12:00:00.000: cannot open display: :97";
    const std::string qt = "qt.qpa.xcb: could not connect to display :97";
    struct Row {
        const char* what;
        int zenity;               // its status; -1: not installed
        const char* zenityErrors; // what it prints on standard error
        int kdialog;              // likewise
        const char* kdialogErrors;
        bool yes;                  // the answer
        bool kdialogRan, notified; // asked kdialog; a notification said "Not asked"
    };
    const Row rows[] = {
        {"zenity shows it, Yes", 0, "", 0, "", true, false, false},
        {"zenity shows it, Cancel", 1, "", 0, "", false, false, false},
        {"zenity cannot open the display: kdialog asks, Yes", 1, gtk.c_str(), 0, "", true, true,
         false},
        {"neither can: a notification, not asked", 1, gtk.c_str(), 1, qt.c_str(), false, true,
         true},
        {"zenity dies: kdialog asks, No", 134, "", 1, "", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (const char* name : {"zenity", "kdialog", "notify-send", "zenity.args", "kdialog.args",
                                 "notify-send.args"})
            fs::remove(m_dir / name);
        if (row.zenity >= 0) StandIn("zenity", row.zenity, row.zenityErrors);
        if (row.kdialog >= 0) StandIn("kdialog", row.kdialog, row.kdialogErrors);
        StandIn("notify-send", 0);
        EXPECT_EQ(ask::YesNo("The prefix may be updated.", "Start Quorvel anyway?"), row.yes);
        EXPECT_EQ(Ran("kdialog"), row.kdialogRan);
        if (row.notified) {
            ASSERT_TRUE(Notified());
            EXPECT_NE(Args("notify-send").find("Not asked"), std::string::npos);
        } else {
            EXPECT_FALSE(Ran("notify-send"));
        }
    }
}

// A notification's body is read with backslash escapes: a path's backslashes reach the player as
// they are (doubled for notify-send), and control characters in it are shown quoted.
TEST_F(AskTest, ANotificationShowsNamesAsTheyAre) {
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) GTEST_SKIP() << "run at a terminal";
    StandIn("notify-send", 0);
    ask::Tell("cannot read /home/p/a\\tb\x1b]0;owned\x07/user.reg");
    ASSERT_TRUE(Notified());
    EXPECT_NE(Args("notify-send").find(R"(/home/p/a\\tb\\e]0;owned\\x07/user.reg)"),
              std::string::npos)
        << Args("notify-send");
}

} // namespace
