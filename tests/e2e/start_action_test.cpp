// The actions of the command line ("/center", "/edit", "/undo",
// "/toggleicon", "/exit", "/bringback"), on the real Quorvane.exe: handed
// by a second start to the copy that runs, or run by a start of its own
// once its hooks are in; starts at the same moment; a running copy that
// does not answer; and hand-overs that do not parse, sent by the test
// itself to the running copy's window.
#include "tests/helpers/edit_dialog.h"
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::table::operator<<;

const RECT kOpened = {100, 100, 900, 700};
const std::wstring kTitle = L"Quorvane test target";
// Right of the 1920-pixel monitor: lost.
const POINT kLost = {2400, 300};

POINT WorkCentre()
{
    return qv::CentreIn(qv::PrimaryMonitor().rcWork, 800, 600);
}

::testing::AssertionResult StandsAt(const qv::TargetWindow& t, POINT at, const qv::Session& s, DWORD ms = 3000)
{
    if (qv::WaitUntil([&] {
            const RECT r = t.Rect();
            return r.left == at.x && r.top == at.y;
        }, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the target stands at " << qv::Describe(t.Rect()) << ", expected at "
                                         << at.x << ", " << at.y << "\n" << s.State();
}

// A start that is meant to end by itself: from a folder (the running
// copy's, or a fresh one), never waited for as ready.
std::unique_ptr<qv::Session> SecondStart(const std::wstring& args, const std::wstring& dir = L"")
{
    qv::SessionOptions o;
    o.args = args;
    o.dir = dir;
    o.waitReady = false;
    return std::unique_ptr<qv::Session>(new qv::Session(o));
}

// ---- Each action, with a copy running and without ---------------------------

// What happens around one action: the acting copy, its target in front.
struct Scene {
    qv::Session& copy;
    qv::TargetWindow& target;
};

struct ActionCase {
    const char* what;
    const wchar_t* sw;
    bool copyRunning;
    POINT targetAt;  // where the target opens, in front
    // Before the action, on the copy: a move to put back.
    bool centreFirst;
    // Its effect, once the action is done (the copy's end included).
    std::function<::testing::AssertionResult(Scene&)> done;
    // The acting copy's lines right after the line that names the request.
    std::function<std::vector<qv::LineMatch>(Scene&)> lines;
};

::testing::AssertionResult Centred(Scene& s)
{
    return StandsAt(s.target, WorkCentre(), s.copy);
}

std::vector<qv::LineMatch> CentredLines(Scene& s)
{
    return qv::Sequence({qv::ApprovedLines(s.target.hwnd(), kTitle), qv::MoveLines({100, 100}, WorkCentre())});
}

::testing::AssertionResult DialogOpen(Scene& s)
{
    qv::EditDialog dialog(s.copy);
    if (const ::testing::AssertionResult shown = dialog.WaitShown(); !shown)
        return shown;
    if (!qv::WaitUntil([&] { return GetForegroundWindow() == dialog.hwnd(); }))
        return ::testing::AssertionFailure() << "the editing dialog did not come to the front\n" << s.copy.State();
    const std::string title = dialog.Field(IDC_EDIT_TITLE);
    if (title != qv::Utf8(kTitle))
        return ::testing::AssertionFailure() << "the dialog shows '" << title << "', not the target\n"
                                             << s.copy.State();
    return dialog.Close();
}

std::vector<qv::LineMatch> DialogLines(Scene& s)
{
    return qv::Sequence({qv::ApprovedLines(s.target.hwnd(), kTitle),
                         {Line("WndProc", "Opening the 'Manual editing' dialog")}});
}

::testing::AssertionResult PutBack(Scene& s)
{
    return StandsAt(s.target, {100, 100}, s.copy);
}

qv::LineMatch TitleLine(const char* routine, HWND hwnd)
{
    return Line(routine, "Window handle: " + qv::HandleText(hwnd) + ". Title: '" + qv::Utf8(kTitle) + "'");
}

std::vector<qv::LineMatch> PutBackLines(Scene& s)
{
    const POINT c = WorkCentre();
    return {TitleLine("PutWindowBack", s.target.hwnd()),
            Line("PutWindowBack", "Moving the window back from " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                      " (800 x 600) to 100, 100 (800 x 600)")};
}

::testing::AssertionResult Stays(Scene& s)
{
    qv::Settle(500);
    return StandsAt(s.target, {100, 100}, s.copy, 0);
}

std::vector<qv::LineMatch> NothingToPutBack(Scene& s)
{
    return {TitleLine("PutWindowBack", s.target.hwnd()),
            Line("PutWindowBack", "Nothing to put back: the program has not moved this window")};
}

::testing::AssertionResult IconHidden(Scene& s)
{
    const HWND hMain = s.copy.MainWindow();
    if (qv::WaitUntil([&] { return !qv::TrayIconPresent(hMain); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the tray icon is still there\n" << s.copy.State();
}

std::vector<qv::LineMatch> IconLines(Scene&)
{
    return {Line("Entering the HandlingTrayIcon() function, fShowIcon = False"),
            Line("Exit from the HandlingTrayIcon() function")};
}

::testing::AssertionResult Closed(Scene& s)
{
    const DWORD code = s.copy.WaitExit();
    if (code == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the copy ended with " << static_cast<int>(code) << "\n" << s.copy.State();
}

std::vector<qv::LineMatch> ClosedLines(Scene&)
{
    return {Line("WndProc", "Recieved the WM_DESTROY message")};
}

::testing::AssertionResult BroughtBack(Scene& s)
{
    return StandsAt(s.target, WorkCentre(), s.copy);
}

std::vector<qv::LineMatch> BroughtBackLines(Scene& s)
{
    return qv::Sequence({{TitleLine("BringBackLostWindows", s.target.hwnd())}, qv::MoveLines(kLost, WorkCentre()),
                         {Line("BringBackLostWindows", "Brought back 1 windows")}});
}

const ActionCase kActions[] = {
    {"center_with_a_copy_running", L"/center", true, {100, 100}, false, Centred, CentredLines},
    {"center_alone", L"/center", false, {100, 100}, false, Centred, CentredLines},
    {"edit_with_a_copy_running", L"/edit", true, {100, 100}, false, DialogOpen, DialogLines},
    {"edit_alone", L"/edit", false, {100, 100}, false, DialogOpen, DialogLines},
    {"undo_with_a_copy_running", L"/undo", true, {100, 100}, true, PutBack, PutBackLines},
    {"undo_alone", L"/undo", false, {100, 100}, false, Stays, NothingToPutBack},
    {"toggleicon_with_a_copy_running", L"/toggleicon", true, {100, 100}, false, IconHidden, IconLines},
    {"toggleicon_alone", L"/toggleicon", false, {100, 100}, false, IconHidden, IconLines},
    {"exit_with_a_copy_running", L"/exit", true, {100, 100}, false, Closed, ClosedLines},
    {"bringback_with_a_copy_running", L"/bringback", true, kLost, false, BroughtBack, BroughtBackLines},
    {"bringback_alone", L"/bringback", false, kLost, false, BroughtBack, BroughtBackLines},
};

class StartActions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(StartActions, DoWhatTheChordOrTheItemDoesOnceWithoutABox)
{
    const ActionCase& c = GetParam();
    const std::string sw = qv::Utf8(c.sw);
    std::unique_ptr<qv::Session> copy;
    if (c.copyRunning)
        copy.reset(new qv::Session(L"/noupdate"));

    qv::TargetWindow target(qv::TargetShape().At(c.targetAt.x, c.targetAt.y));
    ASSERT_NE(target.hwnd(), nullptr);
    target.Activate();
    ASSERT_EQ(GetForegroundWindow(), target.hwnd());
    if (c.centreFirst) {
        qv::WithChord('C');
        ASSERT_TRUE(StandsAt(target, WorkCentre(), *copy));
        target.Activate();
    }

    qv::LineMatch asked;
    if (c.copyRunning) {
        // From the running copy's own folder, as a shortcut to the same exe
        // starts it; its other switches change nothing.
        const std::unique_ptr<qv::Session> second = SecondStart(L"/hide " + std::wstring(c.sw) + L" /noupdate",
                                                                copy->dir());
        EXPECT_EQ(second->WaitExit(), 0u) << copy->State();
        EXPECT_TRUE(second->SeenBoxes().empty()) << qv::DescribeBoxes(second->pid());
        asked = Line("WndProc", "Asked by a second start: " + sw);
    } else {
        qv::SessionOptions o;
        o.args = L"/noupdate " + std::wstring(c.sw);
        copy.reset(new qv::Session(o));
        asked = Line("wWinMain", "Asked by the command line: " + sw);
    }
    Scene scene{*copy, target};
    ASSERT_TRUE(copy->WaitForLine(asked)) << c.what;
    EXPECT_TRUE(c.done(scene)) << c.what;

    std::vector<qv::LineMatch> run = {asked};
    for (const qv::LineMatch& m : c.lines(scene))
        run.push_back(m);
    // The window may stand in its place before the action's last line is
    // written (the move lands asynchronously, the lines come after it).
    EXPECT_TRUE(copy->WaitForLine(run.back())) << c.what;
    const qv::Log log = copy->ReadLog();
    EXPECT_TRUE(qv::HasLines(log, asked, 1));
    EXPECT_TRUE(qv::Exactly(log, run)) << c.what;
    // One log, the acting copy's: a second start from its folder wrote nothing there.
    EXPECT_TRUE(qv::HasLines(log, Holding("Start log."), 1));
    EXPECT_TRUE(qv::HasLines(log, Line("Entering the wWinMain() function"), 1));
    if (c.copyRunning) {
        EXPECT_TRUE(qv::LacksLine(log, Holding("Argument 1: /hide")));
        if (copy->Running() && std::wstring(c.sw) != L"/toggleicon") {
            EXPECT_TRUE(qv::TrayIconPresent(copy->MainWindow())) << "the second start's /hide took effect";
        }
    } else {
        EXPECT_TRUE(qv::InOrder(log, {Line("wWinMain", "The keyboard hook was successfully installed"),
                                      Line("Exit from the HandlingTrayIcon() function"), asked}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartActions, ::testing::ValuesIn(kActions), qv::table::ByWhat());

// "/exit" with no copy running: the start ends at once, having made
// nothing (no window, no hooks, no icon).
TEST(StartActionAlone, ExitEndsAtOnceWithCodeZero)
{
    const std::unique_ptr<qv::Session> start = SecondStart(L"/noupdate /EXIT");
    EXPECT_EQ(start->WaitExit(), 0u) << start->State();
    EXPECT_TRUE(start->SeenBoxes().empty());
    const qv::Log log = start->ReadLog();
    EXPECT_TRUE(qv::StartsAndStops(log));
    EXPECT_TRUE(qv::InOrder(log, {Line("Entering the wWinMain() function"), Line("Arguments count: 2"),
                                  Line("Argument 2: /EXIT"), Line("wWinMain", "No copy runs: nothing to close"),
                                  Line(qv::kStopLine)}));
    EXPECT_TRUE(qv::LacksLine(log, Holding("hook")));
    EXPECT_TRUE(qv::LacksLine(log, Holding("WM_CREATE")));
}

// ---- A second start from a folder of its own ---------------------------------
// Its own log holds its arguments and what became of the hand-over; only
// the first action switch is handed over.
struct OwnFolderCase {
    const char* what;
    const wchar_t* args;
    std::vector<std::string> logged;
    const char* handed;
    bool moved;
    bool iconStays;
};

const OwnFolderCase kOwnFolder[] = {
    {"center then hide", L"/center /hide", {"/center", "/hide"}, "/center", true, true},
    {"the first action of three", L"/hide /TOGGLEICON /center", {"/hide", "/TOGGLEICON", "/center"}, "/toggleicon",
     false, false},
    {"center before edit", L"/Center /edit /autocenter", {"/Center", "/edit", "/autocenter"}, "/center", true, true},
};

class SecondStartOwnLog : public ::testing::TestWithParam<OwnFolderCase> {};

TEST_P(SecondStartOwnLog, LogsItsArgumentsAndHandsOverTheFirstActionOnly)
{
    const OwnFolderCase& c = GetParam();
    qv::Session copy(L"/noupdate");
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();

    const std::unique_ptr<qv::Session> second = SecondStart(c.args);
    EXPECT_EQ(second->WaitExit(), 0u) << copy.State();
    const qv::LineMatch asked = Line("WndProc", std::string("Asked by a second start: ") + c.handed);
    ASSERT_TRUE(copy.WaitForLine(asked));
    if (c.moved) {
        EXPECT_TRUE(StandsAt(target, WorkCentre(), copy));
    } else {
        EXPECT_TRUE(qv::WaitUntil([&] { return !qv::TrayIconPresent(copy.MainWindow()); }));
    }
    qv::Settle(500);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), c.moved ? 1 : 0);
    EXPECT_EQ(qv::TrayIconPresent(copy.MainWindow()), c.iconStays);
    EXPECT_TRUE(qv::LacksLine(copy.ReadLog(), Holding("Opening the 'Manual editing' dialog")));
    EXPECT_TRUE(qv::HasLines(copy.ReadLog(), Holding("Asked by a second start"), 1));

    const qv::Log own = second->ReadLog();
    EXPECT_TRUE(qv::StartsAndStops(own));
    std::vector<qv::LineMatch> lines = {Line("Entering the wWinMain() function"),
                                        Line("Arguments count: " + std::to_string(c.logged.size()))};
    for (size_t i = 0; i < c.logged.size(); ++i)
        lines.push_back(Line("Argument " + std::to_string(i + 1) + ": " + c.logged[i]));
    lines.push_back(Line("wWinMain", std::string("A copy runs already: handed it ") + c.handed));
    lines.push_back(Line(qv::kStopLine));
    EXPECT_TRUE(qv::Exactly(own, lines));
}

INSTANTIATE_TEST_SUITE_P(Table, SecondStartOwnLog, ::testing::ValuesIn(kOwnFolder));

// ---- Starts at the same moment --------------------------------------------------
struct TogetherCase {
    const char* what;
    bool copyRunning;
};

class StartsTogether : public ::testing::TestWithParam<TogetherCase> {};

TEST_P(StartsTogether, EachActionIsDoneOnce)
{
    const TogetherCase& c = GetParam();
    std::unique_ptr<qv::Session> copy;
    if (c.copyRunning)
        copy.reset(new qv::Session(L"/noupdate"));
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();

    const std::wstring dir = copy ? copy->dir() : qv::FreshDir(L"together");
    std::unique_ptr<qv::Program> starts[2] = {qv::StartProgram(L"/noupdate /center", L"Quorvane.exe", dir),
                                              qv::StartProgram(L"/noupdate /toggleicon", L"Quorvane.exe", dir)};
    ASSERT_TRUE(starts[0] && starts[1]);
    qv::BoxWatcher boxes0(starts[0]->pid), boxes1(starts[1]->pid);

    // With no copy running, one of the two becomes it.
    qv::Program* running = nullptr;
    if (!copy) {
        ASSERT_TRUE(qv::WaitUntil([&] {
            return qv::WaitExit(*starts[0], 0) != STILL_ACTIVE || qv::WaitExit(*starts[1], 0) != STILL_ACTIVE;
        }, 15000));
        running = qv::WaitExit(*starts[0], 0) == STILL_ACTIVE ? starts[0].get() : starts[1].get();
        ASSERT_TRUE(qv::WaitReady(*running));
    }
    for (auto& s : starts) {
        if (s.get() != running) {
            EXPECT_EQ(qv::WaitExit(*s), 0u) << "pid " << s->pid;
        }
    }
    const qv::Program& acting = copy ? copy->program() : *running;
    EXPECT_TRUE(qv::WaitMovedTo(target, WorkCentre(), acting));
    EXPECT_TRUE(qv::WaitForLine(acting, Line("Entering the HandlingTrayIcon() function, fShowIcon = False")));
    qv::Settle(700);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_FALSE(qv::TrayIconPresent(qv::MainWindow()));
    EXPECT_TRUE(boxes0.Seen().empty());
    EXPECT_TRUE(boxes1.Seen().empty());

    const qv::Log log = qv::ReadLog(acting);
    EXPECT_TRUE(qv::HasLines(log, Holding("Asked by"), 2));
    EXPECT_TRUE(qv::HasLines(log, Holding("Asked by a second start:"), copy ? 2 : 1));
    EXPECT_TRUE(qv::HasLines(log, qv::Matching("Asked by (a second start|the command line): /center"), 1));
    EXPECT_TRUE(qv::HasLines(log, qv::Matching("Asked by (a second start|the command line): /toggleicon"), 1));
    EXPECT_TRUE(qv::HasLines(log, Line("Entering the HandlingTrayIcon() function, fShowIcon = False"), 1));
    EXPECT_TRUE(qv::LacksLine(log, Holding("Not done")));
    if (running) {
        EXPECT_EQ(qv::CloseProgram(*running), 0u);
    }
}

const TogetherCase kTogether[] = {{"no_copy_running", false}, {"beside_a_running_copy", true}};
INSTANTIATE_TEST_SUITE_P(Table, StartsTogether, ::testing::ValuesIn(kTogether), qv::table::ByWhat());

// ---- A running copy that does not take the hand-over ------------------------------
// A window of the program's class that is no Quorvane: one hung, as a
// copy stuck in a long wait would be, and one that answers but does not
// take the hand-over, as a copy without the actions would. The start
// shows the "already running" box after its bound, not later, and ends
// with 1.
struct SilentCase {
    const char* what;
    DWORD hangMs;  // 0: it answers at once, without taking it
};

class SilentCopy : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentCopy, GetsTheBoxAndExitCodeOneWithinTheBound)
{
    const SilentCase& c = GetParam();
    // Well past the bound (2 s): a send without one would wait it out.
    qv::TargetWindow fake(qv::TargetShape().OfClass(qv::UserText("class_name")).Titled(L"not Quorvane"));
    ASSERT_NE(fake.hwnd(), nullptr);
    if (c.hangMs) {
        ASSERT_TRUE(fake.Hang(c.hangMs));
    }

    const DWORD t0 = GetTickCount();
    const std::unique_ptr<qv::Session> start = SecondStart(L"/noupdate /center");
    qv::BoxInfo box;
    ASSERT_TRUE(start->WaitBox(qv::UserText("app_name"), &box, 10000));
    const DWORD boxMs = GetTickCount() - t0;
    std::printf("[ figures  ] %s: the box after %lu ms\n", c.what, static_cast<unsigned long>(boxMs));
    EXPECT_LT(boxMs, 6000u) << "the hand-over waited past its bound";
    EXPECT_EQ(box.text, qv::UserText("err_running"));
    EXPECT_EQ(box.owner, nullptr);
    qv::PressButton(box.hwnd, IDOK);
    EXPECT_EQ(static_cast<int>(start->WaitExit()), 1);

    const qv::Log own = start->ReadLog();
    EXPECT_TRUE(qv::StartsAndStops(own));
    EXPECT_TRUE(qv::HasLine(own, Line("wWinMain", "A copy runs already and did not take /center in time")));
    EXPECT_TRUE(qv::LacksLine(own, Holding("hook")));
    if (c.hangMs) {
        EXPECT_TRUE(fake.WaitAwake(c.hangMs + 5000));
    }
}

const SilentCase kSilent[] = {{"hung", 12000}, {"does_not_take_it", 0}};
INSTANTIATE_TEST_SUITE_P(Table, SilentCopy, ::testing::ValuesIn(kSilent), qv::table::ByWhat());

// ---- Hand-overs that do not parse ----------------------------------------------------
struct BadHandOver {
    const char* what;
    ULONG_PTR kind;
    std::string bytes;
    const char* logged;  // after "Ignored a hand-over that does not parse: "
};

const ULONG_PTR kKind = 0x51564131;

std::string Utf16(const std::wstring& ws)
{
    return std::string(reinterpret_cast<const char*>(ws.data()), ws.size() * sizeof(wchar_t));
}

TEST(HandOver, ThatDoesNotParseIsLoggedEscapedAndIgnored)
{
    qv::Session copy(L"/noupdate");
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const HWND hMain = copy.MainWindow();
    ASSERT_NE(hMain, nullptr);

    const BadHandOver kBad[] = {
        {"another kind", 0x1234, Utf16(L"/center"), "kind 0x0000000000001234, 14 bytes"},
        {"no bytes", kKind, "", "0 bytes"},
        {"unknown action", kKind, Utf16(L"/centre"), "unknown action '/centre'"},
        {"no slash", kKind, Utf16(L"center"), "unknown action 'center'"},
        {"a line feed after", kKind, Utf16(L"/center\n"), "unknown action '/center\\n'"},
        {"a zero inside", kKind, Utf16(std::wstring(L"/center\0x", 9)), "unknown action '/center\\x00x'"},
        {"a line of the log's inside", kKind, Utf16(L"/x\r\nWndProc(1)"), "unknown action '/x\\r\\nWndProc(1)'"},
        {"overlong", kKind, Utf16(L"/center" + std::wstring(40, L'x')),
         "94 bytes, longer than any action: '/centerxxxxxxxxx...'"},
        {"eight-bit text", kKind, "/center", "7 bytes, not text: '/center'"},
        {"eight-bit text with a control", kKind, std::string("/c\x01\xe9z", 5), "5 bytes, not text: '/c\\x01\xc3\xa9z'"},
    };
    int n = 0;
    for (const BadHandOver& b : kBad) {
        SCOPED_TRACE(b.what);
        COPYDATASTRUCT cds = {};
        cds.dwData = b.kind;
        cds.cbData = static_cast<DWORD>(b.bytes.size());
        cds.lpData = b.bytes.empty() ? nullptr : const_cast<char*>(b.bytes.data());
        DWORD_PTR result = 0xBAD;
        ASSERT_TRUE(SendMessageTimeoutW(hMain, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                        5000, &result));
        EXPECT_EQ(result, static_cast<DWORD_PTR>(FALSE));
        const qv::LineMatch line = Line("WndProc", std::string("Ignored a hand-over that does not parse: ") + b.logged);
        EXPECT_TRUE(copy.WaitForLine(line));
        ++n;
        EXPECT_TRUE(qv::HasLines(copy.ReadLog(), Holding("Ignored a hand-over"), n));
    }
    qv::Settle(500);
    const qv::Log log = copy.ReadLog();
    EXPECT_TRUE(qv::LacksLine(log, Holding("Asked by")));
    EXPECT_TRUE(qv::LacksLine(log, Holding("IsWindowApprooved")));
    for (const qv::LogLine& line : log.lines)
        EXPECT_NE(line.sourceLine, 1) << "a hand-over's text began a line of its own: " << line.raw;
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(qv::TrayIconPresent(hMain));

    // The same window takes a hand-over that parses, in any case.
    const std::string good = Utf16(L"/CENTER");
    COPYDATASTRUCT cds = {kKind, static_cast<DWORD>(good.size()), const_cast<char*>(good.data())};
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hMain, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, 5000,
                                    &result));
    EXPECT_EQ(result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_TRUE(copy.WaitForLine(Line("WndProc", "Asked by a second start: /center")));
    EXPECT_TRUE(StandsAt(target, WorkCentre(), copy));
}

// ---- While an action is on ------------------------------------------------------------
// A hand-over meets the guards a chord meets: refused, with a line, while
// the Help box is open or the editing dialog is (the icon's toggle
// excepted, as for its chord), done once they are closed.
TEST(HandOver, WhileAnActionIsOnIsRefusedAsItsChordWouldBe)
{
    qv::Session copy(L"/noupdate");
    qv::TargetWindow target(qv::TargetShape{});
    target.Activate();
    const qv::LineMatch refused = Line("WndProc", "Not done: another action is on");

    PostMessageW(copy.MainWindow(), WM_COMMAND, IDM_HELP, 0);
    qv::BoxInfo help;
    ASSERT_TRUE(copy.WaitBox(qv::UserText("app_name"), &help));
    target.Activate();
    EXPECT_EQ(SecondStart(L"/center", copy.dir())->WaitExit(), 0u);
    EXPECT_TRUE(copy.WaitForLine(refused));
    qv::PressButton(help.hwnd, IDOK);
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::Boxes(copy.pid()).empty(); }));

    qv::EditDialog dialog(copy);
    ASSERT_TRUE(dialog.Open(target));
    EXPECT_EQ(SecondStart(L"/center", copy.dir())->WaitExit(), 0u);
    EXPECT_TRUE(copy.WaitForLine(refused, 2));
    EXPECT_EQ(SecondStart(L"/toggleicon", copy.dir())->WaitExit(), 0u);
    EXPECT_TRUE(qv::WaitUntil([&] { return !qv::TrayIconPresent(copy.MainWindow()); }));
    ASSERT_TRUE(dialog.Close());
    qv::Settle(300);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);

    target.Activate();
    EXPECT_EQ(SecondStart(L"/center", copy.dir())->WaitExit(), 0u);
    EXPECT_TRUE(StandsAt(target, WorkCentre(), copy));
    EXPECT_TRUE(qv::HasLines(copy.ReadLog(), refused, 2));
}

}  // namespace
