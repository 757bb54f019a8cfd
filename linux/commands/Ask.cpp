// Asking the player. At a terminal: a prompt on standard output, the answer from standard input.
// Started from a menu or a file manager: zenity, else kdialog, each found through PATH and
// started with an argument vector; a dialog program that cannot show its window (no display it
// can open) passes the question on to the next. Messages also go to notify-send when neither is
// installed, and always to standard error.

#include "linux/commands/Ask.h"

#include "linux/commands/ExitCode.h"
#include "linux/files/Programs.h"
#include "linux/files/Text.h"
#include "store/GameTable.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

extern char** environ;

namespace ask {
namespace {

const char* const Program = "quorvel-wine: ";
const char* const Title = "Quorvel";
const char* const IconName = "io.github.quorvel.Quorvel";

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A dialog program on PATH; empty when there is none.
std::string FindProgram(const std::string& name) {
    return FindInPath(name, SearchPath());
}

struct Ran {
    bool shown = false; // the program showed its dialog: it ended with 0 or 1, its display open
    bool accepted = false;
    std::string output; // its standard output, without the final line break
};

// Whether a dialog program's standard error says that it could not open its display: zenity (GTK)
// then ends with 1, as for Cancel ("cannot open display: :5"); kdialog (Qt) aborts.
bool NoDisplay(const std::string& errors) {
    std::string lower;
    for (char c : errors)
        lower += text::Lower(c);
    for (const char* said : {"cannot open display", "failed to open display",
                             "could not connect to display", "unable to open display"})
        if (lower.find(said) != std::string::npos) return true;
    return false;
}

// Runs argv[0] (a full path) with the other elements as its arguments, stdin from /dev/null;
// waits for it. Its standard error is read for a display it could not open, and not shown (GTK's
// and Qt's chatter is no message for the player).
Ran Run(const std::vector<std::string>& args) {
    Ran ran;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return ran;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return ran;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    // Both pipes read as they fill; of standard error only the start is kept.
    std::string errors;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open = failed == 0 ? 2 : 0; open > 0;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fd.fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fd.fd = -1;
                --open;
            } else if (fd.fd == out[0]) {
                ran.output.append(buf, static_cast<size_t>(n));
            } else if (errors.size() < 65536) {
                errors.append(buf, static_cast<size_t>(n));
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (failed != 0) return ran;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return ran;
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) &&
        !(WEXITSTATUS(status) == 1 && NoDisplay(errors))) {
        ran.shown = true;
        ran.accepted = WEXITSTATUS(status) == 0;
    }
    while (!ran.output.empty() && (ran.output.back() == '\n' || ran.output.back() == '\r'))
        ran.output.pop_back();
    return ran;
}

// An argument that a dialog program must not take for an option: a value such as "-1" gets a
// space in front, which the dialog does not show as anything.
std::string Value(const std::string& text) {
    return !text.empty() && text[0] == '-' ? " " + text : text;
}

// A choice's cells in the dialog's columns: its number, path, origin, architecture and each
// game's state.
std::vector<std::string> Cells(const Choice& c) {
    std::vector<std::string> cells = {std::to_string(c.number), c.path, c.origin, c.arch};
    cells.insert(cells.end(), c.games.begin(), c.games.end());
    cells.resize(4 + GameTable::Games.size());
    for (std::string& cell : cells)
        cell = text::Shown(cell);
    return cells;
}

// Text with &, < and > written as entities, line breaks as HTML's when asked for.
std::string Escaped(const std::string& text, bool breaks) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\n': out += breaks ? "<br/>" : "\n"; break;
        default: out += c;
        }
    }
    return out;
}

// zenity's list takes its text as Pango markup with C escapes (g_strcompress): both escaped.
std::string ListText(const std::string& text) {
    std::string out;
    for (char c : Escaped(text, false))
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// kdialog shows text as HTML when it looks like HTML; so it is always given as HTML, escaped.
std::string Html(const std::string& text) {
    return "<qt>" + Escaped(text, true) + "</qt>";
}

// The dialog programs present, in the order they are tried: zenity, then kdialog.
struct Dialogs {
    std::string zenity, kdialog;
};

Dialogs FindDialogs() {
    return {FindProgram("zenity"), FindProgram("kdialog")};
}

// What a list dialog's answer means: OK without a row chosen is a cancel.
template <typename Listed> Chosen Picked(const Ran& ran, Listed listed) {
    if (!ran.accepted || ran.output.empty()) return {};
    const Chosen chosen = listed(ran.output);
    if (chosen.kind == Chosen::Invalid)
        std::cerr << Program << "the dialog answered " << ran.output << ", not a number listed\n";
    return chosen;
}

// Starts args[0] (a full path) and leaves it: a child starts it in a session of its own and ends
// at once, so that nothing of ours (nor the command that later takes this process' place) ever
// waits for it; its standard streams are /dev/null and no other file of ours is open in it.
void StartDetached(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd)
                dup2(null, fd);
            close_range(3, ~0U, 0);
            signal(SIGPIPE, SIG_DFL);
            execve(argv[0], argv.data(), environ);
        }
        _exit(0);
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// A notification, where notify-send is installed; never waited for (a notification server that
// does not answer holds notify-send for D-Bus' 25 seconds). Its server reads the body as a little
// markup with backslash escapes: both are escaped.
void Notify(const std::string& message, bool urgent) {
    const std::string notify = FindProgram("notify-send");
    if (notify.empty()) return;
    std::string body;
    for (char c : Escaped(message, false))
        body += c == '\\' ? std::string("\\\\") : std::string(1, c);
    StartDetached({notify, "--app-name=Quorvel", "--icon=" + std::string(IconName),
                   urgent ? "--urgency=critical" : "--urgency=normal", Title, Value(body)});
}

