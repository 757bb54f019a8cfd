#pragma once
// The standard message dialog: a small modal box with an icon, a text and an OK button.

#include <string>

enum class TMsgDlgType { mtInformation };

// Shows msg with the type's title and icon, centred on the screen and modal for the program,
// without a sound; OK is both the default and the cancel button. Returns when it is closed.
int MessageDlg(const std::string& msg, TMsgDlgType type);
