// The one kit of every test of the real program: real processes, real
// windows, real input and real files under Wine. Suites include this
// header (session.h adds the Session most tests hold, tray.h and
// screenshot.h the tray and pictures); each section below is defined in
// the file named in its heading, the log reader and the program's ids and
// version have headers of their own, included here.
#pragma once

#include <windows.h>
#include <shellapi.h>  // tray tests use the notification-area records

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/helpers/app_facts.h"
#include "tests/helpers/log.h"

namespace qv {

// ---- Paths and files (files.cpp) ----------------------------------------
std::wstring TestExeDir();                           // folder of the running test exe (the build's tests folder)
std::wstring ProgramPath(const std::wstring& name);  // a built exe, e.g. L"Quorvane.exe", found from the build tree
std::wstring FreshDir(const std::wstring& name);     // new empty folder under <build>/tmp, unique per call
std::wstring BuildDir();                             // the build folder (holds CMakeCache.txt)
std::string ReadBytes(const std::wstring& path);     // whole file, "" when missing
bool WriteBytes(const std::wstring& path, const std::string& bytes);  // creates or replaces the file
bool FileExists(const std::wstring& path);
bool MakeDirs(const std::wstring& path);             // the folder and its missing parents; long paths too
std::wstring ParentDir(const std::wstring& path);    // "" when the path has no separator
// The path with "\\?\" in front where it is too long for the file APIs without it.
std::wstring ExtendedPath(const std::wstring& path);
std::vector<std::wstring> ListDir(const std::wstring& dir);  // names in a folder, without . and ..
std::string Utf8(const std::wstring& ws);
std::wstring Wide(const std::string& s);
// A Unix path as a Windows one: Wine maps Z: to the Unix root, so the
// text alone is enough ("/a/b" becomes "Z:\a\b").
std::wstring WinPath(const std::string& unixPath);
// A Windows path as the Unix side sees it, asked of Wine ("" when Wine cannot map it).
std::string UnixPath(const std::wstring& winPath);

// ---- Waiting (wait.cpp) ---------------------------------------------------
// The one poll of the kit: checks pred, pumping this thread's messages
// between checks, until it holds (true) or ms have passed (false, after a
// last check). Every wait for a condition goes through it.
bool WaitUntil(const std::function<bool()>& pred, DWORD ms = 5000);
void Settle(DWORD ms = 150);  // pumps this thread's messages for a while

// ---- The program under test (program.cpp) --------------------------------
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
// Waits until its start-up is done: its hidden window exists, both hooks
// are installed and the tray icon has been handled (the last step, shown
// or not); says what it saw when that does not happen.
::testing::AssertionResult WaitReady(const Program& p, DWORD timeoutMs = 10000);
// Exit code, or STILL_ACTIVE when it did not end in time.
DWORD WaitExit(const Program& p, DWORD timeoutMs = 10000);
// Posts WM_CLOSE to the main window, as the shell does, and waits for the end: WaitExit's code.
DWORD CloseProgram(const Program& p, DWORD timeoutMs = 10000);
void Kill(Program& p);
HWND MainWindow();                                  // the running instance's hidden window (class "QUORVANE")
// Whether the shell holds the program's tray icon (uID 102 of hMain):
// modifying an icon that is not there fails.
bool TrayIconPresent(HWND hMain);
// The DLLs loaded in a process: file names and full paths, in lower case
// (empty when the list cannot be read).
struct ModuleInfo {
    std::wstring name;
    std::wstring path;
};
std::vector<ModuleInfo> Modules(DWORD pid);
// Whether the DLL named (lower case, e.g. L"wininet.dll") is loaded in
// pid; fails the test when the list cannot be read at all.
bool ModuleLoaded(DWORD pid, const std::wstring& name);
// What a failing check prints about the program: its last log lines and
// the boxes it has open.
std::string ProgramState(const Program& p, size_t lastLines = 12);

// ---- The program's log, raw (log_reader.cpp; log.h parses and checks it) --
// Lines of a text, each ended by LF (a CR before it dropped); an
// unfinished last line is kept.
std::vector<std::string> SplitLines(const std::string& text);
// Lines of a log file: BOM dropped, split as above.
std::vector<std::string> LogLines(const std::wstring& logPath);
std::vector<std::string> Messages(const Program& p);  // each line's body (ReadLog(p).Bodies())

// ---- Input (input.cpp; SendInput: arrives flagged as injected) -----------
// Every key press and every click of the kit is made in input.cpp.
void KeyDown(WORD vk);
void KeyUp(WORD vk);
void Tap(WORD vk);
// The program's chord: LCtrl down, LWin down, a tap of key, LWin up, LCtrl up.
void WithChord(WORD key);
// The mouse chord where a chord's key goes: the middle button.
constexpr WORD kMouseChord = VK_MBUTTON;
// A chord on a window: the key chord ('C', 'V', 'I', ...), or with
// kMouseChord the mouse chord in the middle of `over`; for a table of
// cases that tries each chord on the same window.
void Chord(WORD key, const RECT& over);
// "LCTRL + LWIN + C", "LCTRL + LWIN + MMB": a chord as the log names it.
std::string ChordName(WORD key);
// LCtrl and LWin held down while it lives, for a test that presses keys
// in between (repeats, a key held); released in reverse order at its end.
class HeldChord {
public:
    HeldChord();
    ~HeldChord();
    HeldChord(const HeldChord&) = delete;
    HeldChord& operator=(const HeldChord&) = delete;
};
// The mouse chord: the cursor to (x, y), then a middle click with LCtrl and LWin held.
void MouseChordAt(int x, int y);
void ReleaseAllInput();              // every key and mouse button still down goes up
void MouseMove(int x, int y);        // absolute screen position
// The cursor to (x, y), returning once the desktop reports it there: on a
// busy machine a click sent right after the move may otherwise land where
// the cursor was.
void PointAt(int x, int y);
// A click in the middle of hwnd, sent once hwnd's top-level window is what
// lies under the cursor there (a window drawn over it meanwhile would take
// the click); false when it is not within a few seconds, and the click is
// then not sent.
bool ClickWindow(HWND hwnd, DWORD downFlag = MOUSEEVENTF_LEFTDOWN, DWORD upFlag = MOUSEEVENTF_LEFTUP);
void MouseButton(DWORD downFlag, DWORD upFlag);  // e.g. MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP
// Clicks at a screen point once the cursor is there, whatever lies under
// it (the taskbar's tray, an open menu's item, a link).
void RightClickAt(POINT pt);
void LeftClickAt(POINT pt);
void DoubleClickAt(POINT pt);
POINT Centre(const RECT& rc);        // the middle of a rectangle, where a click goes

// ---- Target windows (target_window.cpp) ------------------------------------
struct TargetShape {
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int x = 100, y = 100, width = 800, height = 600;
    std::wstring title = L"Quorvane test target";
    std::wstring className;          // empty: a default class
    int showCmd = SW_SHOWNORMAL;     // SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, ...

