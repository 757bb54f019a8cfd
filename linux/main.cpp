// quorvel-wine: finds the Wine prefixes that hold Age of Empires II's speed settings and starts
// Quorvel in the right one, with the right exe and the way that prefix's launcher starts it; with
// --set it writes a game's speed into a prefix's user.reg instead, for a launcher's script. It
// changes nothing else in a prefix; the one file it may add there is a copy of a damaged
// registry file, when the player asks for it.

#include "linux/commands/Ask.h"
#include "linux/commands/ListCommand.h"
#include "linux/commands/SetCommand.h"
#include "linux/commands/StartCommand.h"

#include <string>

#ifndef QUORVEL_VERSION
#define QUORVEL_VERSION "unknown"
#endif

namespace {

const char* const Help = R"(Usage: quorvel-wine [OPTION]... [N | PREFIX]
  or:  quorvel-wine --set=SPEED [--game=GAME] [--json] [N | PREFIX] [-- COMMAND [ARG]...]
Finds the Wine prefixes that hold the game speed of Age of Empires II (Age of Kings, The
Conquerors) and starts Quorvel in one of them: the exe of the prefix's architecture, the way the
prefix's launcher starts it (a Lutris or Bottles runner, Heroic's Wine, a Steam game's Proton in
Steam's runtime), else with the system's wine.

N is a prefix's number in --list (the same with or without --all); PREFIX is its folder.
Without N or PREFIX: one prefix holds a game: Quorvel starts there; several: you choose (at the
terminal, or in a dialog without one); none: it says where it looked.

  --list          list the prefixes that hold either game, with their number, path,
                  architecture, where they were found, the Wine a start would use, the
                  registry files Wine would not read whole, and both games' speeds (or
                  "not installed here", or the message Quorvel would show)
  --all           with --list: also the prefixes without the games
  --json          with --list: the same as JSON, for scripts; with --set: the prefix as
                  --list --json shows it, each game with its old speed
  --search=DIR    also look at DIR and the prefixes in it (may be repeated)
  --wine=PATH     start with this wine program
  --allow-update  start even when that Wine would first update the prefix, without asking
  --set=SPEED     write the game speed (1 to 160) into the prefix's user.reg, without a
                  window and without starting Wine, while no Wine runs there: only that
                  value changes, and a game whose key is not there is left alone. The
                  prefix: N or PREFIX, else the launcher's, as it tells the commands it
                  runs: $STEAM_COMPAT_DATA_PATH/pfx (Proton's, whatever WINEPREFIX says),
                  else $WINEPREFIX (an absolute path, as Wine wants it). In a launcher's
                  script, no N (see the man page). After "--", COMMAND runs in its place
                  whether the speed could be set or not (and whatever became of the
                  output): in Steam's launch options, quorvel-wine --set=30 -- %command%
  --game=GAME     with --set: only aok (Age of Kings) or aoc (The Conquerors); without it,
                  each game installed in the prefix
  -h, --help      this text
  --version       the version

It looks, in this order, at ~/.wine*, winetricks, Lutris (also its Flatpak), Heroic (also its
Flatpak), Bottles (also its Flatpak), umu-launcher, Faugus, PortProton, PlayOnLinux, CrossOver,
every Steam library's Proton prefixes (also Steam's Flatpak and Snap), ~/Games, the --search
folders and last $WINEPREFIX, so that a prefix's number does not change with the environment.
The speeds shown are those in the prefix's user.reg as Wine last saved it: a Wine that is
running in that prefix may hold a newer value until it exits.
A prefix whose user.reg or system.reg is damaged (cut short, or lines Wine cannot read, which
Wine drops for good when it next saves) is asked about before a start, offering to keep a copy.

Exit status: 0 listed (or set); 1 no prefix found (with --set: the game, or either game, is not
installed there); 2 usage error; 3 refused or cancelled (the update question answered no, or
not asked without a terminal or dialog; with --set: a Wine runs in the prefix, or its user.reg
is damaged, unreadable or read-only, and nothing was written); 4 the output could not be
written (write error). Once Quorvel runs, the status is Wine's; after --set ... -- COMMAND, the
command's.

The whole manual, with the environment it reads and launchers' lines: man quorvel-wine
)";

} // namespace

int main(int argc, char** argv) {
    ask::WatchOutput();
    const std::string version = std::string("quorvel-wine ") + QUORVEL_VERSION + "\n";
    const commands::Arguments args{argc, argv, Help, version.c_str()};
    switch (commands::Pick(args)) {
    case commands::Command::Set: return SetCommand(args);
    case commands::Command::List: return ListCommand(args);
    case commands::Command::Start: break;
    }
    return StartCommand(args);
}
