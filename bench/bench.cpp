// Measures Quorvel beside the bare baseline under the same warm Wine: start-up until the window
// shows the stored speed, memory and object counts at that moment, and the Change command's
// latency. Usage: bench QUORVEL_EXE BASELINE_EXE [RUNS]

#include "tests/e2e/Driver.h"

#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bench writes the value under this key, and both programs read it there.
const char* const BaseKey = "Software\\Microsoft\\Microsoft Games\\Age of Empires\\2.0";
// This is the speed written before any run. A window counts as ready only when its slider shows
// this value, which differs from the default of 15.
constexpr int Stored = 42;

// Returns milliseconds from the performance counter. The function-local static queries the
// frequency only once, on the first call.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Holds one start-up measurement, taken at the moment the window first shows the stored speed.
struct Run {
    double ms = 0;
    SIZE_T peakWorkingSet = 0; // as Windows reports it
    double rssAnonKiB = 0;     // resident private memory, as Linux reports it under Wine
    DWORD userObjects = 0, gdiObjects = 0;
    int windows = 0; // the process's windows, top-level and child
};

// The process's visible top-level window whose slider shows the stored speed.
HWND ReadyWindow(DWORD pid) {
    // The callback captures nothing, so it can convert to the function pointer EnumWindows needs.
    // The pid goes in and the found window comes out through this struct, passed as the LPARAM.
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            // Returning TRUE continues the enumeration; returning FALSE on a match stops it, so
            // the first matching window wins.
            if (owner != s->pid || !IsWindowVisible(hwnd)) return TRUE;
            // Only the window's first trackbar child is checked.
            HWND slider = FindWindowExA(hwnd, nullptr, TRACKBAR_CLASSA, nullptr);
            if (slider && SendMessageA(slider, TBM_GETPOS, 0, 0) == Stored) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the command line without a shell. CreateProcessA may write into its command buffer, so it
// gets a mutable copy. With quiet set, all three standard handles go to NUL, and handles are
// inherited only in that case. If the start fails, the bench reports it and exits with code 2.
PROCESS_INFORMATION Launch(const std::string& command, bool quiet = false) {
    std::string line = command;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (quiet) {
        nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                          nullptr);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = si.hStdOutput = si.hStdError = nul;
    }
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, quiet, 0, nullptr,
                                        nullptr, &si, &pi);
    // The child holds its own inherited copy of NUL, so the bench's handle can be closed right
    // after the start.
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        const DWORD error = GetLastError();
        std::fprintf(stderr, "bench: cannot start %s: %s\n", command.c_str(),
                     e2e::ErrorText(error).c_str());
        ExitProcess(2);
    }
    return pi;
}

// Waits up to 20 s for the program's window to show the stored speed; stops the bench, saying
// why, when it does not.
HWND WaitForReady(const PROCESS_INFORMATION& pi, const std::string& exe, double start) {
    HWND window = nullptr;
    while (!(window = ReadyWindow(pi.dwProcessId))) {
        DWORD code = STILL_ACTIVE;
        // A zero timeout only checks whether the process has already ended.
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
            std::fprintf(stderr, "bench: %s ended with code %lu before showing its window\n",
                         exe.c_str(), code);
            ExitProcess(2);
        }
        // start comes from the caller. In StartUp it is taken before the launch, so the 20 s limit
        // includes process creation.
        if (Now() - start > 20000) {
            std::fprintf(stderr, "bench: %s showed no window with the speed %d in 20 s\n",
                         exe.c_str(), Stored);
            TerminateProcess(pi.hProcess, 1);
            ExitProcess(2);
        }
        // Polling every millisecond keeps the measured start-up close to the moment the window
        // becomes ready.
        Sleep(1);
    }
    return window;
}

