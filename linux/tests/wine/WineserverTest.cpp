// Finding the wineserver running for a prefix: its folder by its name wherever it lies (as
// upstream Wine and Debian's name it, or in a sandbox's own /tmp), only a folder and a process of
// this user's, and only a wineserver program working there.

#include "linux/wine/Wineserver.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A user other than the one running the tests.
const uid_t Other = getuid() == 65534 ? 65533 : 65534;

class WineserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir("wineserver");
        m_prefix = m_dir / "prefix";
        fs::create_directories(m_prefix / "drive_c");
        m_places.serverBase = (m_dir / "wine-uid").string();
        m_places.tempBase = (m_dir / "tmp").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The prefix's server folder below base (made with its parents), with mode and owner.
    std::string ServerFolder(const fs::path& base, mode_t mode = 0700, uid_t owner = getuid()) {
        const std::string dir = wine::ServerDir(m_prefix.string(), base.string());
        fs::create_directories(dir);
        chmod(dir.c_str(), mode);
        if (chown(dir.c_str(), owner, static_cast<gid_t>(-1)) != 0) ADD_FAILURE() << dir;
        return dir;
    }

    fs::path m_dir, m_prefix;
    wine::ServerPlaces m_places;
};

// A process as /proc shows it: the folder it works in, its program, the Uid line of its status
// (real, effective, saved, file system; "" for this user's, "-" for no status at all) and the
// owner of its folder in /proc.
struct Process {
    std::string cwd, exe;
    std::string uids = "";
    uid_t owner = getuid();
};

