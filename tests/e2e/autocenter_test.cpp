// "/autocenter" and the tray item "Center new windows": each new window of
// another program is centred once, at its first showing, on its monitor;
// the kinds that are no main window are left where they open, as are the
// windows that were there before, and a window that moves itself after
// showing keeps its own place.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/helpers/place.h"

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;
using qv::Matching;

const char kCentering[] = "Centering the new window";

// Where a window that nothing moves stays: its own place, for a while
// longer than a centring takes.
::testing::AssertionResult StaysAt(HWND hwnd, const RECT& at, const qv::Session& session)
{
    qv::Settle(600);
    const RECT now = qv::WindowRect(hwnd);
    if (now.left == at.left && now.top == at.top && now.right == at.right && now.bottom == at.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window moved from " << qv::Describe(at) << " to "
                                         << qv::Describe(now) << "\n" << session.State();
}

POINT CentreOnItsMonitor(HWND hwnd, int width, int height)
{
    return qv::CentreIn(qv::MonitorOf(hwnd).rcWork, width, height);
}

qv::SessionOptions AutoCenter()
{
    qv::SessionOptions options;
    options.args = L"/noupdate /autocenter";
    return options;
}

// The tray item "Center new windows", chosen once: the option then reads `on`.
::testing::AssertionResult ChooseItem(const qv::Session& session, bool on)
{
    PostMessageW(session.MainWindow(), WM_COMMAND, IDM_AUTOCENTER, 0);
    return session.WaitForLine(
        Line("WndProc", std::string("Changed 'Center new windows' option to ") + (on ? "True" : "False")));
}

TEST(AutoCenter, ANewWindowIsCentredOnceOnItsMonitorAndCanBePutBack)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(target, CentreOnItsMonitor(target.hwnd(), 800, 600), session.program()));
    ASSERT_TRUE(session.WaitForLine(Line("Exit from the MoveWindowToMonitorCenter() function")));
    EXPECT_TRUE(qv::InOrder(session.ReadLog(),
                            {Matching("CenterNewWindow", std::string(kCentering) + R"( 0x[0-9A-F]{16}\. Title: 'Quorvane test target')"),
                             Line("MoveWindowToMonitorCenter", "Moving the window from 100, 100")}));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));

    // Put back with the chord, where it opened.
    target.Activate();
    qv::WithChord('Z');
    ASSERT_TRUE(qv::WaitMovedTo(target, POINT{100, 100}, session.program()));
    EXPECT_TRUE(session.WaitForLine(Holding("Moving the window back from")));
}

TEST(AutoCenter, TheChordsStillWorkBesideIt)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    const POINT centre = CentreOnItsMonitor(target.hwnd(), 800, 600);
    ASSERT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
    SetWindowPos(target.hwnd(), nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Moved by the user: it is not new any more, nothing takes it back.
    EXPECT_TRUE(StaysAt(target.hwnd(), qv::WindowRect(target.hwnd()), session));
    target.Activate();
    qv::WithChord('C');
    EXPECT_TRUE(qv::WaitMovedTo(target, centre, session.program()));
}

// A browser puts its window where it was last, a moment after showing it:
// the program centres once and then leaves it to the browser.
TEST(AutoCenter, AWindowThatMovesItselfAfterShowingKeepsItsOwnPlace)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow target(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(target, CentreOnItsMonitor(target.hwnd(), 800, 600), session.program()));
    SetWindowPos(target.hwnd(), nullptr, 250, 60, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(StaysAt(target.hwnd(), RECT{250, 60, 950, 560}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
}

struct LeftAloneCase {
    const char* what;
    qv::TargetShape shape;
};

qv::TargetShape Shape(DWORD style, DWORD exStyle, int width = 800, int height = 600, int showCmd = SW_SHOWNORMAL,
                      const wchar_t* className = L"")
{
    qv::TargetShape s;
    s.style = style;
    s.exStyle = exStyle;
    s.width = width;
    s.height = height;
    s.showCmd = showCmd;
    s.className = className;
    return s;
}

class AutoCenterLeavesAlone : public ::testing::TestWithParam<LeftAloneCase> {};

TEST_P(AutoCenterLeavesAlone, WindowsThatAreNoMainWindow)
{
    const LeftAloneCase& c = GetParam();
    qv::Session session(AutoCenter());
    qv::TargetWindow target(c.shape);
    ASSERT_NE(target.hwnd(), nullptr);
    EXPECT_TRUE(StaysAt(target.hwnd(), qv::WindowRect(target.hwnd()), session)) << c.what;
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kCentering))) << c.what;
}

