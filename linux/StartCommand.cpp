// quorvel-wine [N | PREFIX]: Quorvel started in a prefix, the way its launcher starts its game.

#include "linux/Commands.h"

#include "linux/Ask.h"
#include "linux/Launch.h"
#include "linux/List.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace {

// A copy of file beside it, as NAME.damaged-DATE (then -2, -3, ... when one is there already),
// with the file's permissions; its path, or "" with the reason in error.
std::string KeepCopy(const std::string& file, std::string& error) {
    char date[16] = "";
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    const int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || fstat(in, &st) != 0) {
        error = file + ": " + std::strerror(errno);
        if (in >= 0) close(in);
        return "";
    }
    std::string copy;
    int out = -1;
    for (int n = 1; out < 0; ++n) {
        copy = file + ".damaged-" + date;
        if (n > 1) (copy += '-') += std::to_string(n);
        out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0 && errno != EEXIST) break;
    }
    bool done = out >= 0;
    char buffer[1 << 16];
    for (ssize_t got; done && (got = read(in, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            done = errno == EINTR;
            continue;
        }
        for (ssize_t put = 0, n; done && put<got; put += n> 0 ? n : 0) {
            n = write(out, buffer + put, static_cast<size_t>(got - put));
            done = n > 0 || errno == EINTR;
        }
    }
    done = done && fsync(out) == 0;
    if (!done) error = copy + ": " + std::strerror(errno);
    close(in);
    if (out >= 0 && close(out) != 0 && done) {
        done = false;
        error = copy + ": " + std::strerror(errno);
    }
    if (!done && out >= 0) unlink(copy.c_str());
    return done ? copy : "";
}

// Wine drops what it cannot read of a damaged registry file and, when it saves the registry,
// writes the file again without it. So a start there is asked about first, and a copy of each
// damaged file is kept when the player says yes; otherwise (or with nobody to ask) nothing
// starts and nothing is written.
bool KeepDamaged(const Prefix& prefix) {
    if (prefix.damaged.empty()) return true;
    std::string detail, names;
    for (const auto& [file, line] : prefix.damaged) {
        detail += prefix.path + "/" + file + " is damaged at line " + std::to_string(line) +
                  ": Wine will leave out what it cannot read there and, when it saves the "
                  "registry, write " +
                  file + " again without it.\n";
        names += (names.empty() ? "" : " and ") + file;
    }
    if (!ask::YesNo(detail, "Keep a copy of " + names +
                                " beside it (NAME.damaged-DATE), then start Quorvel?")) {
        ask::Say("not started; " + names + " unchanged");
        return false;
    }
    for (const auto& [file, line] : prefix.damaged) {
        std::string error;
        const std::string copy = KeepCopy(prefix.path + "/" + file, error);
        if (copy.empty()) {
            ask::Tell("cannot keep a copy of " + file + ", so Quorvel is not started: " + error);
            return false;
        }
        ask::Say("kept a copy of " + file + " as " + copy);
    }
    return true;
}

int Start(const Prefix& prefix, const Options& options) {
    const Launch launch = PlanLaunch(prefix, options.winePath);
    if (!launch.error.empty()) {
        ask::Tell(launch.error);
        return Refused;
    }
    if (!KeepDamaged(prefix)) return Refused;
    for (const std::string& note : launch.notes)
        ask::Say(note);
    if (!launch.question.empty() && !options.allowUpdate &&
        !ask::YesNo(launch.question, "Start Quorvel anyway?")) {
        if (!ask::FromTerminal())
            ask::Say("not started; --allow-update starts it anyway, or --wine names another Wine");
        return Refused;
    }
    std::cout << "quorvel-wine: starting " << launch.Describe() << std::endl;
    return Exec(launch);
}

} // namespace

int StartCommand(const Options& options) {
    Found found;
    if (!FindAll(options, found)) return NothingFound;
    if (!options.choice.empty()) {
        const std::optional<Prefix> chosen = NamedPrefix(options.choice, found);
        return chosen ? Start(*chosen, options) : Usage;
    }
    // Without a terminal the warnings, said on standard error already, go into the dialog too:
    // a folder that could not be read may be the one the player looks for.
    const std::string warnings = ask::FromTerminal() ? "" : WarningsText(found.search);
    if (found.games.empty()) {
        ask::Tell("No Wine prefix holds either game's settings. " + LookedText(found.search) +
                      (warnings.empty() ? "" : "\n" + warnings),
                  ask::Tone::Info);
        return NothingFound;
    }
    if (found.games.size() == 1) return Start(*found.games[0], options);

    std::cout << "Several Wine prefixes hold the games:\n";
    PrintList(std::cout, found.games);
    std::vector<ask::Choice> choices;
    for (const Prefix* p : found.games)
        choices.push_back({p->number, p->path,
                           p->damaged.empty() ? p->origin : p->origin + "; " + DamageText(*p),
                           p->arch, StateText(p->games[0]), StateText(p->games[1])});
    const ask::Chosen chosen = ask::Choose(choices, warnings);
    switch (chosen.kind) {
    case ask::Chosen::Number: return Start(found.prefixes[chosen.number - 1], options);
    case ask::Chosen::Invalid: return Usage;
    case ask::Chosen::Cancelled: break;
    }
    ask::Say(ask::FromTerminal() ? "nothing started"
                                 : "choose one: quorvel-wine N, or quorvel-wine PREFIX");
    return Refused;
}
