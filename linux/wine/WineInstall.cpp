#include "linux/wine/WineInstall.h"

#include "linux/files/InputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace wine {

namespace {

bool IsDir(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Where Wine's data folder is relative to its loader's real folder. The loader computes it the
// same way (dlls/ntdll/unix/loader.c, init_paths): from the build tree when ntdll runs from one
// (then wineboot takes <build>/loader/wine.inf), else bin_dir plus the relative path from the
// configured bindir to datadir: ../share/wine for every installation laid out as Wine installs
// itself (/usr, /opt/wine-*, Lutris' and Bottles' runners, Proton's files/), and ../../share/wine
// for Debian's and Ubuntu's packages, whose loader lives in /usr/lib/wine.
std::string FindWineInf(const fs::path& binDir) {
    const fs::path above = binDir.parent_path();
    if (IsDir(above / "dlls/ntdll") && IsFile(above / "loader/wine.inf"))
        return (above / "loader/wine.inf").string();
    if (IsFile(above / "share/wine/wine.inf")) return (above / "share/wine/wine.inf").string();
    if (binDir.filename() == "wine" && above.filename() == "lib") {
        const fs::path debian = above.parent_path() / "share/wine/wine.inf";
        if (IsFile(debian)) return debian.string();
    }
    return "";
}

} // namespace

WineInstall ReadWineInstall(const std::string& program) {
    WineInstall wine;
    wine.program = program;
    std::error_code ec;
    fs::path real = fs::canonical(program, ec);
    if (ec) real = fs::absolute(program, ec);
    wine.binDir = real.parent_path().string();
    // Debian's and Ubuntu's loader lives in /usr/lib/wine: its installation is /usr.
    fs::path root = real.parent_path().parent_path();
    if (real.parent_path().filename() == "wine" && root.filename() == "lib")
        root = root.parent_path();
    wine.root = root.string();
    wine.wineInf = FindWineInf(real.parent_path());

    // The unix sides, wherever distributions put them: lib/wine (Wine's own layout, Proton,
    // runners), lib32 and lib64 (Arch, Fedora), lib/<triplet> (Debian, Ubuntu). Wine before 6
    // kept ntdll.dll.so straight in the folder: its ELF class tells which side it is.
    bool windows32 = false;
    for (const char* lib :
         {"lib", "lib32", "lib64", "lib/i386-linux-gnu", "lib/x86_64-linux-gnu"}) {
        const fs::path dir = root / lib / "wine";
        if (IsDir(dir / "i386-unix")) wine.unix32 = true;
        if (IsDir(dir / "x86_64-unix")) wine.unix64 = true;
        // Debian's 64-bit package has an i386-windows folder holding zlib1.dll alone.
        if (IsFile(dir / "i386-windows/ntdll.dll")) windows32 = true;
        std::ifstream old(dir / "ntdll.dll.so", std::ios::binary);
        char header[5] = {};
        if (old.read(header, sizeof header) && std::memcmp(header, "\177ELF", 4) == 0)
            (header[4] == 1 ? wine.unix32 : wine.unix64) = true;
    }
    wine.newWow64 = wine.unix64 && windows32 && !wine.unix32;
    return wine;
}

std::string Refuse32Bit(const WineInstall& wine, const std::string& prefix) {
    if (wine.unix32) return "";
    const std::string start =
        prefix + " is a 32-bit prefix and " + wine.program + " cannot run 32-bit programs";
    const std::string debian = "on Debian and Ubuntu the package wine32 brings that half "
                               "(dpkg --add-architecture i386, then apt install wine32:i386)";
    if (wine.newWow64)
        return start +
               " in one: it is a WoW64 build, which runs them in 64-bit prefixes only. "
               "Use a 64-bit prefix, or a Wine with its 32-bit half; " +
               debian;
    return start + "; " + debian + ", or name a Wine that has it with --wine";
}

UpdateVerdict WineWouldUpdate(const std::string& wineInf, const std::string& prefix) {
    if (wineInf.empty())
        return {Update::Unknown, "it cannot be told whether that Wine first updates the prefix "
                                 "(its wine.inf is not where its program suggests)"};
    // wineboot takes wine.inf's modification time; a wine.inf it cannot open means no update.
    struct stat inf {};
    if (stat(wineInf.c_str(), &inf) != 0) return {Update::No, ""};
    const unsigned long timestamp = static_cast<unsigned long>(inf.st_mtime);
    const std::string changed = "that Wine first updates the whole prefix (its .update-timestamp "
                                "is not the time of " +
                                wineInf + ")";

    // update_timestamp: the stamp is opened for reading and writing; one that exists but cannot
    // be opened so is left alone, and so is the prefix.
    const fs::path stamp = fs::path(prefix) / ".update-timestamp";
    if (access(stamp.c_str(), R_OK | W_OK) != 0) {
        if (errno != ENOENT) return {Update::No, ""};
        // A missing stamp is created, in a prefix folder Wine can write to; otherwise nothing.
        if (access(prefix.c_str(), W_OK | X_OK) != 0) return {Update::No, ""};
        return {Update::Yes, changed};
    }
    if (IsDir(stamp)) return {Update::No, ""}; // opening a folder for writing fails
    // Opened without blocking, a regular file only: a FIFO there would hold the start (and
    // wineboot waits on it for ever).
    int fd = -1;
    uint64_t size = 0;
    std::string why;
    if (inputfile::Open(stamp.string(), fd, size, why) == inputfile::Status::Refused &&
        why == "not a regular file")
        return {Update::Unknown, "it cannot be told whether that Wine first updates the prefix (" +
                                     stamp.string() + " is not a regular file)"};
    // Up to 99 bytes, as a C string: "disable..." never updates; otherwise strtoul's number.
    char buffer[100] = {};
    for (size_t got = 0; fd >= 0 && got < sizeof buffer - 1;) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (fd >= 0) close(fd);
    if (std::strncmp(buffer, "disable", 7) == 0) return {Update::No, ""};
    if (std::strtoul(buffer, nullptr, 10) == timestamp) return {Update::No, ""};
    return {Update::Yes, changed};
}

} // namespace wine
