// Replacing a file whole: killed at any point, the writer leaves the old file or the new one; a
// symbolic link's target is replaced; another program's lock of the folder holds the writer only
// so long; a FIFO in the file's place is refused, not waited on; and a copy is whole or not there.

#include "linux/files/AtomicFile.h"
#include "linux/tests/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using atomicfile::Written;

namespace {

// The file's last bytes become tail, whatever they were: the same run twice makes the same file.
class TailEditor : public atomicfile::LineEditor {
public:
    explicit TailEditor(std::string tail) : m_tail(std::move(tail)) {}
    void Line(inputfile::Lines&, std::vector<atomicfile::Change>&) override {}
    void End(uint64_t size, std::vector<atomicfile::Change>& changes) override {
        changes.push_back({size - m_tail.size(), m_tail.size(), m_tail});
    }

private:
    std::string m_tail;
};

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = MakeTempDir("atomic file"); }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path File() const { return m_dir / "data.txt"; }

    // The file at path with its last bytes made tail, as it is now.
    Written Replace(const fs::path& path, const std::string& tail, std::string& error,
                    std::chrono::milliseconds lockWait = atomicfile::LockWait) {
        atomicfile::FileId id;
        if (!atomicfile::Identify(path, id, error)) return Written::Failed;
        TailEditor editor(tail);
        return atomicfile::Replace(path, id, editor, nullptr, error, lockWait);
    }

    // The folder's files besides the one written.
    std::vector<std::string> Strays() const {
        std::vector<std::string> strays;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path() != File()) strays.push_back(entry.path().filename().string());
        return strays;
    }

    fs::path m_dir;
};

} // namespace

// Killed at any point of its work, the writer leaves the old file or the new one, byte for byte.
// The only file it may leave besides is its new file when killed between naming it and the
// rename, and the next run removes it.
TEST_F(AtomicFileTest, KilledAnywhereLeavesTheOldFileOrTheNew) {
    // A few megabytes, so that a write takes long enough to be cut anywhere.
    std::string filler;
    for (int i = 0; filler.size() < (1 << 20); ++i)
        filler += "\n[Software\\\\Vendor" + std::to_string(i % 97) + "\\\\Product" +
                  std::to_string(i) + "] 1765000000\n#time=1dc6d7e1e2a3b40\n\"Count\"=dword:" +
                  "0000002a\n\"Window\"=hex:2c,00,00,00,00,00,00,00,01,00,00,00,ff,ff,ff,ff,ff," +
                  "ff,\\\n  ff,ff,ff,ff\n";
    // The two files a run can make.
    const std::string made[2] = {filler + "speed=10\n", filler + "speed=20\n"};
    WriteFile(File(), filler + "speed=00\n");
    std::string error;
    ASSERT_EQ(Replace(File(), "speed=10\n", error), Written::Done) << error;
    ASSERT_EQ(ReadFile(File()), made[0]);

    const auto Run = [&](int next) {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string error;
            _exit(static_cast<int>(Replace(File(), next ? "speed=20\n" : "speed=10\n", error)));
        }
        return pid;
    };
    // How long a whole run takes: the shortest of three.
    int status = 0;
    auto took = std::chrono::microseconds::max();
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        waitpid(Run(0), &status, 0);
        took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - started));
    }
    ASSERT_EQ(ReadFile(File()), made[0]);

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int64_t> when(0, took.count() * 3 / 2);
    int left = 0, cut = 0;
    std::string old = made[0];
    for (int i = 0; i < 200; ++i) {
        const int next = i % 2 ? 0 : 1;
        const pid_t pid = Run(next);
        std::this_thread::sleep_for(std::chrono::microseconds(when(random)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        cut += WIFSIGNALED(status);
        const std::string now = ReadFile(File());
        ASSERT_TRUE(now == old || now == made[next]) << "after kill " << i;
        for (const std::string& stray : Strays()) {
            ASSERT_EQ(stray, std::string("data.txt") + atomicfile::NewSuffix) << "after kill " << i;
            ++left;
        }
        old = now;
    }
    waitpid(Run(0), &status, 0);
    EXPECT_EQ(ReadFile(File()), made[0]);
    EXPECT_TRUE(Strays().empty());
    std::cout << "[          ] " << cut << " of 200 runs killed before their end (a run took "
              << took.count() << " us); " << left << " left their named new file\n";
    EXPECT_GT(cut, 50);
}

// A file reached through a symbolic link: the file it links to is replaced, the link stays.
TEST_F(AtomicFileTest, FollowsALink) {
    const fs::path real = m_dir / "elsewhere" / "real.txt";
    WriteFile(real, "speed=10\n");
    fs::create_symlink(real, File());
    std::string error;
    ASSERT_EQ(Replace(File(), "speed=20\n", error), Written::Done) << error;
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(fs::read_symlink(File()), real);
    EXPECT_EQ(ReadFile(real), "speed=20\n");
}

// Another program holds the folder's lock (anybody who can read the folder can): the writer
// waits for it a bounded time, then gives up with the file as it was; once it is let go, the
// writer takes it.
TEST_F(AtomicFileTest, ALockHeldByAnotherProgramStopsTheWriterAfterItsWait) {
    WriteFile(File(), "speed=10\n");
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(held[0]);
        close(release[1]);
        char byte = 0;
        const int folder = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0 && flock(folder, LOCK_EX) == 0 && write(held[1], &byte, 1) == 1)
            (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(held[1]);
    close(release[0]);
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);

    std::string error;
    EXPECT_EQ(Replace(File(), "speed=20\n", error, std::chrono::milliseconds(200)),
              Written::Failed);
    EXPECT_EQ(error,
              "another program holds the lock of " + m_dir.string() + " (waited 200 ms for it)");
    EXPECT_EQ(ReadFile(File()), "speed=10\n");

    // Let go while the writer waits (or before: the machine may be slow to get there).
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        close(release[1]);
    });
    EXPECT_EQ(Replace(File(), "speed=20\n", error, std::chrono::seconds(60)), Written::Done)
        << error;
    letGo.join();
    waitpid(holder, nullptr, 0);
    close(held[0]);
    EXPECT_EQ(ReadFile(File()), "speed=20\n");
}

