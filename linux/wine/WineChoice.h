#pragma once
// The Wine that a prefix's launcher names for it, as the places read it from the launcher's files
// and a start (start/) runs it. It sits beneath both: the places fill it in, the start reads it.

#include <string>
#include <vector>

// The Wine that a launcher would start a prefix with.
struct WineChoice {
    // Unnamed: the launcher names none. System: it names the system's Wine (a bottle's sys-*
    // runner, Lutris' "system" version). Wine: a Wine of its own. Proton: a Proton, as Steam
    // starts it. Umu: a Proton started through umu-launcher's umu-run, as Lutris starts Protons
    // and umu-launcher its own prefixes.
    enum class Kind { Unnamed, System, Wine, Proton, Umu };
    Kind kind = Kind::Unnamed;
    // Wine: its wine program. Proton: the Proton's folder (the one holding the proton script).
    // Either may be missing from the disk: the launcher names it all the same. Umu: the folder
    // of the Proton umu-run would run as far as the disk tells, or "" when none is installed.
    std::string program;
    // The launcher's own name for it (a Lutris runner's version, a bottle's Runner, a Proton's
    // folder name), for messages; it may name a Wine or Proton that is not installed.
    std::string name;
    // Proton, as Steam (or a launcher that runs Proton as Steam does) starts it:
    std::string compatData;             // STEAM_COMPAT_DATA_PATH, the folder holding pfx
    std::string steamRoot;              // STEAM_COMPAT_CLIENT_INSTALL_PATH
    std::vector<std::string> libraries; // the Steam libraries, where its runtime may be installed
    // Umu, as the launcher starts it:
    std::string protonPath;             // PROTONPATH: "GE-Proton" (umu's newest), a Proton's folder
    std::string gameId;                 // GAMEID
    std::string store;                  // STORE ("gog", "none"), "" unset
    std::vector<std::string> umuPlaces; // where the launcher looks for umu-run; "" means $PATH
    // Wine, as Bottles starts a runner: the entry point of the Steam runtime it runs inside
    // (".../_v2-entry-point", or scout's ".../run.sh"); "" none.
    std::string runtime;
    // System: wine64 beside the system's wine where there is one, as Bottles runs a 64-bit
    // bottle's system Wine.
    bool wine64 = false;
    // What the list says before the Wine itself: why it is not the one the launcher's files name
    // ("names wine-9, not installed; Lutris would use").
    std::string note;
    // What the launcher's files name when it is not installed and the above stands in for it: a
    // Wine program's path (where the launcher would look for it) or "system"; "" otherwise.
    std::string named;
};
