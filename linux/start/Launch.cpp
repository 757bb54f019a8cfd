#include "linux/start/Launch.h"

#include "linux/files/Programs.h"
#include "linux/files/Text.h"

#include "linux/wine/Proton.h"
#include "linux/wine/Umu.h"
#include "linux/wine/WineInstall.h"
#include "linux/wine/WineToUse.h"
#include "linux/wine/Wineserver.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace start {

namespace {

// Inherited variables that would make the Wine started here contradict the chosen prefix or
// Wine (read from dlls/ntdll/unix/loader.c and server.c, loader/main.c):
const std::vector<std::string> Contradicting = {
    // A WINEARCH other than the prefix's architecture stops Wine before it starts anything.
    "WINEARCH",
    // The server program Wine starts for the prefix instead of the one beside its loader: a
    // server of another version, and the start ends in "version mismatch".
    "WINESERVER",
    // The loader Wine execs for a process (Debian's wrapper sets it): another Wine's loader.
    "WINELOADER",
    // Folders of builtin DLLs and of ntdll.so that Wine searches besides its own (before its own
    // up to Wine 5): another Wine's DLLs loaded by this one.
    "WINEDLLPATH",
    // Set by a Wine for its own second pass through the preloader; inherited, the first pass is
    // skipped and the address space is not reserved.
    "WINELOADERNOEXEC",
    // The descriptor of a server connection that a Wine process hands to the processes it
    // starts; inherited, the new process would talk over an unrelated descriptor.
    "WINESERVERSOCKET",
};

std::string Join(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : between) + part;
    return out;
}

// The Steam compatibility folder of a Proton prefix: the one its launcher names, else the one
// around it.
std::string CompatFolderOf(const Prefix& prefix) {
    return prefix.wine.compatData.empty() ? wine::CompatFolderAround(prefix.path)
                                          : prefix.wine.compatData;
}

// Each reason a line: the names in it cannot add one.
void Ask(Launch& launch, const std::string& why) {
    if (!launch.question.empty()) launch.question += '\n';
    launch.question += text::Shown(why);
}

// Started through a Wine program: WINEPREFIX names the prefix.
void StartWine(Launch& launch, const std::string& wine) {
    launch.argv = {wine, launch.exe};
    launch.set = {{"WINEPREFIX", launch.prefix}};
    launch.unset = Contradicting;
    launch.how = wine;
}

// A Wine program chosen by the player or standing in for the launcher's: refused when it is
// not there or cannot run the prefix; asked about when it would update the prefix or nobody can
// tell.
void PlanWine(Launch& launch, const std::string& wine, bool x86) {
    if (access(wine.c_str(), X_OK) != 0) {
        launch.error = "no wine program at " + wine +
                       "; install Wine (Debian, Ubuntu: the package wine) or name one with --wine";
        return;
    }
    const wine::WineInstall install = wine::ReadWineInstall(wine);
    if (x86) {
        launch.error = wine::Refuse32Bit(install, launch.prefix);
        if (!launch.error.empty()) return;
    }
    const wine::UpdateVerdict verdict = wine::WineWouldUpdate(install.wineInf, launch.prefix);
    if (verdict.update != wine::Update::No) Ask(launch, wine + ": " + verdict.why + ".");
    StartWine(launch, wine);
}

// The folder of a Proton whose files/bin (or dist/bin) holds program, or "".
std::string ProtonOf(const std::string& program) {
    const fs::path dir = fs::path(program).parent_path().parent_path().parent_path();
    std::error_code ec;
    return fs::is_regular_file(dir / "proton", ec) ? dir.string() : "";
}

// Another Wine process already runs in the prefix: only a Wine of that server's version can
// join it, and that start updates nothing.
void PlanWithServer(Launch& launch, const std::string& server, const std::string& winePath,
                    bool x86) {
    const std::string running = wine::RunningText(launch.prefix, server);
    if (const std::string proton = ProtonOf(server); !proton.empty()) {
        launch.error = running + ", under the Proton in " + proton +
                       ". Proton starts a program there only after it ends: close it, then "
                       "start Quorvel again";
        return;
    }
    const std::string wine = wine::WineBesideServer(server);
    if (wine.empty()) {
        launch.error = running + " with another Wine, and no wine program of that Wine is "
                                 "there any more; close it, then start Quorvel again";
        return;
    }
    if (!winePath.empty()) {
        std::error_code a, b;
        if (fs::canonical(winePath, a).parent_path() != fs::canonical(wine, b).parent_path() || a ||
            b) {
            launch.error = running + ", and " + winePath +
                           " cannot join it (another Wine stops with \"version mismatch\"); "
                           "close that program, or leave out --wine to start with " +
                           wine;
            return;
        }
    }
    if (x86) {
        launch.error = wine::Refuse32Bit(wine::ReadWineInstall(wine), launch.prefix);
        if (!launch.error.empty()) return;
    }
    launch.notes.push_back(running + ": Quorvel starts with that Wine, " + wine +
                           ", and nothing in the prefix is updated");
    StartWine(launch, wine);
}