TEST_F(WineserverTest, OnlyThisUsersWineserverInAPrivateFolderOfTheRightNameCounts) {
    const std::string me = std::to_string(getuid()), other = std::to_string(Other);
    const std::string upstream = ServerFolder(m_places.serverBase);
    // Debian's Wine: the prefix's own file names its base folder below $TMPDIR.
    const std::string debian = ServerFolder(m_places.tempBase + "/wine-kv6t");
    // A Flatpak's or Snap's sandbox has a /tmp of its own, which no layout here names.
    const std::string sandbox = ServerFolder(m_dir / "sandbox-tmp/.wine-1000");
    const std::string open = ServerFolder(m_dir / "open", 0750);
    const std::string theirs = ServerFolder(m_dir / "theirs", 0700, Other);
    const std::string another = m_places.serverBase + "/server-1-2";
    fs::create_directories(another);
    // Upstream's path a link to a folder of this user's elsewhere, where a server works; and
    // another user's link there to their folder, with their program in it.
    const std::string linked = (m_dir / "elsewhere").string(),
                      theirOwn = (m_dir / "their-own").string();
    for (const std::string& dir : {linked, theirOwn}) {
        fs::create_directories(dir);
        chmod(dir.c_str(), 0700);
    }
    ASSERT_EQ(chown(theirOwn.c_str(), Other, static_cast<gid_t>(-1)), 0);

    const std::string wine = "/opt/wine/bin/", deb = "/usr/lib/wine/";
    const std::string server = wine + "wineserver";
    const std::string foreign = other + "\t" + other;
    const struct {
        const char* what;
        const char* link;     // upstream's server folder a link to this; nullptr: the folder
        const char* nameFile; // the prefix's `wineserver` file; nullptr: none
        std::vector<Process> processes;
        std::string found;
        bool reachable;
    } cases[] = {
        {"upstream's folder", nullptr, nullptr, {{upstream, server}}, server, true},
        {"Debian's folder, named by the prefix",
         nullptr,
         "wine-kv6t\n",
         {{debian, deb + "wineserver64"}},
         deb + "wineserver64",
         true},
        {"Debian's 32-bit server, replaced since it started",
         nullptr,
         "wine-kv6t",
         {{debian, deb + "wineserver32 (deleted)"}},
         deb + "wineserver32 (deleted)",
         true},
        {"Debian's folder below another $TMPDIR",
         nullptr,
         nullptr,
         {{debian, server}},
         server,
         false},
        {"a file naming a path, not a name",
         nullptr,
         "../tmp/wine-kv6t",
         {{debian, server}},
         server,
         false},
        {"a sandbox's own /tmp", nullptr, nullptr, {{sandbox, server}}, server, false},
        {"the prefix itself, while the server saves the registry",
         nullptr,
         nullptr,
         {{m_prefix, server}},
         server,
         true},
        {"clients connecting and a shell there, no server",
         nullptr,
         "wine-kv6t",
         {{upstream, wine + "wine64-preloader"}, {debian, "/usr/bin/bash"}},
         "",
         false},
        {"a client beside the server",
         nullptr,
         nullptr,
         {{upstream, wine + "wine"}, {upstream, server}, {upstream, "/usr/bin/sh"}},
         server,
         true},
        {"another prefix's server", nullptr, nullptr, {{another, server}}, "", false},
        {"a server working elsewhere, named wineserver-like",
         nullptr,
         nullptr,
         {{"/", server}, {upstream, wine + "wineserver.sh"}},
         "",
         false},
        {"upstream's folder a link to a folder of another name",
         "elsewhere",
         nullptr,
         {{linked, server}},
         "",
         false},
        {"upstream's folder a link, the server in a sandbox's folder",
         "sandbox-tmp/.wine-1000",
         nullptr,
         {{sandbox, server}},
         server,
         false},
        {"a folder that others may enter", nullptr, nullptr, {{open, server}}, "", false},
        {"another user's folder", nullptr, nullptr, {{theirs, server}}, "", false},
        {"another user's server in this user's folder",
         nullptr,
         nullptr,
         {{upstream, server, foreign}},
         "",
         false},
        {"a server set to another user's uid",
         nullptr,
         nullptr,
         {{upstream, server, me + "\t" + other}},
         "",
         false},
        {"no status, and another user's /proc folder",
         nullptr,
         nullptr,
         {{upstream, server, "-", Other}},
         "",
         false},
        {"no status, and this user's /proc folder",
         nullptr,
         nullptr,
         {{upstream, server, "-"}},
         server,
         true},
        {"another user's link in upstream's place, their server in their folder",
         "their-own",
         nullptr,
         {{theirOwn, server, foreign, Other}},
         "",
         false},
    };
    const std::string upstreamPath = upstream;
    for (const auto& c : cases) {
        const fs::path proc = m_dir / "proc";
        fs::remove_all(proc);
        fs::create_directories(proc / "self");
        int pid = 100;
        for (const Process& p : c.processes) {
            const fs::path dir = proc / std::to_string(pid++);
            fs::create_directories(dir);
            fs::create_symlink(p.cwd, dir / "cwd");
            fs::create_symlink(p.exe, dir / "exe");
            if (p.uids != "-")
                std::ofstream(dir / "status")
                    << "Name:\twineserver\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t"
                    << (p.uids.empty() ? me + "\t" + me : p.uids) << "\t" << me << "\t" << me
                    << "\nGid:\t0\t0\t0\t0\n";
            ASSERT_EQ(chown(dir.c_str(), p.owner, static_cast<gid_t>(-1)), 0);
        }
        fs::remove_all(upstreamPath);
        if (c.link)
            fs::create_directory_symlink(m_dir / c.link, upstreamPath);
        else
            ServerFolder(m_places.serverBase);
        fs::remove(m_prefix / "wineserver");
        if (c.nameFile) std::ofstream(m_prefix / "wineserver") << c.nameFile;
        m_places.procRoot = proc.string();
        const wine::RunningServer found = wine::FindRunningServer(m_prefix.string(), m_places);
        EXPECT_EQ(found.program, c.found) << c.what;
        EXPECT_EQ(found.reachable, c.reachable) << c.what;
    }

    // No prefix folder at all: nothing, whatever runs.
    EXPECT_EQ(wine::RunningServerFor((m_dir / "never").string(), m_places), "");
}

bool Wait(const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// The real /proc: a child that works in the server's folder is found only once it has become
// the server's program, never while it is still this test program.
TEST_F(WineserverTest, AChildInTheFolderIsFoundOnlyOnceItIsTheServer) {
    const std::string dir = ServerFolder(m_places.serverBase);
    const fs::path server = m_dir / "bin/wineserver";
    fs::create_directories(server.parent_path());
    fs::copy_file("/bin/sleep", server);

    int there[2], go[2];
    ASSERT_EQ(pipe(there), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        char byte = 0;
        if (chdir(dir.c_str()) == 0 && write(there[1], &byte, 1) == 1 && read(go[0], &byte, 1) == 1)
            execl(server.c_str(), "wineserver", "60", nullptr);
        _exit(1);
    }
    char byte = 0;
    ASSERT_EQ(read(there[0], &byte, 1), 1);
    EXPECT_EQ(wine::RunningServerFor(m_prefix.string(), m_places), "");
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    // Under load or emulation the exec may take its time; a minute is far beyond any of it.
    std::string found;
    Wait([&] { return !(found = wine::RunningServerFor(m_prefix.string(), m_places)).empty(); },
         std::chrono::seconds(60));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(found, server.string());
    for (int fd : {there[0], there[1], go[0], go[1]})
        close(fd);
}

} // namespace
