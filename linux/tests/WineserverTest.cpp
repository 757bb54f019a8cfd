// Finding the wineserver running for a prefix: its folder as upstream Wine and as Debian's Wine
// name it, and only a wineserver program working there counts.

#include "linux/start/Wineserver.h"

#include <gtest/gtest.h>
#include <signal.h>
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

class WineserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorvel-wineserver-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_prefix = m_dir / "prefix";
        fs::create_directories(m_prefix / "drive_c");
        m_serverBase = (m_dir / "wine-uid").string();
        m_tempBase = (m_dir / "tmp").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Find(const std::string& procRoot) {
        return start::RunningServerFor(m_prefix.string(), m_serverBase, procRoot, m_tempBase);
    }

    fs::path m_dir, m_prefix;
    std::string m_serverBase, m_tempBase;
};

// A process as /proc shows it: the folder it works in and its program.
struct Process {
    std::string cwd, exe;
};

TEST_F(WineserverTest, OnlyAWineserverInEitherServerFolderCounts) {
    // Debian's Wine: the prefix's own file names its base folder below $TMPDIR; that base is
    // reached here through a symlink, as /tmp may be, while /proc shows the real path.
    fs::create_directories(m_dir / "real-tmp");
    fs::create_directory_symlink(m_dir / "real-tmp", m_tempBase);
    const std::string upstream = start::ServerDir(m_prefix.string(), m_serverBase);
    const std::string debianThrough =
        start::ServerDir(m_prefix.string(), m_tempBase + "/wine-kv6t");
    const std::string debian =
        (m_dir / "real-tmp/wine-kv6t").string() + debianThrough.substr(debianThrough.rfind('/'));
    const std::string other = m_serverBase + "/server-1-2";
    for (const std::string& dir : {upstream, debian, other})
        fs::create_directories(dir);

    const std::string wine = "/opt/wine/bin/", deb = "/usr/lib/wine/";
    const struct {
        const char* what;
        const char* nameFile; // the prefix's `wineserver` file; nullptr: none
        std::vector<Process> processes;
        std::string server;
    } cases[] = {
        {"upstream's folder", nullptr, {{upstream, wine + "wineserver"}}, wine + "wineserver"},
        {"Debian's folder, named by the prefix",
         "wine-kv6t",
         {{debian, deb + "wineserver64"}},
         deb + "wineserver64"},
        {"Debian's 32-bit server, replaced since it started",
         "wine-kv6t",
         {{debian, deb + "wineserver32 (deleted)"}},
         deb + "wineserver32 (deleted)"},
        {"clients connecting and a shell there, no server",
         "wine-kv6t",
         {{upstream, wine + "wine64-preloader"}, {debian, "/usr/bin/bash"}},
         ""},
        {"a client beside the server",
         nullptr,
         {{upstream, wine + "wine"}, {upstream, wine + "wineserver"}, {upstream, "/usr/bin/sh"}},
         wine + "wineserver"},
        {"another prefix's server", "wine-kv6t", {{other, deb + "wineserver64"}}, ""},
        {"a server working elsewhere, named wineserver-like",
         nullptr,
         {{"/", wine + "wineserver"}, {upstream, wine + "wineserver.sh"}},
         ""},
        {"Debian's folder with no file in the prefix naming it",
         nullptr,
         {{debian, deb + "wineserver64"}},
         ""},
        {"a file naming another folder", "wine-other\n", {{debian, deb + "wineserver64"}}, ""},
        {"a file naming a path, not a name",
         "../real-tmp/wine-kv6t",
         {{debian, deb + "wineserver64"}},
         ""},
    };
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
        }
        fs::remove(m_prefix / "wineserver");
        if (c.nameFile) std::ofstream(m_prefix / "wineserver") << c.nameFile;
        EXPECT_EQ(Find(proc.string()), c.server) << c.what;
    }

    // No server folder at all (the prefix's Wine never ran): nothing, whatever runs.
    EXPECT_EQ(start::RunningServerFor((m_dir / "never").string(), m_serverBase,
                                      (m_dir / "proc").string(), m_tempBase),
              "");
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
    const std::string dir = start::ServerDir(m_prefix.string(), m_serverBase);
    fs::create_directories(dir);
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
    EXPECT_EQ(Find("/proc"), "");
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    // Under load or emulation the exec may take its time; a minute is far beyond any of it.
    std::string found;
    Wait([&] { return !(found = Find("/proc")).empty(); }, std::chrono::seconds(60));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(found, server.string());
    for (int fd : {there[0], there[1], go[0], go[1]})
        close(fd);
}

} // namespace
