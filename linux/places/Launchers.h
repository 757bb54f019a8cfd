#pragma once
// The places the search looks at, in its order: one row each, which the search follows (each
// place registers under its row's name, Place.h) and which --help, the manual page's "WHERE IT
// LOOKS" and the README name in the same order.

#include <cstddef>
#include <iterator>
#include <string_view>

struct Launcher {
    // How --help, the manual and the README name it, and the name its place registers with.
    const char* name;
    // Where it looks, as the manual says it. For a launcher with one folder of prefixes
    // (RegisterFolder), the folder the search walks.
    const char* where;
};

inline constexpr Launcher Launchers[] = {
    {"~/.wine", "~/.wine*"},
    {"winetricks", "$WINE_PREFIXES"},
    {"Lutris", "~/.config/lutris/games"},
    {"Heroic", "heroic/GamesConfig/*.json"},
    {"Bottles", "bottles/bottles/*"},
    {"umu-launcher", "~/Games/umu/*"},
    {"Faugus", "~/Faugus/*"},
    {"PortProton", "~/PortProton/data/prefixes/*"},
    {"PlayOnLinux", "~/.PlayOnLinux/wineprefix/*"},
    {"CrossOver", "~/.cxoffice/*"},
    {"Steam", "steamapps/compatdata/ID/pfx"},
    {"~/Games", "~/Games/*"},
    {"--search", "--search"},
    // Last, so that the others' numbers stay the same whether a launcher or a session sets it.
    {"$WINEPREFIX", "$WINEPREFIX"},
};

// A launcher's place in the search (its row), or the number of rows for a name not in the table.
constexpr std::size_t LauncherOrder(std::string_view name) {
    std::size_t row = 0;
    while (row < std::size(Launchers) && name != Launchers[row].name)
        ++row;
    return row;
}