// Standard output's buffer as the library keeps it, passed everything at once, with the system's
// reason for the first write that failed (the library forgets it once the output goes on).
class WatchedOutput : public std::streambuf {
public:
    explicit WatchedOutput(std::streambuf* to) : m_to(to) {}
    int error = 0; // errno of the first write that failed, 0 when none did

protected:
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const int saved = errno;
        errno = 0;
        return Noted(m_to->sputc(static_cast<char>(c)) == EOF, saved) ? EOF : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        const int saved = errno;
        errno = 0;
        const std::streamsize put = m_to->sputn(text, size);
        Noted(put < size, saved);
        return put;
    }
    int sync() override {
        const int saved = errno;
        errno = 0;
        return Noted(m_to->pubsync() != 0, saved) ? -1 : 0;
    }

private:
    // Whether the write failed; errno as it was before it when it did not.
    bool Noted(bool failed, int saved) {
        if (failed && error == 0) error = errno != 0 ? errno : EIO;
        if (!failed) errno = saved;
        return failed;
    }
    std::streambuf* m_to;
};

WatchedOutput* watched = nullptr;

} // namespace

void WatchOutput() {
    // A stream the caller closed: /dev/null for reading in its place, so that no file opened
    // later takes its number (and the list goes into user.reg), while a write fails as before.
    for (int fd = 0; fd < 3; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF && open("/dev/null", O_RDONLY) != fd) break;
    static WatchedOutput output(std::cout.rdbuf());
    watched = &output;
    std::cout.rdbuf(watched);
    std::atexit([] {
        if (!FlushOutput()) _exit(WriteError);
        // Closed too: the system may say only then that the data could not be written.
        if (close(STDOUT_FILENO) != 0 && errno != EBADF) {
            Say(std::string("write error: ") + std::strerror(errno));
            _exit(WriteError);
        }
    });
}

bool FlushOutput() {
    errno = 0;
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    int error = watched ? watched->error : 0;
    if (error == 0 && !flushed) error = errno;
    if (flushed && error == 0 && !std::ferror(stdout) && !std::cout.bad()) return true;
    Say(error != 0 ? std::string("write error: ") + std::strerror(error) : "write error");
    std::clearerr(stdout);
    std::cout.clear();
    if (watched) watched->error = 0;
    return false;
}

void Say(const std::string& message) {
    const std::string shown = text::Shown(message, true);
    std::cerr << Program << shown << (shown.ends_with('\n') ? "" : "\n") << std::flush;
}

bool FromTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