const LeftAloneCase kLeftAlone[] = {
    {"a tool window", Shape(WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW)},
    {"a window that takes no activation", Shape(WS_OVERLAPPEDWINDOW, WS_EX_NOACTIVATE)},
    {"a window without a caption", Shape(WS_POPUP | WS_THICKFRAME, 0)},
    {"a dialog", Shape(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 400, 300, SW_SHOWNORMAL, L"#32770")},
    {"a window smaller than 100 x 50", Shape(WS_POPUP | WS_CAPTION, 0, 90, 45)},
    {"a minimized window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_SHOWMINIMIZED)},
    {"a maximized window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_SHOWMAXIMIZED)},
    {"a hidden window", Shape(WS_OVERLAPPEDWINDOW, 0, 800, 600, SW_HIDE)},
};
INSTANTIATE_TEST_SUITE_P(Table, AutoCenterLeavesAlone, ::testing::ValuesIn(kLeftAlone));

// An owned window (a program's second window, a palette) is its owner's business.
TEST(AutoCenter, AnOwnedWindowIsLeftAlone)
{
    qv::Session session(AutoCenter());
    qv::TargetWindow owner(qv::TargetShape{});
    ASSERT_TRUE(qv::WaitMovedTo(owner, CentreOnItsMonitor(owner.hwnd(), 800, 600), session.program()));
    const HWND owned = CreateWindowExW(0, L"STATIC", L"Quorvane owned window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50,
                                       70, 500, 300, owner.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(StaysAt(owned, RECT{50, 70, 550, 370}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
    DestroyWindow(owned);
}

// Windows there before the program started, or before the item was
// turned on, are never new, also when they show again.
TEST(AutoCenter, WindowsThatWereThereBeforeAreNeverTaken)
{
    qv::TargetWindow before(qv::TargetShape{});
    qv::Session session(AutoCenter());
    ShowWindow(before.hwnd(), SW_HIDE);
    qv::Settle(100);
    ShowWindow(before.hwnd(), SW_SHOW);
    EXPECT_TRUE(StaysAt(before.hwnd(), RECT{100, 100, 900, 700}, session));

    // Turned off and on again: the window opened while it was off is old too.
    ASSERT_TRUE(ChooseItem(session, false));
    qv::TargetShape shape;
    shape.title = L"Quorvane opened while it was off";
    qv::TargetWindow whileOff(shape);
    EXPECT_TRUE(StaysAt(whileOff.hwnd(), RECT{100, 100, 900, 700}, session));
    ASSERT_TRUE(ChooseItem(session, true));
    ShowWindow(whileOff.hwnd(), SW_HIDE);
    qv::Settle(100);
    ShowWindow(whileOff.hwnd(), SW_SHOW);
    EXPECT_TRUE(StaysAt(whileOff.hwnd(), RECT{100, 100, 900, 700}, session));
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kCentering)));
    EXPECT_TRUE(qv::InOrder(session.ReadLog(), {Line("WndProc", "Pressed the 'Center new windows' menuitem"),
                                                Line("WndProc", "Changed 'Center new windows' option to False"),
                                                Line("WndProc", "Pressed the 'Center new windows' menuitem"),
                                                Line("WndProc", "Changed 'Center new windows' option to True")}));
}

// Without the switch nothing of it runs; the item turns it on for the run.
TEST(AutoCenter, OffWithoutTheSwitchAndTheItemTurnsItOn)
{
    qv::Session session;
    qv::TargetWindow first(qv::TargetShape{});
    EXPECT_TRUE(StaysAt(first.hwnd(), RECT{100, 100, 900, 700}, session));
    ASSERT_TRUE(ChooseItem(session, true));
    qv::TargetShape shape;
    shape.title = L"Quorvane opened once it was on";
    qv::TargetWindow second(shape);
    EXPECT_TRUE(qv::WaitMovedTo(second, CentreOnItsMonitor(second.hwnd(), 800, 600), session.program()));
}

// ---- Programs that place their new windows themselves ------------------------

// How a program places its own new window, which opens at 100,100 (800 x 600).
enum class Placing {
    None,            // never: the control, centred
    BeforeShowing,   // reads its settings, places it, then shows it
    RightAfter,      // shows it and places it at once, before its message loop
    OnTimer,         // shows it; its message loop places it after `ms`
    BusyThenPlaces,  // shows it, is busy for `ms`, places it, then reads its messages
};

struct SelfPlacingCase {
    const char* what;
    Placing placing;
    DWORD ms;
    RECT place;  // where the program puts it (left, top, right, bottom)
};

const RECT kOpening = {100, 100, 900, 700};

// A new window of a program that places it itself, on a thread of its own
// as a program's main thread would be.
class SelfPlacingWindow {
public:
    explicit SelfPlacingWindow(const SelfPlacingCase& c) : c(c)
    {
        hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        hThread = CreateThread(nullptr, 0, Thread, this, 0, &tid);
        WaitForSingleObject(hReady, 10000);
    }
    ~SelfPlacingWindow()
    {
        if (hwnd)
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(hThread, 5000) != WAIT_OBJECT_0)
            PostThreadMessageW(tid, WM_QUIT, 0, 0);
        WaitForSingleObject(hThread, 2000);
        CloseHandle(hThread);
        CloseHandle(hReady);
    }
    HWND Hwnd() const { return hwnd; }

private:
    void Place() const
    {
        SetWindowPos(hwnd, nullptr, c.place.left, c.place.top, c.place.right - c.place.left,
                     c.place.bottom - c.place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<SelfPlacingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (msg == WM_TIMER && self) {
            KillTimer(hwnd, wp);
            self->Place();
            return 0;
        }
        if (msg == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    static DWORD WINAPI Thread(LPVOID param)
    {
        auto* self = static_cast<SelfPlacingWindow*>(param);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"QvSelfPlacing";
        RegisterClassW(&wc);
        const HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Quorvane self-placing window",
                                          WS_OVERLAPPEDWINDOW, kOpening.left, kOpening.top,
                                          kOpening.right - kOpening.left, kOpening.bottom - kOpening.top, nullptr,
                                          nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd = hwnd;
        SetEvent(self->hReady);
        if (!hwnd)
            return 1;
        const SelfPlacingCase& c = self->c;
        if (c.placing == Placing::BeforeShowing) {
            Sleep(c.ms);
            self->Place();
        }
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
        if (c.placing == Placing::RightAfter)
            self->Place();
        if (c.placing == Placing::BusyThenPlaces) {
            Sleep(c.ms);
            self->Place();
        }
        if (c.placing == Placing::OnTimer)
            SetTimer(hwnd, 1, c.ms, nullptr);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return 0;
    }
    const SelfPlacingCase c;
    HANDLE hReady = nullptr;
    HANDLE hThread = nullptr;
    DWORD tid = 0;
    HWND hwnd = nullptr;
};

// Which way the program learns of the showing here: under Wine 8 only the
// creation is reported and the program looks for the showing itself;
// Windows and Wine 10 report the showing and the window's location
// changes. The cases are the same on both; a failure says which path ran.
std::string ShowingPath()
{
    using WineVersion = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    void* const proc = ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    const auto version = reinterpret_cast<WineVersion>(proc);
    if (!version)
        return "Windows: the showing and location changes are reported";
    const std::string v = version();
    if (std::atoi(v.c_str()) >= 10)
        return "Wine " + v + ": the showing and location changes are reported";
    return "Wine " + v + ": only the creation is reported, the showing is looked for";
}

class SelfPlacing : public ::testing::TestWithParam<SelfPlacingCase> {
public:
    static void SetUpTestSuite() { std::printf("%s\n", ShowingPath().c_str()); }
};

// The program's place wins over the centring, and the window is moved at
// most once: a window placed before it shows, or while its program is
// still opening it (before its message loop runs), is never touched; one
// placed from its message loop a moment later stands where its program
// put it, whether that came before the centring or after it.
TEST_P(SelfPlacing, ANewWindowKeepsThePlaceItsProgramGivesIt)
{
    const SelfPlacingCase& c = GetParam();
    qv::Session session(AutoCenter());
    SelfPlacingWindow window(c);
    ASSERT_NE(window.Hwnd(), nullptr);
    if (c.placing == Placing::None) {
        const POINT centre = qv::FrameShifted(window.Hwnd(), CentreOnItsMonitor(window.Hwnd(), 800, 600));
        EXPECT_TRUE(qv::WaitUntil([&] { return qv::WindowRect(window.Hwnd()).left == centre.x &&
                                               qv::WindowRect(window.Hwnd()).top == centre.y; }, 3000))
            << "the window stands at " << qv::Describe(qv::WindowRect(window.Hwnd())) << "; " << ShowingPath()
            << "\n" << session.State();
        EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
        return;
    }
    Sleep(c.ms);
    EXPECT_TRUE(StaysAt(window.Hwnd(), c.place, session)) << c.what << "; " << ShowingPath();
    const qv::Log log = session.ReadLog();
    if (c.placing == Placing::OnTimer)
        EXPECT_LE(qv::CountLines(log, Holding(kCentering)), 1) << qv::LastLines(log);
    else
        EXPECT_TRUE(qv::LacksLine(log, Holding(kCentering))) << c.what << "; " << ShowingPath();
}

const SelfPlacingCase kSelfPlacing[] = {
    {"a plain window, which its program never places", Placing::None, 0, kOpening},
    {"placed before it first shows", Placing::BeforeShowing, 50, {300, 300, 1100, 900}},
    {"sized before it first shows", Placing::BeforeShowing, 50, {100, 100, 800, 600}},
    {"placed as it shows, before its message loop", Placing::RightAfter, 0, {300, 300, 1100, 900}},
    {"placed 20 ms after showing", Placing::OnTimer, 20, {300, 300, 1100, 900}},
    {"sized 20 ms after showing", Placing::OnTimer, 20, {100, 100, 800, 600}},
    {"placed 60 ms after showing", Placing::OnTimer, 60, {300, 300, 1100, 900}},
    {"placed 200 ms after showing", Placing::OnTimer, 200, {300, 300, 1100, 900}},
    {"busy 200 ms after showing, then placed before its message loop", Placing::BusyThenPlaces, 200,
     {300, 200, 1100, 800}},
};
INSTANTIATE_TEST_SUITE_P(Table, SelfPlacing, ::testing::ValuesIn(kSelfPlacing));

// ---- Windows larger than their work area -----------------------------------------

struct LargeCase {
    const char* what;
    int extraWidth, extraHeight;  // beyond the work area
};

class AutoCenterLarge : public ::testing::TestWithParam<LargeCase> {};

// Centred, its caption (or its left edge) would leave the screen.
TEST_P(AutoCenterLarge, AWindowLargerThanItsWorkAreaIsLeftWhereItOpens)
{
    const LargeCase& c = GetParam();
    qv::Session session(AutoCenter());
    const RECT work = qv::PrimaryMonitor().rcWork;
    const int width = c.extraWidth ? work.right - work.left + c.extraWidth : 800;
    const int height = c.extraHeight ? work.bottom - work.top + c.extraHeight : 600;
    qv::TargetWindow target(qv::TargetShape().At(work.left, work.top).Sized(width, height));
    ASSERT_NE(target.hwnd(), nullptr);
    const RECT opened = target.Rect();
    ASSERT_TRUE(opened.right - opened.left > work.right - work.left ||
                opened.bottom - opened.top > work.bottom - work.top)
        << "the system made it " << qv::Describe(opened) << ", the work area is " << qv::Describe(work);
    EXPECT_TRUE(StaysAt(target.hwnd(), opened, session)) << c.what;
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding(kCentering))) << c.what;
}

const LargeCase kLarge[] = {
    {"taller than its work area", 0, 40},
    {"wider than its work area", 40, 0},
};
INSTANTIATE_TEST_SUITE_P(Table, AutoCenterLarge, ::testing::ValuesIn(kLarge));

// ---- Putting a centred new window back ----------------------------------------------

std::string ThisProgram()
{
    WCHAR sz[MAX_PATH * 4] = {};
    DWORD cch = ARRAYSIZE(sz);
    QueryFullProcessImageNameW(GetCurrentProcess(), 0, sz, &cch);
    return qv::Utf8(std::wstring(sz, cch));
}

// Ctrl+Win+Z on a window the rule centred also says "not this program":
// the program's next new windows are left where they open, for the rest
// of the run. The test's windows are all the test program's.
TEST(AutoCenter, PuttingACentredNewWindowBackLeavesItsProgramsNewWindowsAlone)
{
    qv::Session session(AutoCenter());
    {
        qv::TargetWindow first(qv::TargetShape{});
        ASSERT_TRUE(qv::WaitMovedTo(first, CentreOnItsMonitor(first.hwnd(), 800, 600), session.program()));
        first.Activate();
        qv::WithChord('Z');
        ASSERT_TRUE(qv::WaitMovedTo(first, POINT{100, 100}, session.program()));
        ASSERT_TRUE(session.WaitForLine(Line("CenterNewWindow", "Put back by the user: new windows of '" +
                                                                    ThisProgram() +
                                                                    "' are left where they open from now on")));
    }
    qv::TargetWindow second(qv::TargetShape().Titled(L"Quorvane opened after the put-back"));
    EXPECT_TRUE(StaysAt(second.hwnd(), RECT{100, 100, 900, 700}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding(kCentering), 1));
    // Turned off and on again, it still remembers.
    ASSERT_TRUE(ChooseItem(session, false));
    ASSERT_TRUE(ChooseItem(session, true));
    qv::TargetWindow third(qv::TargetShape().Titled(L"Quorvane opened after turning it on again"));
    EXPECT_TRUE(StaysAt(third.hwnd(), RECT{100, 100, 900, 700}, session));
    EXPECT_TRUE(qv::HasLines(session.ReadLog(), Holding("Put back by the user"), 1));
}

// Undoing a chord's centring is no word on new windows.
TEST(AutoCenter, PuttingBackAChordsMoveLeavesTheRuleAsItIs)
{
    qv::TargetWindow before(qv::TargetShape{});
    qv::Session session(AutoCenter());
    before.Activate();
    qv::WithChord('C');
    ASSERT_TRUE(qv::WaitMovedTo(before, CentreOnItsMonitor(before.hwnd(), 800, 600), session.program()));
    qv::WithChord('Z');
    ASSERT_TRUE(qv::WaitMovedTo(before, POINT{100, 100}, session.program()));
    ASSERT_TRUE(session.WaitForLine(Holding("Moving the window back from")));
    qv::TargetWindow fresh(qv::TargetShape().Titled(L"Quorvane opened after the chord's put-back"));
    EXPECT_TRUE(qv::WaitMovedTo(fresh, CentreOnItsMonitor(fresh.hwnd(), 800, 600), session.program()));
    EXPECT_TRUE(qv::LacksLine(session.ReadLog(), Holding("Put back by the user")));
}

}  // namespace
