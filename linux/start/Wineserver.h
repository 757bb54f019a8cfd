#pragma once
// A wineserver already running for a prefix. While one runs, every Wine process in that prefix
// joins it: no update is checked, and a Wine of another version stops with "version mismatch".

#include <string>

namespace start {

// The folder the wineserver of prefix works in: serverBase/server-<st_dev>-<st_ino>, both in
// hexadecimal, of the prefix folder (dlls/ntdll/unix/server.c, init_server_dir; the base is
// /tmp/.wine-<uid>). "" when the prefix cannot be looked at.
std::string ServerDir(const std::string& prefix, const std::string& serverBase);

// /tmp/.wine-<uid> of this user.
std::string ServerBase();

// The program of the running process working in serverDir (the wineserver), as procRoot's
// <pid>/exe names it, or "" when none runs. A program replaced since it started ends with
// " (deleted)".
std::string RunningServer(const std::string& serverDir, const std::string& procRoot = "/proc");

// The wine program installed beside a wineserver program (wine, or wine64 first for a
// wineserver64), or "" when there is none.
std::string WineBesideServer(const std::string& server);

} // namespace start
