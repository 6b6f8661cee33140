// The real Quorvane.exe from start to end: start-up and its log, single
// instance, command line, log-off, the tray icon's comings and goings, and
// centring on real chords typed while a real window is in front.
#include "tests/helpers/harness.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

using qv::Program;

std::string Utf8Of(const wchar_t* ws)
{
    return qv::Utf8(ws);
}

// Plain substring search, so needles such as "Shell_NotifyIconW(NIM_ADD)" need no escaping.
// qv::FindLine is given regular expressions instead, where parentheses and dots are escaped.
bool Has(const std::vector<std::string>& lines, const std::string& needle)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(needle) != std::string::npos; });
}

// Counts matching lines, not matches: a line that holds the needle twice adds one.
int CountOf(const std::vector<std::string>& lines, const std::string& needle)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(needle) != std::string::npos; }));
}

// The close request goes to whatever window qv::MainWindow() finds, while the exit code is read
// from p, so p must be the running instance when this is called. A wrong exit code is recorded
// without stopping the caller, which lets TearDown use it too.
void EndProgram(Program& p)
{
    PostMessageW(qv::MainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(qv::WaitExit(p), 0u);
}

// ---- Start-up and end ----------------------------------------------------

TEST(StartUp, LogsEveryStepInOrderAndEndsCleanly)
{
    auto p = qv::StartProgram(L"");
    ASSERT_TRUE(qv::WaitReady(*p));
    // The tray steps are part of the list below, so the close must not come before they are
    // logged.
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    EndProgram(*p);

    // Read after the process has ended; before that the stop line would not be there.
    const std::vector<std::string> lines = qv::Messages(*p);
    // Guards front() and back(), which must not be called on an empty vector.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "[ Quorvane v1.3.10.179 (x64) ] Start log.");
    EXPECT_EQ(lines.back(), "Stop log.");
    const char* const steps[] = {
        R"(^Entering the wWinMain\(\) function$)",
        R"(^Arguments count: 0$)",
        R"(^WndProc\(\d+\): Recived WM_CREATE message$)",
        R"(^WndProc\(\d+\): The 'TaskbarCreated' message successfully registered$)",
        R"(^wWinMain\(\d+\): The mouse hook was successfully installed$)",
        R"(^wWinMain\(\d+\): The keyboard hook was successfully installed$)",
        R"(^wWinMain\(\d+\): Context menu successfully loaded$)",
        R"(^wWinMain\(\d+\): Popup menu successfully created$)",
        R"(^Entering the HandlingTrayIcon\(\) function, fShowIcon = True$)",
        R"(^HandlingTrayIcon\(\d+\): Shell_NotifyIconW\(NIM_ADD\) returned True$)",
        R"(^HandlingTrayIcon\(\d+\): Shell_NotifyIconW\(NIM_SETVERSION\) returned True$)",
        R"(^Exit from the HandlingTrayIcon\(\) function$)",
        R"(^WndProc\(\d+\): Recieved the WM_DESTROY message$)",
        R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)",
        R"(^Stop log\.$)",
    };
    // First line still open to the next step. A step found at index 4 makes the next search begin
    // at 5, which is what enforces the order. A missing step leaves the value alone, so the later
    // steps are still checked from the last good place.
    int at = 0;
    for (const char* step : steps) {
        const int found = qv::FindLine(lines, step, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << step;
        if (found >= 0)
            at = found + 1;
    }
    EXPECT_FALSE(Has(lines, "Argument 1"));
}

TEST(StartUp, SecondInstanceIsRefusedAndLeavesTheFirstAlone)
{
    auto first = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*first));
    ASSERT_TRUE(qv::WaitForLog(*first, "Exit from the HandlingTrayIcon() function"));
    // Taken once the tray step is logged, so that start-up lines of the first instance cannot
    // arrive later and look like a change made by the second.
    const std::string firstLog = qv::ReadBytes(first->log);

    // Started beside the first: its old log is held open by the running instance.
    auto second = qv::StartProgram(L"/noupdate", L"Quorvane.exe", first->dir);
    ASSERT_NE(second, nullptr);
    qv::BoxInfo box;
    ASSERT_TRUE(qv::WaitForBox(second->pid, L"Quorvane", &box));
    EXPECT_EQ(box.text, L"The program already running!");
    EXPECT_EQ(box.owner, nullptr);
    qv::PressButton(box.hwnd, IDOK);
    // The exit code is an unsigned DWORD, in which -10 reads as 4294967286; the cast brings the
    // sign back.
    EXPECT_EQ(static_cast<int>(qv::WaitExit(*second)), -10);

    EXPECT_EQ(qv::ReadBytes(first->log), firstLog) << "the running instance's log was touched";
    // A backup beside the log would mean that the second start had rotated the first one's log.
    EXPECT_FALSE(qv::FileExists(first->dir + L"\\Quorvane.bak"));
    EXPECT_NE(qv::MainWindow(), nullptr);
    // An instance that is still alive gives STILL_ACTIVE when the 200 ms run out; any other value
    // means it ended along with the refused one.
    EXPECT_EQ(qv::WaitExit(*first, 200), static_cast<DWORD>(STILL_ACTIVE));

    // A second start from a folder of its own also gets no window, no hook
    // and no icon; its own log shows nothing past the start lines.
    auto third = qv::StartProgram(L"");
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(qv::WaitForBox(third->pid, L"Quorvane", &box));
    qv::PressButton(box.hwnd, IDOK);
    EXPECT_EQ(static_cast<int>(qv::WaitExit(*third)), -10);
    const std::vector<std::string> thirdLines = qv::Messages(*third);
    EXPECT_FALSE(Has(thirdLines, "Entering the wWinMain() function"));
    // One needle covers both the mouse hook and the keyboard hook lines.
    EXPECT_FALSE(Has(thirdLines, "hook"));
    // The first instance has to live until here, because the third start is refused on its
    // account.
    EndProgram(*first);
}

