#pragma once
// Drives the real quorvel.exe as its own process, as a user would: input through the system's
// input queue, observation of its windows, the registry and its exit code from outside.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

// How long a wait for the program or the system to do something gives it by default: far beyond
// what anything takes on an idle machine, and long enough for a loaded or emulated one (a wait
// returns as soon as its condition holds, so only a failure takes this long).
constexpr int Patience = 30000;

// Waits until done() holds, for at most timeoutMs, looking every pollMs; returns whether it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = Patience, int pollMs = 20);

// The window that has the keyboard focus in a thread.
HWND FocusOf(DWORD threadId);

// Why a system call failed: the error code and the system's text for it, as
// "error 2 (The system cannot find the file specified.)".
std::string ErrorText(DWORD error);

// Starts a process (nothing inherited, no window state asked for); on failure throws, naming the
// command, GetLastError() and its text.
PROCESS_INFORMATION StartProcess(const std::string& commandLine);

// The path of an exe built beside the test programs' folder; for quorvel.exe, the environment
// variable QUORVEL_EXE may name another copy.
std::string BuiltExe(const char* name);

class Program {
public:
    // Starts exe and waits until it shows its main window or a box.
    explicit Program(const std::string& exe = BuiltExe("quorvel.exe"), const char* args = "");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    HWND Main() const { return m_main; }
    DWORD Pid() const { return m_pi.dwProcessId; }
    HANDLE Process() const { return m_pi.hProcess; }
    // Waits for the main window to be visible and remembers it.
    HWND WaitForMain(int timeoutMs = Patience);
    // The program's visible dialog box (a message box or dialog), or null.
    HWND Box() const;
    HWND WaitForBox(int timeoutMs = Patience) const;
    // The program's dropped-down menu (a popup or its system menu), or null.
    HWND Menu() const;
    // The program's visible top-level windows.
    int VisibleWindows() const;

    // The control of the main window whose caption or class matches.
    HWND Control(const char* text) const;
    HWND Slider() const;
    int SliderPosition() const;
    std::string Label() const;
    HWND Focus() const;
    bool Checked(HWND option) const;

    // Waits for the process to end; returns its exit code, or -1 while it still runs.
    int WaitForExit(int timeoutMs = Patience) const;
    bool Running() const { return WaitForExit(0) == -1; }
    // For failure messages: how many windows it shows while it runs, or its exit code.
    std::string State() const;
    // For failure messages about input: where the program's thread has the focus, its active
    // window and capture, whether it tracks a menu, and which window is in the foreground.
    std::string InputState() const;

private:
    // Takes the program's visible main window, if it shows one.
    bool FindMain();

    PROCESS_INFORMATION m_pi{};
    HWND m_main = nullptr;
};

// Real input, through the system's queue, to whatever window is in the foreground.
void BringToFront(HWND window);
void PressKey(WORD vk, bool alt = false, bool shift = false, bool ctrl = false);
void TypeChar(char c, bool alt = false);
void Click(POINT screen, bool doubleClick = false);
void RightClick(POINT screen);
POINT CenterOf(HWND window);
// The screen point of a frame button (HTCLOSE, HTMINBUTTON) of a top-level window.
POINT FrameButton(HWND window, int hitTest);

std::string TextOf(HWND window);

// Under Wine a Windows process is a Linux process: a field of the status of the one whose
// program is exe, in KiB ("RssAnon:" is its resident private memory); 0 where there is none.
double LinuxStatusKiB(const std::string& exe, const char* field);

// The windows of a process, top-level and child.
int CountWindows(DWORD pid);

// The desktop the tests run in, as the test bed names it (QUORVEL_DESKTOP): "shell" is Wine's
// desktop with a task bar, "manager" a real window manager's; empty for the bare X display.
std::string Desktop();

// Wine's task bar (in the "shell" desktop), or null.
HWND TaskBar();
// Its visible buttons for the windows of a process, each with the window it stands for (Wine
// gives a button its window's handle as its id, and paints that window's title on it).
struct TaskBarButton {
    HWND button;
    HWND window;
};
std::vector<TaskBarButton> TaskBarButtons(DWORD pid);

// Under a real window manager the frame and the keys it takes belong to the X server, not to
// Wine: the test bed (QUORVEL_HOST_ACTIONS) runs these actions on a window for the tests, as X
// input: "close-box" clicks the manager's close button, "minimize" and "activate" ask the
// manager to minimise and to bring back the window, "alt+F4" presses those keys. Returns once
// done, or false when no test bed answers.
bool HostAction(const char* action, HWND window);

// Another program's window for the user to switch to: Wine's Notepad in the screen's top-left
// corner, ended with the object.
class OtherWindow {
public:
    OtherWindow();
    ~OtherWindow();
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;
    HWND Handle() const { return m_hwnd; }

private:
    PROCESS_INFORMATION m_pi{};
    HWND m_hwnd = nullptr;
};

} // namespace e2e
