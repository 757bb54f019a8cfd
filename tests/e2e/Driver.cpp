#include "tests/e2e/Driver.h"

#include <commctrl.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace e2e {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() > end) return false;
        Sleep(pollMs);
    }
}

std::string ErrorText(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string said = length ? std::string(text, length) : "no text for it";
    LocalFree(text);
    while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back())))
        said.pop_back();
    return "error " + std::to_string(error) + " (" + said + ")";
}

namespace {

// The last program the driver started, as it ended: what a later start that fails is told.
struct EndedProgram {
    DWORD pid = 0;
    std::string how;  // "ended by the driver with code 99", "ended with code 0", "still ran ..."
    ULONGLONG at = 0; // GetTickCount64() when the driver was done waiting for its end
};
EndedProgram g_lastEnded;

// Whether a process still runs; one this process may not open (a system process) is taken to.
bool ProcessRuns(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// The desktop a started program needs: its window, and the process that owns it (Wine's
// explorer), running; in Wine's desktop with a task bar, the task bar too.
bool DesktopReady() {
    DWORD owner = 0;
    const HWND desktop = GetDesktopWindow();
    if (!desktop || !GetWindowThreadProcessId(desktop, &owner) || !ProcessRuns(owner)) return false;
    return Desktop() != "shell" || TaskBar() != nullptr;
}

// What the driver knew when a start failed: the program it ended last and the desktop.
std::string StartContext() {
    char text[256];
    std::string said = "; the previous program ";
    if (!g_lastEnded.pid) {
        said += "(none started before)";
    } else {
        std::snprintf(text, sizeof text, "(pid %04lx) %s %llu ms before",
                      static_cast<unsigned long>(g_lastEnded.pid), g_lastEnded.how.c_str(),
                      GetTickCount64() - g_lastEnded.at);
        said += text;
    }
    DWORD owner = 0;
    const HWND desktop = GetDesktopWindow();
    GetWindowThreadProcessId(desktop, &owner);
    std::snprintf(text, sizeof text, "; the desktop window %p of process %04lx, which %s",
                  static_cast<void*>(desktop), static_cast<unsigned long>(owner),
                  ProcessRuns(owner) ? "runs" : "does not run");
    said += text;
    if (Desktop() == "shell") said += TaskBar() ? ", with its task bar" : ", without its task bar";
    return said;
}

} // namespace

PROCESS_INFORMATION StartProcess(const std::string& commandLine) {
    // Wine's messages about a process that ends while Wine starts it (before any of its own code
    // runs) are its "err" class; a test bed that silences Wine (WINEDEBUG=-all) would hide them.
    // They print only when something goes wrong, so the started process always has them on.
    char debug[256] = {};
    const DWORD debugLength = GetEnvironmentVariableA("WINEDEBUG", debug, sizeof debug);
    const bool quiet = debugLength > 0 && std::strcmp(debug, "-all") == 0;
    if (quiet) SetEnvironmentVariableA("WINEDEBUG", "-all,err+all");
    std::string line = commandLine;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &si, &pi);
    const DWORD error = GetLastError();
    if (quiet) SetEnvironmentVariableA("WINEDEBUG", debug);
    if (started) return pi;
    std::string said = "cannot start " + commandLine + ": " + ErrorText(error);
    // Wine answers so when the new process ended before Wine had it initialised: nothing of the
    // program had run yet, and Wine's messages on standard error (its "err:" lines) say why.
    if (error == ERROR_INTERNAL_ERROR)
        said +=
            " (the new process ended while Wine was starting it; Wine's err: lines above say why)";
    throw std::runtime_error(said + StartContext());
}

std::string BuiltExe(const char* name) {
    // A packaged copy of the program can stand in for the built one.
    char override[MAX_PATH];
    if (std::string(name) == "quorvel.exe" &&
        GetEnvironmentVariableA("QUORVEL_EXE", override, MAX_PATH) > 0)
        return override;
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path);
    dir.resize(dir.find_last_of('\\'));     // ...\build\tests
    dir.resize(dir.find_last_of('\\') + 1); // the build folder
    return dir + name;
}

