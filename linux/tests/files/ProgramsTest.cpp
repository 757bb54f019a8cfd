// Finding quorvel-wine's own helpers (wine, zenity, umu-run, ...) on PATH: only absolute folders
// count, so that what runs never depends on the folder it was started in.

#include "linux/files/Programs.h"

#include "linux/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(ProgramsTest, FindInPathLooksInAbsoluteFoldersOnly) {
    const fs::path dir = MakeTempDir("path");
    for (const char* folder : {"here", "bin", "abs"}) {
        fs::create_directories(dir / folder);
        std::ofstream(dir / folder / "wine") << "#!/bin/sh\n";
        chmod((dir / folder / "wine").c_str(), 0755);
    }
    const fs::path before = fs::current_path();
    fs::current_path(dir / "here");
    const std::string abs = (dir / "abs").string();
    struct Row {
        std::string path, found;
    };
    const Row rows[] = {
        {".:" + abs, abs + "/wine"},
        {":" + abs, abs + "/wine"},
        {"../bin:" + abs, abs + "/wine"},
        {".", ""},
        {"../here", ""},
        {abs, abs + "/wine"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FindInPath("wine", row.path), row.found) << row.path;
    fs::current_path(before);
    fs::remove_all(dir);
}

} // namespace