// Asks the window to close, waits up to 5 s, and terminates the process if it is still running.
// Both handles are closed either way. A null window skips the close request and goes straight to
// the wait.
void End(PROCESS_INFORMATION& pi, HWND window) {
    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// Times the interval from just before CreateProcess until the ready window appears. Memory, window
// and object counts are sampled while that window is still open; only then is the process ended.
Run StartUp(const std::string& exe) {
    Run run;
    const double start = Now();
    PROCESS_INFORMATION pi = Launch("\"" + exe + "\"");
    HWND window = WaitForReady(pi, exe, start);
    run.ms = Now() - start;
    // GetProcessMemoryInfo takes the extended struct through a cast, and cb tells it the larger
    // size.
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                         sizeof memory);
    run.peakWorkingSet = memory.PeakWorkingSetSize;
    run.rssAnonKiB = e2e::LinuxStatusKiB(exe, "RssAnon:");
    run.windows = e2e::CountWindows(pi.dwProcessId);
    run.userObjects = GetGuiResources(pi.hProcess, GR_USEROBJECTS);
    run.gdiObjects = GetGuiResources(pi.hProcess, GR_GDIOBJECTS);
    End(pi, window);
    return run;
}

// Measures how long reg.exe, started quietly, takes to query the same value. The time is taken
// whether the process ended or the 20 s wait ran out, and its output is discarded.
double RegQuery() {
    const double start = Now();
    PROCESS_INFORMATION pi =
        Launch(std::string("reg.exe query \"HKCU\\") + BaseKey + "\" /v \"Game Speed\"", true);
    WaitForSingleObject(pi.hProcess, 20000);
    const double ms = Now() - start;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ms;
}

// Sorts a copy of the values. With an even count it averages the two middle values, so {1, 3, 5,
// 9} gives (3 + 5) / 2 = 4. Every caller passes at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Extracts one field of each run as a double, in run order.
template <class F> std::vector<double> Column(const std::vector<Run>& runs, F f) {
    std::vector<double> out;
    for (const Run& r : runs)
        out.push_back(static_cast<double>(f(r)));
    return out;
}

// Prints the minimum, median and maximum. Each %.*f takes its precision from the int argument just
// before it, and %-28s left-pads the name to a fixed column.
void Row(const char* name, const std::vector<double>& v, const char* unit, int decimals = 1) {
    std::printf("| %-28s | %9.*f | %9.*f | %9.*f | %s\n", name, decimals,
                *std::min_element(v.begin(), v.end()), decimals, Median(v), decimals,
                *std::max_element(v.begin(), v.end()), unit);
}

