// End-to-end test harness: real processes, real windows, real input and
// real files under Wine. Every e2e test builds on these helpers.
#pragma once

#include <windows.h>
#include <shellapi.h>  // tray tests use the notification-area records

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// ---- Paths and files ----------------------------------------------------
std::wstring TestExeDir();                           // folder of the running test exe (the build's tests folder)
std::wstring ProgramPath(const std::wstring& name);  // a built exe, e.g. L"Quorvane.exe", found from the build tree
std::wstring FreshDir(const std::wstring& name);     // new empty folder under <build>/tmp, unique per call
std::wstring BuildDir();                             // the build folder (holds CMakeCache.txt)
std::string ReadBytes(const std::wstring& path);     // whole file, "" when missing
bool WriteBytes(const std::wstring& path, const std::string& bytes);  // creates or replaces the file
bool FileExists(const std::wstring& path);
bool MakeDirs(const std::wstring& path);             // the folder and its missing parents; long paths too
std::vector<std::wstring> ListDir(const std::wstring& dir);  // names in a folder, without . and ..
std::string Utf8(const std::wstring& ws);
std::wstring Wide(const std::string& s);
// Lines of a log file: BOM dropped, split at CR LF (an unfinished last line kept).
std::vector<std::string> LogLines(const std::wstring& logPath);
// The same lines with the time-stamp prefix removed.
std::vector<std::string> LogMessages(const std::wstring& logPath);

// ---- The program under test ---------------------------------------------
struct Program {
    HANDLE hProcess = nullptr;
    DWORD pid = 0;
    std::wstring dir;  // its own folder: the exe copy, its log and backup
    std::wstring exe;  // full path of the copy
    std::wstring log;  // full path of its log
    ~Program();        // kills the process if a test left it running
};
// Copies exeName (default Quorvane.exe) into a fresh folder (or dir) and starts it with args;
// nullptr when the copy or the start fails.
std::unique_ptr<Program> StartProgram(const std::wstring& args = L"",
                                      const std::wstring& exeName = L"Quorvane.exe",
                                      const std::wstring& dir = L"");
// Waits until its hidden window exists and both hooks are installed.
bool WaitReady(const Program& p, DWORD timeoutMs = 10000);
// Exit code, or STILL_ACTIVE when it did not end in time.
DWORD WaitExit(const Program& p, DWORD timeoutMs = 10000);
void Kill(Program& p);
HWND MainWindow();                                  // the running instance's hidden window (class "QUORVANE")
bool WaitForLog(const Program& p, const std::string& needle, DWORD timeoutMs = 5000);
std::vector<std::string> Messages(const Program& p);  // LogMessages(p.log)
// Index of the first line matching the regular expression, from `from` on; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& pattern, int from = 0);
// Whether the shell holds the program's tray icon (uID 102 of hMain):
// modifying an icon that is not there fails.
bool TrayIconPresent(HWND hMain);

// ---- Input (SendInput: arrives flagged as injected) ---------------------
void KeyDown(WORD vk);
void KeyUp(WORD vk);
void Tap(WORD vk);
void Chord(WORD vk);                 // LCtrl down, LWin down, vk tap, LWin up, LCtrl up
void MouseMove(int x, int y);        // absolute screen position
void MouseButton(DWORD downFlag, DWORD upFlag);  // e.g. MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP
void Settle(DWORD ms = 150);         // pump this thread's messages for a while
// Polls pred, pumping messages between polls, until it holds or ms pass.
bool WaitUntil(const std::function<bool()>& pred, DWORD ms = 5000);

// ---- Target windows ------------------------------------------------------
struct TargetShape {
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int x = 100, y = 100, width = 800, height = 600;
    std::wstring title = L"Quorvane test target";
    std::wstring className;          // empty: a default class
    int showCmd = SW_SHOWNORMAL;     // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, ...
};
// A top-level window on its own thread with its own message loop, which
// records the messages it receives.
class TargetWindow {
public:
    explicit TargetWindow(const TargetShape& shape);
    ~TargetWindow();
    HWND hwnd() const;
    RECT Rect() const;                       // GetWindowRect
    int Count(UINT msg) const;               // how many times msg arrived
    std::vector<WPARAM> KeyDowns() const;    // wParam of every WM_KEYDOWN
    void Activate() const;                   // SetForegroundWindow and wait until it is foreground
    struct Impl;
private:
    std::unique_ptr<Impl> impl;
};

// ---- Boxes and dialogs ----------------------------------------------------
struct BoxInfo {
    HWND hwnd = nullptr;
    std::wstring caption;
    std::wstring text;                 // static text(s) joined by "\n"
    HWND owner = nullptr;              // GetWindow(GW_OWNER)
    DWORD style = 0, exStyle = 0;
    std::vector<std::wstring> buttons; // button texts in z-order
    std::vector<int> buttonIds;        // their control ids, in the same order
    bool isMessageBox = false;         // has the message box's text control (id 0xFFFF)
};
std::vector<BoxInfo> Boxes(DWORD pid);  // visible #32770 windows of that process
// caption empty: any box of pid.
bool WaitForBox(DWORD pid, const std::wstring& caption, BoxInfo* out, DWORD timeoutMs = 5000);
void PressButton(HWND box, int id);    // posts WM_COMMAND id (IDOK, IDYES, ...)
void CloseAllBoxes(DWORD pid);          // answers every box of pid, so no test hangs on one

}  // namespace qv