Chosen Choose(const std::vector<Choice>& choices, const std::string& said) {
    const std::string notes = text::Shown(said, true);
    // The answer as one of the numbers listed, or Invalid.
    auto listed = [&](const std::string& answer) {
        const bool digits =
            !answer.empty() && answer.find_first_not_of("0123456789") == std::string::npos;
        const size_t zeros = std::min(answer.find_first_not_of('0'), answer.size() - 1);
        for (const Choice& c : choices)
            if (digits && answer.substr(zeros) == std::to_string(c.number))
                return Chosen{Chosen::Number, c.number};
        return Chosen{Chosen::Invalid, 0};
    };
    if (choices.empty()) return {};

    if (FromTerminal()) {
        // The numbers as a range when they follow one another, else one by one.
        std::string numbers = std::to_string(choices.front().number);
        bool consecutive = true;
        for (size_t i = 1; i < choices.size(); ++i)
            consecutive = consecutive && choices[i].number == choices[i - 1].number + 1;
        if (consecutive && choices.size() > 1) {
            (numbers += '-') += std::to_string(choices.back().number);
        } else {
            for (size_t i = 1; i < choices.size(); ++i)
                (numbers += ", ") += std::to_string(choices[i].number);
        }
        for (int tries = 1;; ++tries) {
            std::cout << "Start Quorvel in which one? [" << numbers << "] " << std::flush;
            std::string answer;
            if (!std::getline(std::cin, answer)) {
                std::cout << "\n";
                return {};
            }
            const size_t first = answer.find_first_not_of(" \t\r");
            answer = first == std::string::npos
                         ? ""
                         : answer.substr(first, answer.find_last_not_of(" \t\r") - first + 1);
            if (answer.empty()) return {};
            const Chosen chosen = listed(answer);
            if (chosen.kind != Chosen::Invalid) return chosen;
            std::cerr << Program << answer << " is not one of the numbers listed\n";
            if (tries == 3) return chosen;
        }
    }

    if (!HasDisplay()) return {};
    const Dialogs dialogs = FindDialogs();
    const std::string text = "Several Wine prefixes hold Age of Empires II. Start Quorvel in:" +
                             (notes.empty() ? "" : "\n\n" + notes);
    if (!dialogs.zenity.empty()) {
        std::vector<std::string> headers = {"No.", "Wine prefix", "Found by", "Arch"};
        for (const GameTable::Game& game : GameTable::Games)
            headers.push_back(game.shortName);
        // Wide enough for every column's longest text (about 7 pixels a character), within
        // what a small screen shows.
        size_t width = 60;
        for (size_t column = 0; column < headers.size(); ++column) {
            size_t longest = headers[column].size();
            for (const Choice& c : choices)
                longest = std::max(longest, Cells(c)[column].size());
            width += 7 * longest + 24;
        }
        std::vector<std::string> args = {dialogs.zenity,
                                         "--list",
                                         "--title=Quorvel: choose a Wine prefix",
                                         "--text=" + ListText(text),
                                         "--width=" +
                                             std::to_string(std::clamp<size_t>(width, 600, 1260)),
                                         "--height=" + std::to_string(170 + 28 * choices.size()),
                                         "--print-column=1"};
        for (const std::string& header : headers)
            args.push_back("--column=" + header);
        for (const Choice& c : choices) {
            const std::vector<std::string> cells = Cells(c);
            args.push_back(cells[0]);
            for (size_t column = 1; column < cells.size(); ++column)
                args.push_back(Value(cells[column]));
        }
        const Ran ran = Run(args);
        if (ran.shown) return Picked(ran, listed);
    }
    if (!dialogs.kdialog.empty()) {
        std::vector<std::string> args = {dialogs.kdialog, "--title", Title,     "--icon",
                                         IconName,        "--menu",  Html(text)};
        for (const Choice& c : choices) {
            std::string games;
            for (size_t g = 0; g < c.games.size() && g < GameTable::Games.size(); ++g)
                games += (g ? ", " : "; ") + std::string(GameTable::Games[g].shortName) + ": " +
                         c.games[g];
            args.push_back(std::to_string(c.number));
            args.push_back(Value(c.path + "  (" + c.origin + ", " + c.arch + games + ")"));
        }
        const Ran ran = Run(args);
        if (ran.shown) return Picked(ran, listed);
    }
    const std::string why = "no terminal, and neither zenity nor kdialog could show a window";
    std::cerr << Program << "cannot ask which prefix: " << why << "\n";
    Notify(text + "\n\nNot asked: " + why + ".", true);
    return {};
}

bool YesNo(const std::string& asked, const std::string& said) {
    const std::string detail = text::Shown(asked, true), question = text::Shown(said, true);
    if (!detail.empty()) Say(detail);
    if (FromTerminal()) {
        std::cout << question << " [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) std::cout << "\n";
        const size_t first = answer.find_first_not_of(" \t");
        return first != std::string::npos && (answer[first] == 'y' || answer[first] == 'Y');
    }
    if (!HasDisplay()) return false;
    const Dialogs dialogs = FindDialogs();
    const std::string text = detail.empty() ? question : detail + "\n\n" + question;
    std::optional<bool> yes;
    if (!dialogs.zenity.empty()) {
        const Ran ran = Run({dialogs.zenity, "--question", std::string("--title=") + Title,
                             "--no-markup", "--default-cancel", "--width=500", "--text=" + text});
        if (ran.shown) yes = ran.accepted;
    }
    if (!yes && !dialogs.kdialog.empty()) {
        const Ran ran =
            Run({dialogs.kdialog, "--title", Title, "--icon", IconName, "--yesno", Html(text)});
        if (ran.shown) yes = ran.accepted;
    }
    if (!yes) {
        const std::string notAsked =
            " Not asked: no terminal, and neither zenity nor kdialog could show a window.";
        std::cerr << Program << question << notAsked << "\n";
        Notify(text + notAsked, true);
        return false;
    }
    std::cerr << Program << question << (*yes ? " Yes." : " No.") << "\n";
    return *yes;
}

void Tell(const std::string& said, Tone tone) {
    const std::string message = text::Shown(said, true);
    Say(message);
    if (FromTerminal() || !HasDisplay()) return;
    const Dialogs dialogs = tone == Tone::Notice ? Dialogs() : FindDialogs();
    const bool error = tone == Tone::Error;
    if (!dialogs.zenity.empty() &&
        Run({dialogs.zenity, error ? "--error" : "--info", std::string("--title=") + Title,
             "--no-markup", "--width=500", "--text=" + message})
            .shown)
        return;
    if (!dialogs.kdialog.empty() && Run({dialogs.kdialog, "--title", Title, "--icon", IconName,
                                         error ? "--error" : "--sorry", Html(message)})
                                        .shown)
        return;
    Notify(message, error);
}

} // namespace ask