// One command line and what it must lead to: the number of arguments logged, whether the tray icon
// is there, and whether the update timer is created.
struct ArgsCase {
    const wchar_t* args;
    int count;
    bool iconShown;
    bool updates;
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << Utf8Of(c.args);
}

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

// Each row is checked twice, by the live tray icon while the program runs and by the log after it
// has ended. The icon must be asked about before EndProgram, since it goes with the program.
TEST_P(CommandLine, SwitchesAreCaseBlindAndOthersAreOnlyLogged)
{
    const ArgsCase& c = GetParam();
    auto p = qv::StartProgram(c.args);
    ASSERT_TRUE(qv::WaitReady(*p));
    // This line is awaited for hidden icons too, so an absent icon is judged after the program has
    // dealt with it and not merely too early.
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    const HWND hMain = qv::MainWindow();
    EXPECT_EQ(qv::TrayIconPresent(hMain), c.iconShown);
    EndProgram(*p);

    const std::vector<std::string> lines = qv::Messages(*p);
    EXPECT_TRUE(Has(lines, "Arguments count: " + std::to_string(c.count)));
    // The space after "Argument" keeps the "Arguments count:" line out of the count.
    EXPECT_EQ(CountOf(lines, "Argument "), c.count);  // "Argument 1: ..." lines
    EXPECT_EQ(Has(lines, "Shell_NotifyIconW(NIM_ADD)"), c.iconShown);
    EXPECT_TRUE(Has(lines, std::string("fShowIcon = ") + (c.iconShown ? "True" : "False")));
    EXPECT_EQ(Has(lines, "Timer successfully created (50 sec)"), c.updates);
}

// Repeated switches are counted each time, so the fourth row expects 4. The last row holds near
// misses: a wrong prefix, no prefix, a longer word, a backslash and an extra hyphen. They add up
// to 5 logged arguments, yet the icon and the update timer stay on.
const ArgsCase kArgs[] = {
    {L"/HIDE", 1, false, true},
    {L"/NoUpdate", 1, true, false},
    {L"/noupdate /Hide", 2, false, false},
    {L"/hide /NOUPDATE /hide /noupdate", 4, false, false},
    {L"-hide hide /hidden \\hide /no-update", 5, true, true},
};
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kArgs));