std::string TextOf(HWND window) {
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

namespace {

std::string ClassOf(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

std::vector<HWND> TopLevelWindows(DWORD pid) {
    std::vector<HWND> found;
    struct Search {
        DWORD pid;
        std::vector<HWND>* found;
    } search{pid, &found};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && IsWindowVisible(hwnd)) s->found->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return found;
}

void Send(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(60);
}

INPUT Key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Why exe may not start although it did before: it was written after this test program started,
// so a build ran in its folder meanwhile; empty when it was not.
std::string RewrittenSinceStart(const std::string& exe) {
    FILETIME created, exited, kernel, user;
    WIN32_FILE_ATTRIBUTE_DATA file{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return "";
    if (!GetFileAttributesExA(exe.c_str(), GetFileExInfoStandard, &file))
        return "; the exe is not there now: a build in its folder may be replacing it";
    if (CompareFileTime(&file.ftLastWriteTime, &created) <= 0) return "";
    SYSTEMTIME at;
    FileTimeToSystemTime(&file.ftLastWriteTime, &at);
    char text[160];
    std::snprintf(text, sizeof text,
                  "; the exe was written at %02u:%02u:%02u UTC, after this test program started: a "
                  "build ran in its folder meanwhile",
                  at.wHour, at.wMinute, at.wSecond);
    return text;
}

} // namespace

Program::Program(const std::string& exe, const char* args) {
    const std::string command = "\"" + exe + "\"" + (*args ? std::string(" ") + args : "");
    // A start needs the desktop (a failure says what it was; see StartContext).
    WaitUntil(DesktopReady);
    try {
        m_pi = StartProcess(command);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(e.what() + RewrittenSinceStart(exe));
    }
    WaitUntil([&] { return !TopLevelWindows(m_pi.dwProcessId).empty() || !Running(); });
    FindMain();
}

bool Program::FindMain() {
    for (HWND hwnd : TopLevelWindows(m_pi.dwProcessId))
        if (ClassOf(hwnd) == "TMainForm") m_main = hwnd;
    return m_main != nullptr;
}

Program::~Program() {
    std::string how = "ended with code ";
    if (Running()) {
        TerminateProcess(m_pi.hProcess, 99);
        how = "ended by the driver with code ";
    }
    // The next start comes only once this process is gone.
    const int code = WaitForExit();
    g_lastEnded = {m_pi.dwProcessId,
                   code == -1
                       ? "still ran " + std::to_string(Patience / 1000) + " s after it was ended"
                       : how + std::to_string(code),
                   GetTickCount64()};
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
}

HWND Program::WaitForMain(int timeoutMs) {
    WaitUntil([&] { return FindMain(); }, timeoutMs);
    if (m_main) WaitUntil([&] { return IsChild(m_main, Focus()) != FALSE; });
    return m_main;
}

HWND Program::Box() const {
    for (HWND hwnd : TopLevelWindows(m_pi.dwProcessId))
        if (ClassOf(hwnd) == "#32770") return hwnd;
    return nullptr;
}

HWND Program::Menu() const {
    for (HWND hwnd : TopLevelWindows(m_pi.dwProcessId))
        if (ClassOf(hwnd) == "#32768") return hwnd;
    return nullptr;
}

HWND Program::WaitForBox(int timeoutMs) const {
    HWND box = nullptr;
    WaitUntil([&] { return (box = Box()) != nullptr; }, timeoutMs);
    // Input meant for the box goes where the focus is: wait until the box has it (one that
    // never takes it fails in what the test does next).
    if (box) WaitUntil([&] { return IsChild(box, Focus()) != FALSE; }, 10000);
    return box;
}

int Program::VisibleWindows() const {
    return static_cast<int>(TopLevelWindows(m_pi.dwProcessId).size());
}

HWND Program::Control(const char* text) const {
    struct Search {
        const char* text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        m_main,
        [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            if (TextOf(hwnd) == s->text || ClassOf(hwnd) == s->text) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Program::Slider() const {
    return Control(TRACKBAR_CLASSA);
}

int Program::SliderPosition() const {
    return static_cast<int>(SendMessageA(Slider(), TBM_GETPOS, 0, 0));
}

std::string Program::Label() const {
    // The label is the static control right of the slider.
    HWND found = nullptr;
    EnumChildWindows(
        m_main,
        [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
            if (ClassOf(hwnd) == "Static") *reinterpret_cast<HWND*>(lParam) = hwnd;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found ? TextOf(found) : "";
}

HWND FocusOf(DWORD threadId) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(threadId, &info);
    return info.hwndFocus;
}

HWND Program::Focus() const {
    return FocusOf(m_pi.dwThreadId);
}

bool Program::Checked(HWND option) const {
    return SendMessageA(option, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

int Program::WaitForExit(int timeoutMs) const {
    if (WaitForSingleObject(m_pi.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    return static_cast<int>(code);
}

std::string Program::State() const {
    const int code = WaitForExit(0);
    if (code != -1) return "ended with code " + std::to_string(code);
    return "runs with " + std::to_string(VisibleWindows()) + " visible windows";
}

namespace {

// A window as a failure message names it: its handle, class and text.
std::string Named(HWND window) {
    if (!window) return "none";
    char handle[32];
    std::snprintf(handle, sizeof handle, "%p", static_cast<void*>(window));
    return std::string(handle) + " " + ClassOf(window) + " \"" + TextOf(window) + "\"";
}

} // namespace

std::string Program::InputState() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(m_pi.dwThreadId, &info))
        return "no input state: " + ErrorText(GetLastError());
    std::string flags;
    if (info.flags & GUI_INMENUMODE) flags += " in menu mode";
    if (info.flags & GUI_POPUPMENUMODE) flags += " with a popup menu";
    if (info.flags & GUI_SYSTEMMENUMODE) flags += " on the system menu";
    if (info.flags & GUI_INMOVESIZE) flags += " moving or sizing";
    return "focus " + Named(info.hwndFocus) + ", active " + Named(info.hwndActive) + ", capture " +
           Named(info.hwndCapture) + ", menu owner " + Named(info.hwndMenuOwner) +
           (flags.empty() ? ", no menu" : "," + flags) + "; foreground " +
           Named(GetForegroundWindow());
}

void BringToFront(HWND window) {
    SetForegroundWindow(window);
    WaitUntil([&] { return GetForegroundWindow() == window; });
    // The window hands the focus back to its control on activation.
    WaitUntil([&] {
        return GetWindow(window, GW_CHILD) == nullptr ||
               IsChild(window, FocusOf(GetWindowThreadProcessId(window, nullptr)));
    });
}

void PressKey(WORD vk, bool alt, bool shift, bool ctrl) {
    std::vector<INPUT> inputs;
    if (alt) inputs.push_back(Key(VK_MENU, false));
    if (shift) inputs.push_back(Key(VK_SHIFT, false));
    if (ctrl) inputs.push_back(Key(VK_CONTROL, false));
    inputs.push_back(Key(vk, false));
    inputs.push_back(Key(vk, true));
    if (ctrl) inputs.push_back(Key(VK_CONTROL, true));
    if (shift) inputs.push_back(Key(VK_SHIFT, true));
    if (alt) inputs.push_back(Key(VK_MENU, true));
    Send(inputs);
}

void TypeChar(char c, bool alt) {
    const SHORT scan = VkKeyScanA(c);
    PressKey(LOBYTE(scan), alt, (HIBYTE(scan) & 1) != 0);
}

namespace {

// A mouse input at an absolute place on the screen: flags adds the buttons, if any.
INPUT MouseAt(POINT screen, DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags;
    return in;
}

// Moves the pointer on its own and waits until the system has it there (in Wine's desktop with a
// task bar the move makes a round trip through the X server).
void MoveTo(POINT screen) {
    Send({MouseAt(screen, 0)});
    WaitUntil([&] {
        POINT at{};
        return GetCursorPos(&at) && at.x == screen.x && at.y == screen.y;
    });
}

} // namespace

// Every press and release carries its place too. Even with the pointer there, a window that
// only now reads its older X events (the pointer entering it where the last test left it) can
// move Wine's pointer back; a button input with its own place lands where it was aimed.
void Click(POINT screen, bool doubleClick) {
    MoveTo(screen);
    const INPUT down = MouseAt(screen, MOUSEEVENTF_LEFTDOWN);
    const INPUT up = MouseAt(screen, MOUSEEVENTF_LEFTUP);
    if (doubleClick)
        Send({down, up, down, up});
    else
        Send({down, up});
}

void RightClick(POINT screen) {
    MoveTo(screen);
    // Apart: Wine's task-bar button opens its menu only for a release that comes on its own.
    Send({MouseAt(screen, MOUSEEVENTF_RIGHTDOWN)});
    Send({MouseAt(screen, MOUSEEVENTF_RIGHTUP)});
}

POINT CenterOf(HWND window) {
    RECT rc;
    GetWindowRect(window, &rc);
    return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

POINT FrameButton(HWND window, int hitTest) {
    RECT rc;
    GetWindowRect(window, &rc);
    for (int y = rc.top; y < rc.top + 40; ++y)
        for (int x = rc.right - 1; x > rc.left; --x)
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hitTest)
                return {x - 3, y + 3};
    throw std::runtime_error("no such frame button");
}

// Under Wine a Windows process is a Linux process: find the one whose command line names exe
// (only one runs at a time here) and read a field of its status, in KiB. 0 on Windows.
double LinuxStatusKiB(const std::string& exe, const char* field) {
    const std::string name = exe.substr(exe.find_last_of("\\/") + 1);
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE) return 0;
    double value = 0;
    do {
        if (!std::isdigit(static_cast<unsigned char>(entry.cFileName[0]))) continue;
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        char buffer[4096] = {};
        HANDLE file = CreateFileA((dir + "\\cmdline").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        ReadFile(file, buffer, sizeof buffer - 1, &got, nullptr);
        CloseHandle(file);
        // The first argument is the program; the driver's own arguments name the exe too.
        const std::string program(buffer);
        if (program.size() < name.size() ||
            _stricmp(program.c_str() + program.size() - name.size(), name.c_str()) != 0)
            continue;
        file = CreateFileA((dir + "\\status").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        char status[8192] = {};
        ReadFile(file, status, sizeof status - 1, &got, nullptr);
        CloseHandle(file);
        if (const char* at = std::strstr(status, field)) value = std::atof(at + std::strlen(field));
        break;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return value;
}

int CountWindows(DWORD pid) {
    struct Count {
        DWORD pid;
        int n;
    } count{pid, 0};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
            auto* c = reinterpret_cast<Count*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner != c->pid) return TRUE;
            ++c->n;
            EnumChildWindows(
                hwnd,
                [](HWND, LPARAM l)
                    CALLBACK -> BOOL { return ++reinterpret_cast<Count*>(l)->n, TRUE; },
                lParam);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count.n;
}

std::string Desktop() {
    char name[32] = {};
    GetEnvironmentVariableA("QUORVEL_DESKTOP", name, sizeof name);
    return name;
}

HWND TaskBar() {
    return FindWindowA("Shell_TrayWnd", nullptr);
}

std::vector<TaskBarButton> TaskBarButtons(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<TaskBarButton> found;
    } search{pid, {}};
    if (HWND bar = TaskBar())
        EnumChildWindows(
            bar,
            [](HWND hwnd, LPARAM lParam) CALLBACK -> BOOL {
                auto* s = reinterpret_cast<Search*>(lParam);
                const auto window = reinterpret_cast<HWND>(GetWindowLongPtrA(hwnd, GWLP_ID));
                DWORD owner = 0;
                if (IsWindowVisible(hwnd) && IsWindow(window) &&
                    GetWindowThreadProcessId(window, &owner) && owner == s->pid)
                    s->found.push_back({hwnd, window});
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool HostAction(const char* action, HWND window) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("QUORVEL_HOST_ACTIONS", dir, sizeof dir)) return false;
    const std::string base = std::string("Z:") + dir + "\\";
    const std::string done = base + "done";
    DeleteFileA(done.c_str());
    // Wine keeps the X window of a top-level window in this property.
    const auto xid = reinterpret_cast<ULONG_PTR>(GetPropA(window, "__wine_x11_whole_window"));
    const std::string request = std::string(action) + " " + std::to_string(xid) + "\n";
    HANDLE file = CreateFileA((base + "request.new").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, request.data(), static_cast<DWORD>(request.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExA((base + "request.new").c_str(), (base + "request").c_str(),
                MOVEFILE_REPLACE_EXISTING);
    const bool answered = WaitUntil(
        [&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000);
    DeleteFileA(done.c_str());
    return answered;
}

OtherWindow::OtherWindow() : m_pi(StartProcess("notepad.exe")) {
    WaitUntil(
        [&] {
            const std::vector<HWND> windows = TopLevelWindows(m_pi.dwProcessId);
            m_hwnd = windows.empty() ? nullptr : windows.front();
            return m_hwnd != nullptr;
        },
        15000);
    if (!m_hwnd) {
        const std::string state =
            WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0 ? "it ended" : "it still runs";
        TerminateProcess(m_pi.hProcess, 0);
        WaitForSingleObject(m_pi.hProcess, 5000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
        throw std::runtime_error("notepad.exe shows no window in 15 s (" + state + ")");
    }
    // In the top-left corner, clear of the program's window.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    WaitUntil([&] {
        RECT rc;
        return GetWindowRect(m_hwnd, &rc) && rc.right == 300;
    });
}

OtherWindow::~OtherWindow() {
    TerminateProcess(m_pi.hProcess, 0);
    // Gone before the next start, as a program is.
    const bool ended = WaitForSingleObject(m_pi.hProcess, Patience) == WAIT_OBJECT_0;
    g_lastEnded = {m_pi.dwProcessId,
                   ended ? "(notepad.exe) ended by the driver"
                         : "(notepad.exe) still ran " + std::to_string(Patience / 1000) +
                               " s after it was ended",
                   GetTickCount64()};
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
}

} // namespace e2e
