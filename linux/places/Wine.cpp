// Wine's own places: the prefix that $WINEPREFIX names, and ~/.wine with its siblings
// (~/.wine-aoe2 and the like, as players name a second prefix).

#include "linux/places/Files.h"
#include "linux/places/Place.h"

#include <filesystem>

namespace {

void FindWinePrefix(const Home& home, Sink& sink) {
    const std::string prefix = home.Env("WINEPREFIX");
    if (prefix.empty()) return;
    sink.Look("$WINEPREFIX (" + prefix + ")");
    sink.Add(prefix, "WINEPREFIX", Sink::LaunchersRecord);
}

void FindDotWine(const Home& home, Sink& sink) {
    sink.Look(home.dir + "/.wine*");
    for (const std::string& dir : Entries(home.dir, sink, true, "")) {
        const std::string name = std::filesystem::path(dir).filename().string();
        if (name.rfind(".wine", 0) == 0) sink.Add(dir, "~/" + name, Sink::LaunchersFolder);
    }
}

const RegisterPlace winePrefix("$WINEPREFIX", FindWinePrefix);
const RegisterPlace dotWine("~/.wine", FindDotWine);

} // namespace