// The runtime's container shows the home and the Steam libraries, not /usr or /opt, where
// Quorvel may be installed: its folder is shared into the container, read-only, as the runtime's
// documentation says (a colon-separated list, added to what the player set).
void ShareIntoRuntime(Launch& launch) {
    const char* shared = std::getenv("PRESSURE_VESSEL_FILESYSTEMS_RO");
    const std::string folder = fs::path(launch.exe).parent_path().string();
    launch.set["PRESSURE_VESSEL_FILESYSTEMS_RO"] =
        shared && *shared ? std::string(shared) + ":" + folder : folder;
}

// A launcher's Wine started inside a Steam runtime, as Bottles starts a runner there: the runtime's
// entry point runs the command in its container (scout's run.sh only sets its libraries up).
// One that is gone since is left out, as Bottles leaves it out.
void InRuntime(Launch& launch, const std::string& runtime) {
    if (!launch.error.empty() || access(runtime.c_str(), X_OK) != 0) return;
    const bool container = fs::path(runtime).filename() == "_v2-entry-point";
    std::vector<std::string> argv = {runtime};
    if (container) argv.push_back("--");
    launch.argv.insert(launch.argv.begin(), argv.begin(), argv.end());
    if (container) ShareIntoRuntime(launch);
    launch.how += " in the Steam runtime " + fs::path(runtime).parent_path().string();
}

// A Proton prefix, as Steam starts its game: inside the runtime the Proton requires.
void PlanProton(Launch& launch, const Prefix& prefix, bool x86) {
    const WineChoice& choice = prefix.wine;
    const std::string& dir = choice.program;
    // "Proton 9.0", "GE-Proton9-20", "Proton Experimental": named as Steam names them.
    std::string name = choice.name.empty() ? fs::path(dir).filename().string() : choice.name;
    if (name.find("Proton") == std::string::npos) name = "Proton " + name;
    const wine::WineInstall install = wine::ReadWineInstall(wine::ProtonWine(dir));
    if (x86) {
        launch.error = wine::Refuse32Bit(install, launch.prefix);
        if (!launch.error.empty()) return;
    }
    const std::string compatData = CompatFolderOf(prefix);
    if (compatData.empty()) {
        launch.error = "the Steam compatibility folder of " + prefix.path + " is not known";
        return;
    }

    std::string runtime;
    const std::string tool = wine::RequiredTool(dir);
    if (!tool.empty()) {
        std::vector<std::string> libraries = choice.libraries;
        if (!choice.steamRoot.empty() &&
            std::find(libraries.begin(), libraries.end(), choice.steamRoot) == libraries.end())
            libraries.push_back(choice.steamRoot);
        runtime = wine::FindTool(tool, libraries);
        if (runtime.empty()) {
            launch.error = name + " runs inside " + wine::ToolName(tool) +
                           ", which is not installed in " +
                           (libraries.empty() ? std::string("any Steam library")
                                              : "the Steam libraries " + Join(libraries, ", ")) +
                           ". Install it in Steam: it is listed under Tools in the library";
            return;
        }
    }

    // Proton upgrades a prefix whose version is not its own; then Wine's own update may follow.
    if (const std::string why =
            wine::ProtonUpdateQuestion(name, dir, compatData, install.wineInf, launch.prefix);
        !why.empty())
        Ask(launch, why);

    const std::string proton = (fs::path(dir) / "proton").string();
    launch.argv.clear();
    if (!runtime.empty())
        launch.argv = {(fs::path(runtime) / "_v2-entry-point").string(), "--verb=waitforexitandrun",
                       "--"};
    launch.argv.insert(launch.argv.end(), {proton, "waitforexitandrun", launch.exe});
    launch.set = {{"STEAM_COMPAT_DATA_PATH", compatData},
                  {"STEAM_COMPAT_CLIENT_INSTALL_PATH", choice.steamRoot}};
    if (!runtime.empty()) ShareIntoRuntime(launch);
    // Proton sets WINEPREFIX itself, to the pfx folder in STEAM_COMPAT_DATA_PATH.
    launch.unset = Contradicting;
    launch.unset.push_back("WINEPREFIX");
    launch.how = name + " (" + dir + ")" +
                 (runtime.empty() ? "" : " in " + wine::ToolName(tool) + " (" + runtime + ")");
}