TEST(StartUp, ArgumentsAreLoggedInOrder)
{
    // The quoted pair must arrive as one argument and be logged without its quotes, which makes
    // three arguments and not four.
    auto p = qv::StartProgram(L"/Hide \"two words\" /noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    EndProgram(*p);
    const std::vector<std::string> lines = qv::Messages(*p);
    const int a = qv::FindLine(lines, R"(^Argument 1: /Hide$)");
    const int b = qv::FindLine(lines, R"(^Argument 2: two words$)");
    const int c = qv::FindLine(lines, R"(^Argument 3: /noupdate$)");
    // A missing line gives a negative index, so this check together with the two strict
    // comparisons proves that the lines exist as well as their order.
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
}

TEST(StartUp, EndsCleanlyWhenTheSessionEnds)
{
    auto p = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    const HWND hMain = qv::MainWindow();
    DWORD_PTR answer = 0;
    // Sent and not posted, because the reply is what Windows would act on. The timeout keeps a
    // hung program from blocking the test for longer than five seconds.
    ASSERT_TRUE(SendMessageTimeoutW(hMain, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, 1u) << "the program must let Windows end the session";
    // No WM_CLOSE and no WM_ENDSESSION follows the query, so the program has to end on the query
    // alone.
    EXPECT_EQ(qv::WaitExit(*p), 0u);
    const std::vector<std::string> lines = qv::Messages(*p);
    // ENDSESSION_LOGOFF is 0x80000000, logged here widened to 16 digits without sign extension.
    EXPECT_GE(qv::FindLine(lines, R"(^WndProc\(\d+\): Recieved the WM_QUERYENDSESSION message, lParam = 0x0000000080000000$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Stop log.");
    // The handle was saved before the end, as there is no main window left to look up by now.
    EXPECT_FALSE(qv::TrayIconPresent(hMain));
}

// ---- Tray icon: the hot key and the shell's restart ----------------------

TEST(TrayIcon, HotKeyHidesAndShowsIt)
{
    auto p = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    const HWND hMain = qv::MainWindow();
    ASSERT_TRUE(qv::TrayIconPresent(hMain));

    qv::Chord('I');
    ASSERT_TRUE(qv::WaitForLog(*p, "fShowIcon = False"));
    // The awaited text is logged on entry to the tray function, so the icon itself may go a moment
    // later.
    qv::Settle(200);
    EXPECT_FALSE(qv::TrayIconPresent(hMain));

    qv::Chord('I');
    // Start-up has already logged one successful NIM_ADD, so waiting for the text alone would
    // return at once. The second one belongs to this key press.
    ASSERT_TRUE(qv::WaitUntil([&] { return CountOf(qv::Messages(*p), "Shell_NotifyIconW(NIM_ADD) returned True") == 2; }));
    qv::Settle(300);
    EXPECT_TRUE(qv::TrayIconPresent(hMain));
    const std::vector<std::string> lines = qv::Messages(*p);
    EXPECT_EQ(CountOf(lines, "Pressed LCTRL + LWIN + I"), 2);
    EXPECT_EQ(CountOf(lines, "Shell_NotifyIconW(NIM_ADD) returned True"), 2);
    EndProgram(*p);
}

// A restarted shell has lost every icon and announces "TaskbarCreated".
// The icon is taken away behind the program's back, then the broadcast
// must bring it back only when it is meant to be shown.
struct RestartCase {
    const wchar_t* args;
    // False for a program started with /hide, whose icon must stay away after the broadcast.
    bool comesBack;
};
// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << (*c.args ? Utf8Of(c.args) : std::string("no arguments"));
}

class ShellRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(ShellRestart, IconComesBackOnlyWhenShown)
{
    auto p = qv::StartProgram(GetParam().args);
    ASSERT_TRUE(qv::WaitReady(*p));
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    const HWND hMain = qv::MainWindow();
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    // The shell knows an icon by its window and this number, so it must equal the id the program
    // adds its icon with.
    nid.uID = 102;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    // Without this check a failed delete would leave the old icon in place, and the case that
    // expects it back would pass without the program doing anything.
    ASSERT_FALSE(qv::TrayIconPresent(hMain));

    // Windows gives the same message number to every caller that registers the same string, so
    // this matches the one the program registered in its WM_CREATE step.
    const UINT uTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR ignored = 0;
    // The result is not looked at, since other windows take part in a broadcast; the program's own
    // log line is the proof of receipt.
    SendMessageTimeoutW(HWND_BROADCAST, uTaskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 3000, &ignored);
    ASSERT_TRUE(qv::WaitForLog(*p, "Recieved the 'TaskbarCreated' message"));
    // The receipt is logged before the outcome can be judged. The pause gives a shown icon time to
    // return and a hidden one time to come back wrongly.
    qv::Settle(300);
    EXPECT_EQ(qv::TrayIconPresent(hMain), GetParam().comesBack);
    EXPECT_TRUE(qv::Boxes(p->pid).empty()) << "no error box after a shell restart";
    EndProgram(*p);
}
const RestartCase kRestarts[] = {{L"/noupdate", true}, {L"/noupdate /hide", false}};
INSTANTIATE_TEST_SUITE_P(Table, ShellRestart, ::testing::ValuesIn(kRestarts));

// ---- Centring on real chords ------------------------------------------

class Centring : public ::testing::Test {
protected:
    // Starts a fresh program for each test and notes the primary monitor's full and work areas,
    // from which the tests compute the expected positions.
    void SetUp() override
    {
        program = qv::StartProgram(L"/noupdate");
        ASSERT_TRUE(qv::WaitReady(*program));
        hMain = qv::MainWindow();
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        // The primary monitor has its origin at 0, 0, so the point 1, 1 always lies on it.
        GetMonitorInfoW(MonitorFromPoint(POINT{1, 1}, MONITOR_DEFAULTTOPRIMARY), &mi);
        monitor = mi.rcMonitor;
        work = mi.rcWork;
    }
    // Runs after a failed assertion too, so a test may have stopped with a box open or with the
    // chord still held. Boxes are closed first, then the left modifiers are let go so that they do
    // not leak into the next test, and the program is closed last.
    void TearDown() override
    {
        qv::CloseAllBoxes(program->pid);
        qv::KeyUp(VK_LWIN);
        qv::KeyUp(VK_LCONTROL);
        EndProgram(*program);
    }
    // Top left corner that centres a window of w by h in the area. In a work area from 0, 0 to
    // 1920, 1040 an 800 by 600 window belongs at 560, 220. An odd remainder loses its half pixel
    // to integer division, and the area's own origin is added afterwards, so monitors away from 0,
    // 0 work too.
    static POINT Expected(const RECT& area, int w, int h)
    {
        return POINT{area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2};
    }
    // Polls until both coordinates match exactly, and looks at least once even when ms is 0. The
    // unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms.
    bool WaitMovedTo(const qv::TargetWindow& t, POINT pt, DWORD ms = 3000)
    {
        const DWORD start = GetTickCount();
        do {
            const RECT r = t.Rect();
            if (r.left == pt.x && r.top == pt.y)
                return true;
            qv::Settle(20);
        } while (GetTickCount() - start < ms);
        return false;
    }
    std::unique_ptr<Program> program;
    HWND hMain = nullptr;
    RECT monitor = {}, work = {};
};

TEST_F(Centring, KeyChordCentresInTheWorkAreaKeepingTheSize)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    const POINT want = Expected(work, 800, 600);
    ASSERT_TRUE(WaitMovedTo(target, want));
    const RECT r = target.Rect();
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    // The window must see one complete move, with a single start and a single end message.
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(target.Count(WM_EXITSIZEMOVE), 1);
    const std::vector<WPARAM> downs = target.KeyDowns();
    EXPECT_EQ(std::count(downs.begin(), downs.end(), WPARAM('C')), 0) << "the chord's C press must be swallowed";
    // The window can reach its place before the program has logged its last step, so the log is
    // read after this line appears.
    ASSERT_TRUE(qv::WaitForLog(*program, "Exit from the MoveWindowToMonitorCenter() function"));
    const std::vector<std::string> lines = qv::Messages(*program);
    EXPECT_GE(qv::FindLine(lines, R"(^KeyboardHookProc\(\d+\): Pressed LCTRL \+ LWIN \+ C$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^IsWindowApprooved\(\d+\): Window handle: 0x[0-9A-F]{16}\. Title: 'Quorvane test target'$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^MoveWindowToMonitorCenter\(\d+\): Moving the window from 100, 100$)"), 0);
    // Built at run time because the target position depends on the screen the test runs on.
    EXPECT_GE(qv::FindLine(lines, "^MoveWindowToMonitorCenter\\(\\d+\\): Moving the window to " +
                              std::to_string(want.x) + ", " + std::to_string(want.y) + "$"), 0);
}

TEST_F(Centring, FullMonitorWhenWorkAreaIsOff)
{
    PostMessageW(hMain, WM_COMMAND, 105, 0);  // the tray menu's "Use workarea"
    // The menu command is posted and returns at once, so the chord has to wait until the option
    // has really changed.
    ASSERT_TRUE(qv::WaitForLog(*program, "Changed 'Use workarea' option to False"));
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    EXPECT_TRUE(WaitMovedTo(target, Expected(monitor, 800, 600)));
}

TEST_F(Centring, MouseChordCentresAndTheClickStillReachesTheWindow)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    // The target starts at 100, 100 and measures 800 by 600, so this point lies inside it and the
    // middle click lands on it.
    qv::MouseMove(400, 300);
    qv::KeyDown(VK_LCONTROL);
    qv::KeyDown(VK_LWIN);
    qv::MouseButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
    // A second press while the chord is held centres again only after a release.
    EXPECT_TRUE(WaitMovedTo(target, Expected(work, 800, 600)));
    qv::KeyUp(VK_LWIN);
    qv::KeyUp(VK_LCONTROL);
    qv::Settle(200);
    EXPECT_GE(target.Count(WM_MBUTTONDOWN), 1) << "the middle click must be handed on";
    EXPECT_EQ(CountOf(qv::Messages(*program), "Pressed LCTRL + LWIN + MMB"), 1);
}

