#pragma once
// quorvel-wine [N | PREFIX]

#include "linux/commands/CommandLine.h"

// Starts Quorvel in the prefix named, in the one prefix holding a game, or in the one the player
// chooses, the way that prefix's launcher starts its game.
int StartCommand(const commands::Arguments& args);