// Median time from the C key to the success message being visible, in one running instance.
std::vector<double> ChangeLatency(const std::string& exe, int presses) {
    PROCESS_INFORMATION pi = Launch("\"" + exe + "\"");
    HWND window = WaitForReady(pi, exe, Now());
    // SendInput delivers keys to the foreground window, so the program's window is brought to the
    // front first.
    e2e::BringToFront(window);
    std::vector<double> times;
    for (int i = 0; i < presses; ++i) {
        // One key-down and one key-up of the C virtual key, with no modifier and no scan code.
        INPUT keys[2] = {};
        keys[0].type = keys[1].type = INPUT_KEYBOARD;
        keys[0].ki.wVk = keys[1].ki.wVk = 'C';
        keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
        const double start = Now();
        SendInput(2, keys, sizeof(INPUT));
        HWND box = nullptr;
        // Waits for a visible dialog-class window titled Information. After 10 s it gives up, and
        // the time recorded is then about 10000 ms.
        while (!(box = FindWindowA("#32770", "Information")) || !IsWindowVisible(box)) {
            if (Now() - start > 10000) break;
            // Sleep(0) only yields the processor, avoiding the extra millisecond or so that
            // Sleep(1) can add to each measurement.
            Sleep(0);
        }
        times.push_back(Now() - start);
        // Sending IDOK as a WM_COMMAND dismisses the message box as its OK button would.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        // The next press waits until the box is gone, the main window is enabled again, and 20 ms
        // more have passed. This keeps presses from overlapping.
        while (FindWindowA("#32770", "Information"))
            Sleep(1);
        while (!IsWindowEnabled(window))
            Sleep(1);
        Sleep(20);
    }
    End(pi, window);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench QUORVEL_EXE BASELINE_EXE [RUNS]\n");
        return 2;
    }
    const std::string quorvel = argv[1], baseline = argv[2];
    // Without a third argument there are 15 runs. An unparsable count gives 0 from atoi and is
    // raised to 1.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;

    HKEY key;
    // Creates the key if it does not exist and writes Stored as a REG_DWORD, the type the baseline
    // requires when it reads the value.
    RegCreateKeyExA(HKEY_CURRENT_USER, BaseKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                    nullptr);
    const DWORD stored = Stored;
    RegSetValueExA(key, "Game Speed", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored),
                   sizeof stored);
    RegCloseKey(key);

    StartUp(quorvel); // warm-up: DLLs and fonts in the page cache, the wineserver busy
    // The warm-up results of both programs are discarded.
    StartUp(baseline);
    std::vector<Run> q, b;
    std::vector<double> ratios, reg;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so that neither always follows the other.
        if (i % 2 == 0) {
            q.push_back(StartUp(quorvel));
            b.push_back(StartUp(baseline));
        } else {
            b.push_back(StartUp(baseline));
            q.push_back(StartUp(quorvel));
        }
        // Each ratio pairs the two start-ups from the same round, so slow phases of the machine
        // affect both sides of the ratio alike.
        ratios.push_back(q.back().ms / b.back().ms);
        reg.push_back(RegQuery());
    }
    // The Change latency is measured only for Quorvel, in a single instance started after all the
    // start-up rounds.
    const std::vector<double> change = ChangeLatency(quorvel, 50);

    std::printf("Start-up to the window showing the stored speed, %d runs each (ms)\n", runs);
    std::printf("| %-28s | %9s | %9s | %9s |\n", "", "min", "median", "max");
    Row("Quorvel", Column(q, [](const Run& r) { return r.ms; }), "ms");
    Row("baseline", Column(b, [](const Run& r) { return r.ms; }), "ms");
    Row("reg query (same value)", reg, "ms");
    Row("pairwise ratio Quorvel/base", ratios, "", 3);
    std::printf("\nAt the moment the window shows\n");
    std::printf("| %-28s | %9s | %9s | %9s |\n", "", "min", "median", "max");
    // Converts bytes to KiB: 2097152 bytes gives 2048.0.
    const auto kib = [](SIZE_T bytes) { return static_cast<double>(bytes) / 1024.0; };
    Row("Quorvel peak working set", Column(q, [&](const Run& r) { return kib(r.peakWorkingSet); }),
        "KiB");
    Row("baseline peak working set", Column(b, [&](const Run& r) { return kib(r.peakWorkingSet); }),
        "KiB");
    Row("Quorvel private (RssAnon)", Column(q, [](const Run& r) { return r.rssAnonKiB; }), "KiB");
    Row("baseline private (RssAnon)", Column(b, [](const Run& r) { return r.rssAnonKiB; }), "KiB");
    Row("Quorvel windows", Column(q, [](const Run& r) { return r.windows; }), "");
    Row("baseline windows", Column(b, [](const Run& r) { return r.windows; }), "");
    Row("Quorvel USER objects", Column(q, [](const Run& r) { return r.userObjects; }), "");
    Row("baseline USER objects", Column(b, [](const Run& r) { return r.userObjects; }), "");
    Row("Quorvel GDI objects", Column(q, [](const Run& r) { return r.gdiObjects; }), "");
    Row("baseline GDI objects", Column(b, [](const Run& r) { return r.gdiObjects; }), "");
    std::printf("\nChange: key C to the success message visible, 50 presses in one instance\n");
    std::printf("| %-28s | %9s | %9s | %9s |\n", "", "min", "median", "max");
    Row("Quorvel Change", change, "ms");
    std::printf("\nUSER and GDI counts come from GetGuiResources; Wine answers 0 for both.\n");
    return 0;
}
