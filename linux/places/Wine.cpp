// Wine's own places: ~/.wine with its siblings (~/.wine-aoe2 and the like, as players name a
// second prefix), and the prefix that $WINEPREFIX names. That one comes last in the search: a
// prefix's number is the same whether a session or a launcher sets WINEPREFIX or not.

#include "linux/places/Files.h"
#include "linux/places/Place.h"

#include <filesystem>

namespace {

void FindWinePrefix(const Home& home, Sink& sink) {
    const std::string prefix = home.Env("WINEPREFIX");
    if (prefix.empty()) return;
    sink.Look("$WINEPREFIX (" + prefix + ")");
    // Wine takes no prefix relative to whatever folder a program was started in.
    if (prefix[0] != '/')
        sink.Warn("invalid directory " + prefix +
                  " in WINEPREFIX: not an absolute path (Wine refuses it too)");
    else
        sink.Add(prefix, "WINEPREFIX", Sink::LaunchersRecord);
}

void FindDotWine(const Home& home, Sink& sink) {
    sink.Look(home.dir + "/.wine*");
    for (const std::string& dir : Entries(home.dir, sink, true, "")) {
        const std::string name = std::filesystem::path(dir).filename().string();
        if (name.rfind(".wine", 0) == 0) sink.Add(dir, "~/" + name, Sink::LaunchersFolder);
    }
}

const RegisterPlace dotWine("~/.wine", FindDotWine);
const RegisterPlace winePrefix("$WINEPREFIX", FindWinePrefix);

} // namespace
