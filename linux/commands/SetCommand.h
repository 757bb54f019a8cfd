#pragma once
// quorvel-wine --set=SPEED [--game=GAME] [--json] [N | PREFIX] [-- COMMAND [ARG]...]

#include "linux/commands/CommandLine.h"

// A game's speed written into a prefix's user.reg (speedwriter), then the command run in place of
// this program, whether the speed could be set or not.
int SetCommand(const commands::Arguments& args);