// A FIFO in the file's place, nobody writing it: the writer says it is not a regular file and
// leaves it, without waiting on it.
TEST_F(AtomicFileTest, AFifoIsRefusedNotWaitedOn) {
    ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
    const std::string said = RunWithin(std::chrono::seconds(60), [&] {
        std::string error;
        return std::to_string(static_cast<int>(Replace(File(), "x", error))) + ": " + error;
    });
    EXPECT_EQ(said, std::to_string(static_cast<int>(Written::Failed)) + ": " + File().string() +
                        ": not a regular file");
    struct stat st {};
    EXPECT_TRUE(lstat(File().c_str(), &st) == 0 && S_ISFIFO(st.st_mode)); // still the FIFO
    EXPECT_TRUE(Strays().empty());
}

// A copy goes beside the file under the first free name, with its bytes and its mode; a file that
// cannot be read makes no copy at all.
TEST_F(AtomicFileTest, CopiesUnderTheFirstFreeName) {
    const std::string text = "speed=10\n" + std::string(3 << 20, 'z') + "\n";
    WriteFile(File(), text, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(m_dir / "data.txt.1", "taken\n");
    const auto Name = [](int n) { return "data.txt." + std::to_string(n); };
    std::string error;
    const std::string copy = atomicfile::Copy(File().string(), Name, error);
    ASSERT_EQ(copy, (m_dir / "data.txt.2").string()) << error;
    EXPECT_TRUE(ReadFile(copy) == text);
    EXPECT_EQ(fs::status(copy).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFile(m_dir / "data.txt.1"), "taken\n");
    EXPECT_EQ(atomicfile::Copy(File().string(), Name, error), (m_dir / "data.txt.3").string());
    EXPECT_TRUE(ReadFile(File()) == text);

    fs::remove(File());
    error.clear();
    EXPECT_EQ(atomicfile::Copy(File().string(), Name, error), "");
    EXPECT_EQ(error, File().string() + ": No such file or directory");
    EXPECT_FALSE(fs::exists(m_dir / "data.txt.4"));
    std::vector<std::string> files = Strays();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"data.txt.1", "data.txt.2", "data.txt.3"}));
}