// Through umu-launcher's umu-run, as Lutris starts its Protons and umu-launcher its prefixes:
// umu-run takes (or first fetches) the Proton PROTONPATH names and runs it in the Steam runtime,
// with the prefix itself as Proton's compatibility folder (STEAM_COMPAT_DATA_PATH=WINEPREFIX).
// PROTONPATH and STORE that the launcher leaves unset are not inherited either.
void PlanUmu(Launch& launch, const WineChoice& choice, const wine::WineToUse& use, bool x86) {
    const std::string& name = choice.name;
    if (x86) {
        launch.error = launch.prefix + " is a 32-bit prefix and " + name +
                       " through umu-run runs 64-bit prefixes only (Lutris too refuses: \"Proton "
                       "is not compatible with 32-bit prefixes\"). Choose a Wine for the game in "
                       "its launcher, or name a wine program with --wine";
        return;
    }
    const std::string& umu = use.program;
    if (umu.empty()) {
        // Each folder once (umu-run and umu_run.py are looked for in each).
        std::vector<std::string> folders;
        for (const std::string& place : choice.umuPlaces) {
            const std::string folder =
                place.empty() ? "$PATH" : fs::path(place).parent_path().string();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
        const std::string places = Join(folders, ", ");
        launch.error = "this prefix's launcher starts it with " + name +
                       " through umu-launcher's umu-run, which is not installed (looked at " +
                       places +
                       "). Install umu-launcher (your distribution's package umu-launcher, or "
                       "its release from https://github.com/Open-Wine-Components/umu-launcher/"
                       "releases), or name a wine program with --wine";
        return;
    }
    // umu-run takes WINEPREFIX as Proton's compatibility folder: the launcher's own (Heroic's
    // winePrefix, whose pfx is the prefix) where it names one, else the prefix itself.
    const std::string& compat = choice.compatData.empty() ? launch.prefix : choice.compatData;
    const bool fetched = wine::FetchesProton(choice.protonPath);
    if (!fetched && access((choice.program + "/proton").c_str(), X_OK) != 0) {
        launch.error = name + " (" + choice.protonPath +
                       "), which this prefix's launcher starts it with through umu-run, is not "
                       "installed. Install it again, or name a wine program with --wine";
        return;
    }
    const std::string why =
        fetched
            ? wine::FetchedProtonQuestion(name, choice.program, compat)
            : wine::ProtonUpdateQuestion(
                  name, choice.program, compat,
                  wine::ReadWineInstall(wine::ProtonWine(choice.program)).wineInf, launch.prefix);
    if (!why.empty()) Ask(launch, why);
    launch.argv = {umu, launch.exe};
    launch.set = {{"WINEPREFIX", compat}, {"GAMEID", choice.gameId}};
    launch.unset = Contradicting;
    for (const auto& [var, value] :
         {std::pair<const char*, const std::string&>("PROTONPATH", choice.protonPath),
          {"STORE", choice.store}})
        if (value.empty())
            launch.unset.push_back(var);
        else
            launch.set[var] = value;
    ShareIntoRuntime(launch);
    launch.how = (fetched ? "the newest " + name : name + " (" + choice.protonPath + ")") +
                 " through umu-run (" + umu + ")";
}

// A launcher that keeps its Wine where its sandbox, the Windows programs of a prefix, or another
// user can write it: a Flatpak's own data (~/.var/app/ID/...), the prefix or its compatibility
// folder itself, a program of another user's. Run here, that program would run outside the sandbox,
// as the player, unasked; so the player is asked, and --allow-update does not answer for them.
void AskOutside(Launch& launch, const Prefix& prefix, const std::vector<std::string>& programs) {
    if (!launch.error.empty()) return;
    const std::string compatData = CompatFolderOf(prefix);
    for (const std::string& program : programs) {
        if (program.empty()) continue;
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(program, ec);
        if (ec) continue;
        const std::string text = real.string();
        std::string where;
        if (const size_t app = text.find("/.var/app/"); app != std::string::npos) {
            const size_t id = app + std::string("/.var/app/").size();
            where = "in the data of the Flatpak " + text.substr(id, text.find('/', id) - id) +
                    ", which that sandbox and every Windows program in it can change";
        } else if (wine::InsideFolder(text, prefix.path) || wine::InsideFolder(text, compatData)) {
            where = "inside the prefix, which every Windows program in it can change";
        } else if (struct stat st{};
                   stat(text.c_str(), &st) == 0 && st.st_uid != geteuid() && st.st_uid != 0) {
            // Another user's HOME (sudo -E) names their launcher's Wine: theirs to change.
            const passwd* owner = getpwuid(st.st_uid);
            where = "in a folder of another user's (" +
                    (owner ? std::string(owner->pw_name) : std::to_string(st.st_uid)) +
                    "), who can change it";
        } else {
            continue;
        }
        launch.outside = text::Shown(program) + " lies " + where + ": Quorvel would run it here, " +
                         "outside the launcher's sandbox. To keep it in there, start the prefix " +
                         "through its launcher, or name another Wine with --wine.";
        return;
    }
}

} // namespace

