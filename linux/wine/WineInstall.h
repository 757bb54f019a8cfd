#pragma once
// What a Wine installation is, judged from its files: where its wine.inf is (which decides
// whether it updates a prefix first), and whether it can run a 32-bit prefix.

#include <string>

namespace wine {

struct WineInstall {
    std::string program; // the wine program as named
    std::string binDir;  // the real folder of that program, links resolved
    std::string root;    // the folder above binDir: the one holding lib/ and share/
    // wine.inf as this Wine finds it, or "" when it cannot be told from the program (a wrapper
    // script elsewhere, an unusual layout).
    std::string wineInf;
    bool unix32 = false; // an i386-unix side: runs 32-bit prefixes
    bool unix64 = false; // an x86_64-unix side
    // The 32-bit Windows side beside a 64-bit unix side and no 32-bit unix side: a new WoW64
    // build, which runs 32-bit programs in 64-bit prefixes only.
    bool newWow64 = false;
};

// Reads the installation that program belongs to.
WineInstall ReadWineInstall(const std::string& program);

// Why this Wine cannot run Quorvel in the 32-bit prefix, with the remedy that fits it; "" when
// it can.
std::string Refuse32Bit(const WineInstall& wine, const std::string& prefix);

// Whether the first Wine process in prefix would run wineboot's update of it.
enum class Update { No, Yes, Unknown };
struct UpdateVerdict {
    Update update = Update::Unknown;
    std::string why; // for Yes and Unknown: what the player is told
};
// Wine's rule (programs/wineboot/wineboot.c, update_wineprefix and update_timestamp), given the
// wine.inf the Wine uses ("" when it cannot be told).
UpdateVerdict WineWouldUpdate(const std::string& wineInf, const std::string& prefix);

} // namespace wine
