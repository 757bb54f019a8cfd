#pragma once
// A wineserver already running for a prefix. While one runs, every Wine process in that prefix
// joins it: no update is checked, and a Wine of another version stops with "version mismatch".

#include <string>

namespace start {

// The folder the wineserver of prefix works in as upstream Wine names it:
// serverBase/server-<st_dev>-<st_ino>, both in hexadecimal, of the prefix folder
// (dlls/ntdll/unix/server.c, init_server_dir; the base is /tmp/.wine-<uid>). "" when the prefix
// cannot be looked at.
std::string ServerDir(const std::string& prefix, const std::string& serverBase);

// /tmp/.wine-<uid> of this user: upstream Wine's base of server folders.
std::string ServerBase();

// $TMPDIR, or /tmp: where Debian's own Wine makes the base folder named in a prefix's
// `wineserver` file.
std::string TempBase();

// Where this machine's wineservers are looked for; tests give folders of their own.
struct ServerPlaces {
    std::string serverBase = ServerBase(); // upstream Wine's base of server folders
    std::string procRoot = "/proc";        // the processes
    std::string tempBase = TempBase();     // where Debian's Wine makes its base folders
};

// The program of the wineserver running for prefix, as procRoot's <pid>/exe names it, or ""
// when none runs. Both kinds of server folder are looked at: upstream's under serverBase, and
// Debian's under tempBase/<the name in the prefix's own `wineserver` file>. Only a process
// whose program is a wineserver (wineserver, wineserver64, wineserver32) counts: Wine's
// clients work in that folder too while they connect. A server saving the registry works in the
// prefix folder meanwhile, and counts there too. A program replaced since it started ends with
// " (deleted)".
std::string RunningServerFor(const std::string& prefix,
                             const std::string& serverBase = ServerBase(),
                             const std::string& procRoot = "/proc",
                             const std::string& tempBase = TempBase());

// The same, looked for in places.
std::string RunningServerFor(const std::string& prefix, const ServerPlaces& places);

// What is said of a program running in prefix under the wineserver server: "a program (the game,
// or another) is running in PREFIX (its wineserver is SERVER)".
std::string RunningText(const std::string& prefix, const std::string& server);

// The wine program installed beside a wineserver program (wine, or wine64 first for a
// wineserver64), or "" when there is none.
std::string WineBesideServer(const std::string& server);

} // namespace start