// Five presses of C go out: the first, two repeats without a release, and two taps. The first and
// the taps are chords, three in all, and are swallowed; the two repeats reach the window.
TEST_F(Centring, HeldCRepeatsReachTheWindowAndTapsCentreEachTime)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::KeyDown(VK_LCONTROL);
    qv::KeyDown(VK_LWIN);
    qv::KeyDown('C');
    qv::KeyDown('C');  // auto-repeat
    qv::KeyDown('C');
    qv::KeyUp('C');
    qv::Tap('C');
    qv::Tap('C');
    qv::KeyUp(VK_LWIN);
    qv::KeyUp(VK_LCONTROL);
    qv::Settle(400);
    const std::vector<WPARAM> downs = target.KeyDowns();
    EXPECT_EQ(std::count(downs.begin(), downs.end(), WPARAM('C')), 2) << "only the two repeats are handed on";
    ASSERT_TRUE(qv::WaitForLog(*program, "Moving the window to"));
    qv::Settle(300);
    EXPECT_EQ(CountOf(qv::Messages(*program), "Pressed LCTRL + LWIN + C"), 3);
    // The window is already centred after the first chord, yet each later chord still runs a full
    // move.
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 3);
}

TEST_F(Centring, RightHandModifiersFireNothing)
{
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::KeyDown(VK_RCONTROL);
    qv::KeyDown(VK_RWIN);
    qv::Tap('C');
    qv::KeyUp(VK_RWIN);
    qv::KeyUp(VK_RCONTROL);
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
    // reaction time to show.
    qv::Settle(400);
    EXPECT_FALSE(Has(qv::Messages(*program), "Pressed"));
    EXPECT_EQ(target.Rect().left, 100);
}

