// winetricks keeps one prefix per name in ${WINE_PREFIXES:-$XDG_DATA_HOME/wineprefixes}.

#include "linux/places/Place.h"

namespace {

void FindWinetricks(const Home& home, Sink& sink) {
    std::string dir = home.Env("WINE_PREFIXES");
    if (dir.empty()) dir = home.DataHome() + "/wineprefixes";
    sink.Look(dir + "/*");
    sink.AddChildren(dir, "winetricks", Sink::LaunchersFolder);
}

const RegisterPlace place("winetricks", FindWinetricks);

} // namespace
