#pragma once
// Where one launcher keeps Wine prefixes, and which Wine it starts each with. Each launcher's
// rules live in a file of their own in this folder and register themselves under their row of
// the launcher table (Launchers.h), which gives the search order; the search (Prefixes.cpp)
// asks each in that order.

#include "linux/wine/WineChoice.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The user's home and the environment variables that move launchers' folders.
struct Home {
    std::string dir;                        // $HOME
    std::map<std::string, std::string> env; // WINEPREFIX, XDG_DATA_HOME, STEAM_DIR, ...
    std::vector<std::string> extra;         // --search folders

    std::string Env(const std::string& name) const; // "" when unset
    std::string DataHome() const;                   // $XDG_DATA_HOME or ~/.local/share
    std::string ConfigHome() const;                 // $XDG_CONFIG_HOME or ~/.config
    // "~/x" made absolute against dir; other paths unchanged.
    std::string Expand(const std::string& path) const;
};

// How a place reports what it finds.
class Sink {
public:
    // How much a place says of a prefix: a folder found by walking a folder of folders, a
    // launcher's folder of prefixes, or a launcher's own record of that prefix (its game file,
    // its settings). The same folder reached twice keeps the origin and Wine of the most telling.
    enum Weight { Walked = 0, LaunchersFolder = 1, LaunchersRecord = 2 };

    virtual ~Sink() = default;
    // A place looked at, said when nothing is found.
    virtual void Look(const std::string& place) = 0;
    // Something that could not be read.
    virtual void Warn(const std::string& text) = 0;
    // dir, if it is a prefix, with its origin ("Lutris game NAME", "Steam: AppName", ...).
    virtual void Add(const std::string& dir, const std::string& origin, Weight weight,
                     const WineChoice& wine = {}) = 0;
    // Each folder inside dir, as Add; a dir that does not exist costs nothing.
    virtual void AddChildren(const std::string& dir, const std::string& origin, Weight weight) = 0;
};

using PlaceFinder = std::function<void(const Home& home, Sink& sink)>;

// Registers a launcher's finder under its row of the launcher table, from a static object in the
// launcher's own file:  const RegisterPlace place("Lutris", FindLutris);
// A name that is not in the table comes after every row (and fails the launcher table's test).
struct RegisterPlace {
    RegisterPlace(const char* name, PlaceFinder find);
};

// Registers a launcher that keeps one prefix per folder in a folder of its own: the folder its
// row of the table names ("~/Faugus/*"). Each is found with the origin given, followed by the
// folder's name when named.
struct RegisterFolder {
    enum Naming { Unnamed, Named };
    RegisterFolder(const char* name, const char* origin, Naming naming);
};

struct PlaceEntry {
    size_t order; // its row in the launcher table
    const char* name;
    PlaceFinder find;
};
// Every registered place, in search order.
const std::vector<PlaceEntry>& Places();
