#pragma once
// What the tests make on disk: whole files written and read back byte for byte, and Wine
// prefixes as Wine leaves them.

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A new empty folder of this test's own under /tmp, named quorvel-NAME-XXXXXX, as its canonical
// path: a temporary home, or a place for prefixes.
inline std::filesystem::path MakeTempDir(const std::string& name) {
    std::string pattern = "/tmp/quorvel-" + name + "-XXXXXX";
    return std::filesystem::canonical(mkdtemp(pattern.data()));
}

// text as the whole of file (its folders made first), then mode when one is given.
inline void WriteFile(const std::filesystem::path& file, const std::string& text,
                      std::filesystem::perms mode = std::filesystem::perms::none) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    if (mode != std::filesystem::perms::none) std::filesystem::permissions(file, mode);
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A user.reg of arch as Wine saves it, with the base game's key at speed; speed < 0 holds no
// game key.
inline std::string WineUserReg(const std::string& arch = "win64", int speed = -1) {
    std::string user = "WINE REGISTRY Version 2\n;; All keys relative to "
                       "\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=" +
                       arch + "\n\n[Control Panel\\\\Desktop] 1\n\"LogPixels\"=dword:00000060\n";
    if (speed >= 0) {
        char value[16];
        std::snprintf(value, sizeof value, "%08x", speed);
        user += "\n[Software\\\\Microsoft\\\\Microsoft Games\\\\Age of Empires\\\\2.0] 1\n"
                "\"Game Speed\"=dword:" +
                std::string(value) + "\n";
    }
    return user;
}

// A prefix as Wine leaves it: drive_c, a system.reg of arch, and userReg as its user.reg.
inline void MakePrefix(const std::filesystem::path& dir, const std::string& arch,
                       const std::string& userReg) {
    std::filesystem::create_directories(dir / "drive_c/windows");
    WriteFile(dir / "system.reg", "WINE REGISTRY Version 2\n;; All keys relative to "
                                  "\\\\Machine\n\n#arch=" +
                                      arch + "\n\n[Software\\\\Wine] 1\n");
    WriteFile(dir / "user.reg", userReg);
}

// The same with the base game at speed; speed < 0 holds no game key.
inline void MakePrefix(const std::filesystem::path& dir, const std::string& arch = "win64",
                       int speed = -1) {
    MakePrefix(dir, arch, WineUserReg(arch, speed));
}

// The files in prefix besides drive_c, system.reg and user.reg: what a writer left behind.
inline std::vector<std::string> PrefixStrays(const std::filesystem::path& prefix) {
    std::vector<std::string> strays;
    for (const auto& entry : std::filesystem::directory_iterator(prefix)) {
        const std::string name = entry.path().filename().string();
        if (name != "drive_c" && name != "system.reg" && name != "user.reg") strays.push_back(name);
    }
    return strays;
}

// What run returns, run in a child process that must end within the deadline: a reader that
// waits on a FIFO fails the test instead of hanging it.
inline std::string RunWithin(std::chrono::seconds deadline,
                             const std::function<std::string()>& run) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const std::string said = run();
        for (size_t done = 0; done < said.size();) {
            const ssize_t n = write(out[1], said.data() + done, said.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(out[1]);
    std::string said;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (bool open = true; open;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd wait{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            kill(child, SIGKILL);
            said = "still running after the deadline";
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0)
            said.append(buffer, static_cast<size_t>(n));
        else
            open = false;
    }
    close(out[0]);
    waitpid(child, nullptr, 0);
    return said;
}
