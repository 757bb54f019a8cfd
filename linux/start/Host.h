#pragma once
// Where quorvel-wine finds things on this machine: the exes it starts, the programs on PATH and
// the running wineservers. Tests give folders of their own.

#include "linux/wine/Wineserver.h"

#include <string>

namespace start {

struct Host : wine::ServerPlaces {
    std::string share; // the exes' folder: quorvel.exe and x86/quorvel.exe
    std::string path;  // $PATH, for the system's wine
};

// The share folder is $QUORVEL_SHARE, or share/quorvel beside the folder of this program.
Host ThisHost();

} // namespace start
