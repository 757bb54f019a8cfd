#pragma once
// What the tests make on disk: whole files written and read back byte for byte, and Wine
// prefixes as Wine leaves them.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