// ---- Which windows may be moved ----------------------------------------

struct EligibilityCase {
    const char* what;
    DWORD style;
    int showCmd;
    const wchar_t* title;
    bool moved;
    bool box;
    // Used as search patterns that may match any part of a line, each looked for after the line
    // where the one before was found.
    std::vector<std::string> lines;  // must appear, in this order
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const EligibilityCase& c, std::ostream* os)
{
    *os << c.what;
}

// Takes the running program and the areas from Centring. That fixture already derives from
// ::testing::Test, so the parameter comes through WithParamInterface; TestWithParam would bring in
// a second Test base.
class Eligibility : public Centring, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(Eligibility, RefusesOrMovesWithTheRightLinesAndBox)
{
    const EligibilityCase& c = GetParam();
    qv::TargetShape shape;
    shape.style = c.style;
    shape.showCmd = c.showCmd;
    shape.title = c.title;
    qv::TargetWindow target(shape);
    target.Activate();
    // Taken after the window is shown and activated, so a maximized or minimized window is
    // compared with its position in that state.
    const RECT before = target.Rect();
    qv::Chord('C');

    if (c.box) {
        qv::BoxInfo box;
        ASSERT_TRUE(qv::WaitForBox(program->pid, L"Quorvane", &box)) << c.what;
        EXPECT_EQ(box.text, L"The window should not be maximized or minimized.");
        EXPECT_EQ(box.owner, target.hwnd()) << "the box belongs to the refused window";
        qv::PressButton(box.hwnd, IDOK);
    }
    ASSERT_TRUE(qv::WaitForLog(*program, "Exit from the IsWindowApprooved() function")) << c.what;
    // Time for a box or a move that should not happen to show up before its absence is checked.
    qv::Settle(300);
    if (!c.box) {
        EXPECT_TRUE(qv::Boxes(program->pid).empty()) << c.what;
    }