    // The shape in one expression: TargetShape().At(300, 50).Sized(640, 480).
    TargetShape& At(int left, int top) { x = left; y = top; return *this; }
    TargetShape& Sized(int w, int h) { width = w; height = h; return *this; }
    TargetShape& Titled(const std::wstring& t) { title = t; return *this; }
    TargetShape& Styled(DWORD s, DWORD ex = 0) { style = s; exStyle = ex; return *this; }
    TargetShape& Shown(int cmd) { showCmd = cmd; return *this; }
    TargetShape& OfClass(const std::wstring& c) { className = c; return *this; }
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
    int KeyDownsOf(WPARAM vk) const;         // how many WM_KEYDOWN of vk arrived
    void Activate() const;                   // SetForegroundWindow and wait until it is foreground
    // A busy or hung program: the window's thread sleeps for ms, so nothing
    // sent to it is answered meanwhile; returns once it has gone to sleep.
    bool Hang(DWORD ms);
    // The same, inside the next WM_ENTERSIZEMOVE: after the window has
    // answered whatever came before.
    void HangOnEnterSizeMove(DWORD ms);
    // A window that closes between the check and the move: it destroys
    // itself as it receives the next WM_ENTERSIZEMOVE.
    void DestroyOnEnterSizeMove();
    bool WaitAwake(DWORD ms) const;          // true once it answers again, its backlog read
    struct Impl;
private:
    std::unique_ptr<Impl> impl;
};
// Where a window of width x height belongs in the middle of area: the
// tests' own arithmetic, kept apart from the program's on purpose, so a
// fault there cannot hide in both.
POINT CentreIn(const RECT& area, int width, int height);
// The monitor a window is on (the nearest one), with its work area.
MONITORINFO MonitorOf(HWND hwnd);
MONITORINFO PrimaryMonitor();
// Waits until the window's top-left corner stands at `to`; when it does
// not, says where the window is and where it was expected, with the
// program's last log lines and open boxes.
::testing::AssertionResult WaitMovedTo(const TargetWindow& t, POINT to, const Program& p, DWORD ms = 3000);
std::string Describe(const RECT& rc);  // "left,top,right,bottom (width x height)"
// A window handle as the log writes it ("%p": sixteen upper-case hexadecimal digits).
std::string HandleText(HWND hwnd);
// The lines of a window the check approves, from the check's entry to
// its exit; the title as the log gives a plain one.
std::vector<LineMatch> ApprovedLines(HWND hwnd, const std::wstring& title);
// The lines of a move from `from` to `to` that the system carried out.
std::vector<LineMatch> MoveLines(POINT from, POINT to);
// The lists one after the other, for a run of several steps:
// Sequence({{pressedLine}, ApprovedLines(...), MoveLines(...)}).
std::vector<LineMatch> Sequence(std::initializer_list<std::vector<LineMatch>> steps);

// ---- Boxes, dialogs and other processes' windows (boxes.cpp) -------------
// Text of any window through WM_GETTEXT, also of another process's edit
// control (whose window text is not its contents); a window that does not
// answer within a second or two gives "" and sets *answered false.
std::wstring WindowText(HWND hwnd, bool* answered = nullptr);
std::wstring WindowClass(HWND hwnd);
RECT WindowRect(HWND hwnd);            // GetWindowRect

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
std::string DescribeBoxes(DWORD pid);  // caption, text and buttons of every open box, for failure messages

// How a watcher answers a box: the button id to press, or 0 to leave it open.
using BoxAnswer = std::function<int(const BoxInfo&)>;
int AnswerOk(const BoxInfo&);          // IDOK
int LeaveOpen(const BoxInfo&);         // 0
// Cancel, No or OK, the first the box has; IDCANCEL when it has none of
// them (Escape's command, which every dialog takes): never a button that acts.
int AnswerToClose(const BoxInfo&);

// Reads every box of a process as it appears, on a thread of its own, and
// answers each one once, so no test waits on a box. A box is read once it
// shows its text (a box is visible a moment before its texts are set; one
// without any is read when seen a second time), and every box read is
// kept, in order of appearance.
class BoxWatcher {
public:
    explicit BoxWatcher(DWORD pid, BoxAnswer answer = AnswerOk);
    ~BoxWatcher();                     // stops watching; open boxes stay as they are
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    std::vector<BoxInfo> Seen() const;
    bool WaitFor(size_t count, DWORD timeoutMs) const;  // at least count boxes read
private:
    void Run();
    const DWORD pid;
    BoxAnswer answer;
    mutable std::mutex mu;
    std::vector<BoxInfo> seen;
    std::atomic<bool> stop{false};
    std::thread thread;
};
// Answers every box of pid (AnswerToClose) until none is left, or two seconds have passed.
void CloseAllBoxes(DWORD pid);

// ---- Tables of cases ---------------------------------------------------------
// A table case names itself by its `what` (in listings, and so in ctest,
// instead of its bytes): a test file takes the printer with
// `using qv::table::operator<<;` beside its cases, and gives
// `qv::table::ByWhat()` to INSTANTIATE_TEST_SUITE_P where the names must
// be test names of their own (a `what` such as "WorkArea").
namespace table {
template <class Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(os << c.what)
{
    return os << c.what;
}
struct ByWhat {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.what);
    }
};
}  // namespace table

}  // namespace qv
