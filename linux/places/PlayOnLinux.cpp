// PlayOnLinux keeps a prefix per name in ~/.PlayOnLinux/wineprefix, each with a playonlinux.cfg
// whose ARCH= and VERSION= lines name its Wine: ~/.PlayOnLinux/wine/linux-<ARCH>/<VERSION>; a
// prefix without a VERSION runs with the system's Wine.

#include "linux/places/Files.h"
#include "linux/places/Place.h"

#include <filesystem>
#include <sstream>

namespace {

WineChoice PrefixWine(const Home& home, const std::string& prefix, Sink& sink) {
    WineChoice wine;
    std::string text;
    if (!ReadFile(prefix + "/playonlinux.cfg", inputfile::limit::Settings, text, sink)) return wine;
    std::string arch = "x86", version, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("ARCH=", 0) == 0) arch = line.substr(5);
        if (line.rfind("VERSION=", 0) == 0) version = line.substr(8);
    }
    if (version.empty()) {
        wine.kind = WineChoice::Kind::System;
        wine.name = "system";
    } else {
        wine.kind = WineChoice::Kind::Wine;
        wine.name = version;
        wine.program = home.dir + "/.PlayOnLinux/wine/linux-" + arch + "/" + version + "/bin/wine";
    }
    return wine;
}

void FindPlayOnLinux(const Home& home, Sink& sink) {
    const std::string dir = home.dir + "/.PlayOnLinux/wineprefix";
    sink.Look(dir + "/*");
    for (const std::string& prefix : Entries(dir, sink, true))
        sink.Add(prefix, "PlayOnLinux " + std::filesystem::path(prefix).filename().string(),
                 Sink::LaunchersRecord, PrefixWine(home, prefix, sink));
}

const RegisterPlace place("PlayOnLinux", FindPlayOnLinux);

} // namespace