std::string Launch::Describe() const {
    return exe + " in " + prefix + " with " + how;
}

Launch PlanLaunch(const Prefix& prefix, const std::string& winePath, const Host& host) {
    Launch launch;
    launch.prefix = prefix.path;
    // Another user's prefix: its launcher's programs, its Wine and its links are theirs.
    if (const std::string why = wine::NotOwnedByYou(prefix.path); !why.empty()) {
        launch.error = "not started: " + why;
        return launch;
    }
    // The game's Wine in a sandbox of its own: it cannot be joined from here.
    const wine::RunningServer running = wine::FindRunningServer(prefix.path, host);
    if (!running.program.empty() && !running.reachable) {
        launch.error = "not started: " + wine::UnreachableText(prefix.path, running.program);
        return launch;
    }
    const bool x86 = prefix.arch == "win32";
    launch.exe = host.share + (x86 ? "/x86/quorvel.exe" : "/quorvel.exe");
    std::error_code ec;
    if (!fs::is_regular_file(launch.exe, ec)) {
        launch.error = "Quorvel is not installed at " + launch.exe;
        return launch;
    }

    if (const std::string& server = running.program; !server.empty()) {
        PlanWithServer(launch, server, winePath, x86);
    } else if (!winePath.empty()) {
        PlanWine(launch, winePath, x86);
    } else if (const wine::WineToUse use = wine::ChooseWine(prefix.wine, host.path);
               prefix.wine.kind == WineChoice::Kind::Umu) {
        PlanUmu(launch, prefix.wine, use, x86);
        AskOutside(launch, prefix, {use.program, prefix.wine.program});
    } else {
        const WineChoice& choice = prefix.wine;
        const bool proton = choice.kind == WineChoice::Kind::Proton;
        if (use.launchers) {
            proton ? PlanProton(launch, prefix, x86) : PlanWine(launch, choice.program, x86);
            if (!proton && !choice.runtime.empty()) InRuntime(launch, choice.runtime);
            AskOutside(launch, prefix, {choice.program, choice.runtime});
        } else {
            const std::string& system = use.program;
            // The launcher names a Wine or Proton that is not installed.
            const bool named = !use.missing.empty();
            std::string missing;
            if (named)
                missing = (proton ? "Proton " : "the Wine ") +
                          (choice.name.empty() ? choice.program : choice.name) + " (" +
                          use.missing +
                          "), which this prefix's launcher starts it with, is not installed";
            if (system.empty()) {
                launch.error =
                    (missing.empty() ? "" : missing + "; and ") +
                    "there is no wine program on PATH. Install " +
                    (named ? "it again in its launcher, or install Wine" : "Wine") +
                    " (Debian, Ubuntu: the package wine), or name a wine program with --wine";
                return launch;
            }
            if (named)
                Ask(launch, missing + ". Quorvel would start with the system's wine, " + system +
                                ", instead.");
            PlanWine(launch, system, x86);
        }
    }
    if (!launch.error.empty()) {
        launch.argv.clear();
        launch.question.clear();
        launch.outside.clear();
        launch.notes.clear();
    }
    return launch;
}

} // namespace start