    const std::vector<std::string> lines = qv::Messages(*program);
    int at = 0;
    for (const std::string& l : c.lines) {
        const int found = qv::FindLine(lines, l, at);
        EXPECT_GE(found, 0) << c.what << ": missing or out of order: " << l;
        if (found >= 0)
            at = found + 1;
    }
    EXPECT_EQ(Has(lines, "Moving the window"), c.moved) << c.what;
    if (!c.moved) {
        const RECT after = target.Rect();
        EXPECT_EQ(after.left, before.left) << c.what;
        EXPECT_EQ(after.top, before.top) << c.what;
    }
}

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, and the second and third rows show that either
// bit alone is enough for approval. A box is expected where a captioned window is maximized or
// minimized. The last row has no caption either, so it is refused with both reasons logged but
// without a box.
const EligibilityCase kEligibility[] = {
    {"no caption", WS_POPUP | WS_THICKFRAME, SW_SHOWNORMAL, L"popup", false, false,
     {"The window has no caption!", "The window is not approved!"}},
    {"dialog frame without border is approved", WS_POPUP | WS_DLGFRAME, SW_SHOWNORMAL, L"dlgframe", true, false,
     {"The window is approved!"}},
    {"border without dialog frame is approved", WS_POPUP | WS_BORDER, SW_SHOWNORMAL, L"border", true, false,
     {"The window is approved!"}},
    {"maximized with caption", WS_OVERLAPPEDWINDOW, SW_SHOWMAXIMIZED, L"maximized", false, true,
     {"The window is maximized", "The window is not approved!"}},
    {"minimized with caption", WS_OVERLAPPEDWINDOW, SW_SHOWMINIMIZED, L"minimized", false, true,
     {"The window is iconified", "The window is not approved!"}},
    {"maximized without caption", WS_POPUP, SW_SHOWMAXIMIZED, L"borderless", false, false,
     {"The window is maximized", "The window has no caption!", "The window is not approved!"}},
};
INSTANTIATE_TEST_SUITE_P(Table, Eligibility, ::testing::ValuesIn(kEligibility));

TEST_F(Centring, EmptyTitleWritesNoTitleLineButMoves)
{
    qv::TargetShape shape;
    shape.title = L"";
    qv::TargetWindow target(shape);
    target.Activate();
    qv::Chord('C');
    ASSERT_TRUE(WaitMovedTo(target, Expected(work, 800, 600)));
    EXPECT_FALSE(Has(qv::Messages(*program), "Title:"));
}

TEST_F(Centring, LongTitleIsLoggedCut)
{
    qv::TargetShape shape;
    // Longer than the 511 character limit by itself, so the cut falls inside the title whatever
    // text stands before it.
    shape.title = std::wstring(600, L'T');
    qv::TargetWindow target(shape);
    target.Activate();
    qv::Chord('C');
    ASSERT_TRUE(WaitMovedTo(target, Expected(work, 800, 600)));
    const std::vector<std::string> lines = qv::Messages(*program);
    // The pattern stops short of the closing quote, which the cut removes.
    const int i = qv::FindLine(lines, "Title: 'TTTT");
    ASSERT_GE(i, 0);
    // The whole message is cut at 511 characters, the title with it.
    EXPECT_EQ(lines[i].size(), 511u);
}

// Many refusal boxes in a row: with the boxes shown outside the hooks the
// system never drops a hook, and the next chord still works.
TEST_F(Centring, HotKeysSurviveManyRefusalBoxes)
{
    qv::TargetShape maxShape;
    maxShape.showCmd = SW_SHOWMAXIMIZED;
    qv::TargetWindow maximized(maxShape);
    for (int i = 0; i < 12; ++i) {
        // Needed in every round, since the box of the round before may have taken the front from
        // this window.
        maximized.Activate();
        qv::Chord('C');
        qv::BoxInfo box;
        ASSERT_TRUE(qv::WaitForBox(program->pid, L"Quorvane", &box)) << "round " << i;
        // Leave the box open for longer than a hook may take.
        qv::Settle(1200);
        qv::PressButton(box.hwnd, IDOK);
        // Lets the answered box disappear, so that the next round does not find it again in place
        // of its own.
        qv::Settle(150);
    }
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    qv::Chord('C');
    EXPECT_TRUE(WaitMovedTo(target, Expected(work, 800, 600)));
    // Twelve refused chords and the one that moved the window; a smaller number would mean that a
    // chord was missed along the way.
    EXPECT_EQ(CountOf(qv::Messages(*program), "Pressed LCTRL + LWIN + C"), 13);
}

}  // namespace
