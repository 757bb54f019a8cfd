#pragma once
// Asking the player: at the terminal when there is one; otherwise through the desktop (zenity,
// else kdialog), or, with neither, a notification for messages. Every message also goes to
// standard error. Cancel, Escape or nobody to ask is "no".

#include <optional>
#include <string>
#include <vector>

namespace ask {

// A line on standard error, after "quorvel-wine: ": for the terminal and the logs only.
void Say(const std::string& message);

// From here to the exit, standard output is watched: at the exit it is flushed and closed, and a
// write or close that failed is said on standard error as coreutils say it ("write error: No
// space left on device"), the exit status then WriteError. Standard streams that the caller
// closed are /dev/null opened for reading instead: no file opened later takes their number.
void WatchOutput();

// Standard output flushed now (before this process becomes another program); a write that
// failed, now or before, said as above: false.
bool FlushOutput();

// Whether standard input and output are a terminal.
bool FromTerminal();

// One prefix the player may choose, as the list shows it.
struct Choice {
    size_t number; // the number the list gives it
    std::string path, origin, arch;
    std::vector<std::string> games; // each game's state, in GameTable's order
};

// What the player chose: a number from the list, nothing (cancel, Escape, an empty answer or
// nobody to ask), or an answer that is not one of the numbers (said on standard error).
struct Chosen {
    enum { Number, Cancelled, Invalid } kind = Cancelled;
    size_t number = 0;
};
// At the terminal the list has been printed already; this asks for the number, again after an
// answer that is not one (said), three times at most. notes (what could not be read) goes into
// the dialog's text.
Chosen Choose(const std::vector<Choice>& choices, const std::string& notes = "");

// A yes/no question; false for no, cancel, or nobody to ask. detail goes before the question.
bool YesNo(const std::string& detail, const std::string& question);

// What a message is: an error (a red dialog, an urgent notification), news such as "nothing
// found" with the places looked at, or a notice that must hold nothing up (a notification only,
// never a dialog that waits for the player).
enum class Tone { Error, Info, Notice };

// A message the player must see. Standard error gets "quorvel-wine: " and the message; a
// dialog or notification the message alone.
void Tell(const std::string& message, Tone tone = Tone::Error);

} // namespace ask
