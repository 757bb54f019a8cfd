#pragma once
// A wineserver already running for a prefix. While one runs, every Wine process in that prefix
// joins it: no update is checked, and a Wine of another version stops with "version mismatch".
// And whose prefix and server Wine accepts: only the caller's own.

#include <string>

namespace wine {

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

// A wineserver running for a prefix.
struct RunningServer {
    std::string program; // as <pid>/exe names it; "" when none runs
    // A Wine started from here would join it: its folder is where this process's Wine looks,
    // upstream's under serverBase or Debian's under tempBase/<the name in the prefix's own
    // `wineserver` file>. Not so for a server in another /tmp (a Flatpak's or Snap's sandbox has
    // its own) or another $TMPDIR: a Wine started from here would start a second server.
    bool reachable = false;
};

// The wineserver running for prefix. Its server folder is known by its name,
// server-<dev>-<ino> of the prefix, wherever it lies, as procRoot's <pid>/cwd shows it (in
// whatever mount namespace the process has). As Wine itself requires (server/request.c), only a
// real folder of this user's own that nobody else may enter counts, and only a process of this
// user (its real and effective uid). Only a wineserver program (wineserver, wineserver64,
// wineserver32) counts: Wine's clients work in that folder too while they connect. A server
// saving the registry works in the prefix folder meanwhile, and counts there too. A program
// replaced since it started ends with " (deleted)".
RunningServer FindRunningServer(const std::string& prefix, const ServerPlaces& places);

// The program of the wineserver running for prefix, reachable or not, or "".
std::string RunningServerFor(const std::string& prefix,
                             const std::string& serverBase = ServerBase(),
                             const std::string& procRoot = "/proc",
                             const std::string& tempBase = TempBase());

// The same, looked for in places.
std::string RunningServerFor(const std::string& prefix, const ServerPlaces& places);

// Why a start cannot join the server running for prefix (program), which a Wine started from
// here would not find: it runs in another sandbox or with another $TMPDIR.
std::string UnreachableText(const std::string& prefix, const std::string& program);

// Why Wine would not run in prefix, which another user owns ("'PREFIX' is not owned by you", as
// Wine says it), or "" when this user owns it or it cannot be looked at. Nothing of such a
// prefix is run or written: its launcher's programs and its links are another user's choice.
std::string NotOwnedByYou(const std::string& prefix);

// What is said of a program running in prefix under the wineserver server: "a program (the game,
// or another) is running in PREFIX (its wineserver is SERVER)".
std::string RunningText(const std::string& prefix, const std::string& server);

// The wine program installed beside a wineserver program (wine, or wine64 first for a
// wineserver64), or "" when there is none.
std::string WineBesideServer(const std::string& server);

} // namespace wine
