// The kit itself: target windows, input, the box watcher and the log
// reader do what the other tests rely on.
#include "tests/helpers/session.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace qv;

namespace {

using qv::table::operator<<;

TEST(Harness, TargetWindowHasTheGivenShapeAndRecordsMessages)
{
    // Position and size differ from one another in all four numbers, so a swapped pair would show
    // in the checks below.
    TargetShape shape;
    shape.x = 140;
    shape.y = 120;
    shape.width = 640;
    shape.height = 480;
    // The accented letter lies outside ASCII and shows that the title keeps its wide characters.
    shape.title = L"harness target \u00E9";
    TargetWindow w(shape);
    ASSERT_NE(nullptr, w.hwnd());
    const RECT rc = w.Rect();
    EXPECT_EQ(140, rc.left);
    EXPECT_EQ(120, rc.top);
    EXPECT_EQ(640, rc.right - rc.left);
    EXPECT_EQ(480, rc.bottom - rc.top);
    wchar_t title[64] = {};
    GetWindowTextW(w.hwnd(), title, 64);
    EXPECT_EQ(shape.title, title);
    // WM_CREATE is sent while the window is still being created, so a count of 1 means that
    // recording starts before the constructor returns.
    EXPECT_EQ(1, w.Count(WM_CREATE));
    EXPECT_EQ(0, w.Count(WM_DESTROY));

    // Injected keys go to the foreground window; without this the tap would land elsewhere.
    w.Activate();
    EXPECT_EQ(w.hwnd(), GetForegroundWindow());
    Tap('Q');
    // Input arrives some time after it is sent. The result of the wait is not checked here,
    // because the search below fails if no key came.
    WaitUntil([&] { return !w.KeyDowns().empty(); }, 1000);
    const std::vector<WPARAM> keys = w.KeyDowns();
    EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), static_cast<WPARAM>('Q')));
}

TEST(Harness, TargetWindowShowStates)
{
    TargetShape shape;
    shape.showCmd = SW_SHOWMINIMIZED;
    TargetWindow minimized(shape);
    EXPECT_TRUE(IsIconic(minimized.hwnd()));
    shape.showCmd = SW_SHOWMAXIMIZED;
    // The second window gets a class of its own while the first is still open, so one test covers
    // both the show state and the class name.
    shape.className = L"QvHarnessOtherClass";
    TargetWindow maximized(shape);
    EXPECT_TRUE(IsZoomed(maximized.hwnd()));
    EXPECT_EQ(L"QvHarnessOtherClass", WindowClass(maximized.hwnd()));
}

TEST(Harness, MouseMoveReachesThePosition)
{
    const POINT targets[] = {{300, 200}, {0, 0}, {1000, 700}};
    for (const POINT& t : targets) {
        MouseMove(t.x, t.y);
        POINT pt = {};
        // The cursor may reach the point a little after the call. pt is captured by reference, so
        // after a timeout it still holds the last position read and the checks below print it.
        WaitUntil([&] {
            GetCursorPos(&pt);
            return pt.x == t.x && pt.y == t.y;
        }, 500);
        EXPECT_EQ(t.x, pt.x);
        EXPECT_EQ(t.y, pt.y);
    }
}

TEST(Harness, BoxWatcherReadsAndAnswersAMessageBox)
{
    TargetShape shape;
    TargetWindow owner(shape);
    int answer = 0;
    // MessageBoxW does not return until the box is answered, so it runs on a second thread while
    // this one finds the box and presses a button.
    std::thread shower([&] {
        answer = MessageBoxW(owner.hwnd(), L"First line\nsecond line", L"Harness box",
                             MB_OKCANCEL | MB_ICONWARNING);
    });
    BoxInfo box;
    // Kept in a variable and asserted after the join: an ASSERT here would leave the function with
    // the thread still joinable, and its destructor would then end the whole process.
    const bool found = WaitForBox(GetCurrentProcessId(), L"Harness box", &box, 5000);
    if (found) {
        EXPECT_EQ(L"First line\nsecond line", box.text);
        EXPECT_TRUE(box.isMessageBox);
        EXPECT_EQ(owner.hwnd(), box.owner);
        EXPECT_EQ((std::vector<std::wstring>{L"OK", L"Cancel"}), box.buttons);
        EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL}), box.buttonIds);
        EXPECT_TRUE(box.style & WS_VISIBLE);
        // IDCANCEL differs from the starting 0 and from IDOK, so the answer checked below can only
        // come from this button.
        PressButton(box.hwnd, IDCANCEL);
    } else {
        // A box that was not found in time may still be open, and the join would wait for it
        // without end.
        CloseAllBoxes(GetCurrentProcessId());
    }
    // The other thread writes answer, so it may be read only after this.
    shower.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(IDCANCEL, answer);
    EXPECT_TRUE(Boxes(GetCurrentProcessId()).empty());
}

// The watcher reads each box once, in order, and answers it by its rule:
// Cancel where the box has one, OK where OK is its only button.
TEST(Harness, BoxWatcherReadsAndAnswersEveryBoxOnce)
{
    const DWORD self = GetCurrentProcessId();
    int answers[2] = {0, 0};
    // Built before the thread starts, so that the first box cannot come and go unwatched.
    BoxWatcher watcher(self, AnswerToClose);
    std::thread shower([&] {
        answers[0] = MessageBoxW(nullptr, L"first box", L"Harness watcher", MB_OKCANCEL);
        // This call is reached only once the first box is answered. Seeing two boxes therefore
        // proves that the watcher pressed a button on the first.
        answers[1] = MessageBoxW(nullptr, L"second box", L"Harness watcher", MB_OK);
    });
    const bool both = watcher.WaitFor(2, 5000);
    // As in the test above, an open box would block the join, so the boxes are closed first and
    // the assertion comes after it.
    if (!both)
        CloseAllBoxes(self);
    shower.join();
    ASSERT_TRUE(both) << DescribeBoxes(self);
    EXPECT_EQ(IDCANCEL, answers[0]);
    EXPECT_EQ(IDOK, answers[1]);
    const std::vector<BoxInfo> seen = watcher.Seen();
    // The watcher looks at the same process until both boxes have come, yet a box must be recorded
    // a single time.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(L"first box", seen[0].text);
    EXPECT_EQ(L"second box", seen[1].text);
    EXPECT_EQ((std::vector<std::wstring>{L"OK"}), seen[1].buttons);
}

TEST(Harness, LogLinesAreParsedIntoStampRoutineLineAndMessage)
{
    const struct {
        const char* raw;
        const char* stamp;
        const char* tag;
        const char* routine;
        int sourceLine;
        const char* message;
    } cases[] = {
        {"2026-12-24 19:45:08.123 | WndProc(57): Recived WM_CREATE message", "2026-12-24 19:45:08.123", "",
         "WndProc", 57, "Recived WM_CREATE message"},
        {"2026-12-24 19:45:08.123 | Entering the wWinMain() function", "2026-12-24 19:45:08.123", "", "", -1,
         "Entering the wWinMain() function"},
        {"30827-12-31 23:59:59.999 | Stop log.", "30827-12-31 23:59:59.999", "", "", -1, "Stop log."},
        {"a continued line (no stamp)", "", "", "", -1, "a continued line (no stamp)"},
        {"2026-12-24 19:45:08.123 | ", "2026-12-24 19:45:08.123", "", "", -1, ""},
        // The update worker's lines carry its tag before the routine.
        {"2026-12-24 19:45:08.123 | [UPDT] Updater(81): Failed getting releases!", "2026-12-24 19:45:08.123",
         "UPDT", "Updater", 81, "Failed getting releases!"},
        {"2026-12-24 19:45:08.123 | [UPDT] Sleeping 10 seconds", "2026-12-24 19:45:08.123", "UPDT", "", -1,
         "Sleeping 10 seconds"},
        // A tag only at the start of the body: inside a message it is text.
        {"2026-12-24 19:45:08.123 | Title: '[UPDT] Updater(1): x'", "2026-12-24 19:45:08.123", "", "", -1,
         "Title: '[UPDT] Updater(1): x'"},
    };
    for (const auto& c : cases) {
        // Names the raw line in a failure, since the checks in the loop are the same for all rows.
        SCOPED_TRACE(c.raw);
        const LogLine l = ParseLogLine(c.raw);
        EXPECT_EQ(l.stamp, c.stamp);
        EXPECT_EQ(l.tag, c.tag);
        EXPECT_EQ(l.routine, c.routine);
        EXPECT_EQ(l.sourceLine, c.sourceLine);
        EXPECT_EQ(l.message, c.message);
    }
    SYSTEMTIME st = {};
    ASSERT_TRUE(ParseStamp("2026-12-24 19:45:08.123", &st));
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMilliseconds, 123);
    // The milliseconds are required; a stamp that stops at the seconds is refused.
    EXPECT_FALSE(ParseStamp("2026-12-24 19:45:08", &st));
    // Stamps in milliseconds, across midnight and a year's end.
    EXPECT_EQ(StampMs(ParseLogLine("2027-01-01 00:00:00.010 | a")) -
                  StampMs(ParseLogLine("2026-12-31 23:59:59.990 | b")),
              20);
    // -1 marks a line without a stamp, so a caller must rule it out before subtracting two times
    // as above.
    EXPECT_EQ(StampMs(ParseLogLine("no stamp")), -1);

    // A tagged match takes only the lines of that tag.
    const LogLine tagged = ParseLogLine("2026-12-24 19:45:08.123 | [UPDT] Updater(81): Failed getting releases!");
    // Tagged adds a condition to another matcher, and both must hold: the next check has the right
    // text without a tag, the last one the right text under a different tag.
    EXPECT_TRUE(Tagged("UPDT", Line("Updater", "Failed getting releases!"))(tagged));
    EXPECT_FALSE(Tagged("UPDT", Line("Updater", "Failed getting releases!"))(
        ParseLogLine("2026-12-24 19:45:08.123 | Updater(81): Failed getting releases!")));
    EXPECT_FALSE(Tagged("INFO", Line("Failed getting releases!"))(tagged));
}

// One thread's lines out of a log, cut into one piece per request.
TEST(Harness, LogsAreFilteredAndSplitIntoRuns)
{
    // All seven lines carry the same stamp, so filtering and splitting can go by position alone.
    Log log;
    for (const char* b : {"[UPDT] early", "WndProc(1): tick", "[UPDT] Get(2): request", "[UPDT] Get(3): answer",
                          "WndProc(1): tick", "[UPDT] Get(2): request", "[UPDT] Updater(4): done"})
        log.lines.push_back(ParseLogLine(std::string("2026-12-24 19:45:08.123 | ") + b));
    // Drops the two WndProc lines and keeps the other five in their order.
    const Log worker = Only(log, [](const LogLine& l) { return l.tag == "UPDT"; });
    ASSERT_EQ(worker.lines.size(), 5u);
    // A piece starts at each matching line, which stays in it as its first entry. What comes
    // before the first match is a piece too, so two requests give three runs: early; request and
    // answer; request and done.
    const std::vector<Log> runs = Split(worker, Line("Get", "request"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(WholeLog(runs[0], {Line("early")}));
    EXPECT_TRUE(WholeLog(runs[1], {Line("request"), Line("answer")}));
    EXPECT_TRUE(WholeLog(runs[2], {Line("request"), Line("Updater", "done")}));
    // The result is an index from 0 into the unfiltered log: the ticks are at 1 and 4, and the
    // later one wins. No match gives -1.
    EXPECT_EQ(FindLastLine(log, Line("tick")), 4);
    EXPECT_EQ(FindLastLine(log, Line("absent")), -1);
}

// Shapes in one expression, chords by name, and the table cases' names.
TEST(Harness, ShapesChordsAndCaseNames)
{
    // The calls chain on a temporary and change just the fields they name; the style, not named
    // here, must keep its default.
    const TargetShape s = TargetShape().At(-20, 30).Sized(640, 480).Titled(L"t").Shown(SW_SHOWMAXIMIZED);
    EXPECT_EQ(s.x, -20);
    EXPECT_EQ(s.y, 30);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.title, L"t");
    EXPECT_EQ(s.showCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(s.style, TargetShape().style);
    EXPECT_EQ(ChordName('C'), "LCTRL + LWIN + C");
    EXPECT_EQ(ChordName(kMouseChord), "LCTRL + LWIN + MMB");
    // Any struct with a member called what can serve as a table case. The printed text is that
    // member alone, so value does not appear in the test's output.
    struct NamedCase {
        const char* what;
        int value;
    };
    EXPECT_EQ(::testing::PrintToString(NamedCase{"a named case", 7}), "a named case");
}

// A failing check names what it wanted and shows the log's last lines.
TEST(Harness, LogChecksSayWhatTheLogHeld)
{
    const std::wstring path = FreshDir(L"harness-log") + L"\\probe.log";
    // The probe begins with a UTF-8 byte order mark and ends its lines with CR LF. Reading must
    // cope with both and still yield 25 lines.
    std::string text = "\xEF\xBB\xBF";
    // The number in brackets, the step and the line's place in the file are the same, so the
    // messages below can be checked by number. There are 25 lines because a failure shows 20, and
    // the cut has to be visible.
    for (int i = 1; i <= 25; ++i)
        text += "2026-12-24 19:45:08.123 | Proc(" + std::to_string(i) + "): step " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(WriteBytes(path, text));
    const Log log = ReadLog(path);
    ASSERT_EQ(log.lines.size(), 25u);

    EXPECT_TRUE(HasLine(log, Line("Proc", "step 7")));
    // The pattern is a regular expression and fits steps 10 to 19.
    EXPECT_TRUE(HasLine(log, Matching("step 1\\d")));
    EXPECT_TRUE(HasLines(log, Holding("step 2"), 7));  // 2 and 20..25
    EXPECT_TRUE(InOrder(log, {Line("step 3"), Line("step 9")}));
    EXPECT_TRUE(LacksLine(log, Line("Other", "step 7")));

    // The result is kept instead of being passed to EXPECT_TRUE, because here the failure and its
    // text are what is tested.
    const ::testing::AssertionResult missing = HasLine(log, Line("step 26"));
    ASSERT_FALSE(missing);
    const std::string m = missing.message();
    EXPECT_NE(m.find("no line \"step 26\""), std::string::npos) << m;
    EXPECT_NE(m.find("  | Proc(25): step 25\n"), std::string::npos) << m;
    // The last 20 of 25 lines are 6 to 25, so Proc(6) must be shown and Proc(5) must not. The
    // leading bar and the line end keep the search from hitting part of another line.
    EXPECT_NE(m.find("  | Proc(6): step 6\n"), std::string::npos) << m;
    EXPECT_EQ(m.find("  | Proc(5): step 5\n"), std::string::npos) << "more than the last 20 lines\n" << m;

    // Both lines exist but in the opposite order, and the message has to tell that apart from a
    // line that is missing.
    const ::testing::AssertionResult order = InOrder(log, {Line("step 9"), Line("step 3")});
    ASSERT_FALSE(order);
    EXPECT_NE(std::string(order.message()).find("it comes earlier"), std::string::npos) << order.message();
    // Messages count lines from 1, unlike the index that FindLastLine returns.
    const ::testing::AssertionResult present = LacksLine(log, Line("step 4"));
    ASSERT_FALSE(present);
    EXPECT_NE(std::string(present.message()).find("at line 4"), std::string::npos) << present.message();
    // Finding more than the wanted number fails as well: seven lines hold "step 2" and one was
    // asked for.
    const ::testing::AssertionResult count = HasLines(log, Holding("step 2"), 1);
    ASSERT_FALSE(count);
    EXPECT_NE(std::string(count.message()).find("7 found (at lines 2, 20, 21"), std::string::npos)
        << count.message();
}

// An exact run: these lines and no others between them. The same log
// passes InOrder where an extra line makes the exact check fail, and the
// failure names the line that did not belong.
TEST(Harness, ExactRunsTakeTheseLinesAndNoOthers)
{
    const std::wstring path = FreshDir(L"harness-exact") + L"\\probe.log";
    const char* const bodies[] = {"Begin(1): start", "Step(2): one", "Step(3): two", "Step(4): three",
                                  "Step(5): one", "Stop log."};
    std::string text;
    for (const char* b : bodies)
        text += std::string("2026-12-24 19:45:08.123 | ") + b + "\r\n";
    ASSERT_TRUE(WriteBytes(path, text));
    const Log log = ReadLog(path);
    ASSERT_EQ(log.lines.size(), 6u);

    struct ExactCase {
        const char* what;
        bool wholeLog;
        std::vector<LineMatch> ms;
        int from;
        const char* failure;  // nullptr: passes; else part of the message
    };
    const ExactCase cases[] = {
        {"a run inside the log", false, {Line("one"), Line("two")}, 0, nullptr},
        {"a line between fails", false, {Line("one"), Line("three")}, 0,
         "line 3 is \"Step(3): two\" where \"three\" was wanted"},
        {"a missing optional entry", false, {Line("one"), Optional(Line("absent")), Line("two")}, 0, nullptr},
        {"an optional entry that is there", false, {Line("one"), Optional(Line("two")), Line("three")}, 0, nullptr},
        // Taken greedily, the optional entry would eat the line the next one needs.
        {"an optional entry matching the next one's line", false,
         {Line("one"), Optional(Holding("tw")), Line("two"), Line("three")}, 0, nullptr},
        {"the log ends first", false, {Line("three"), Line("one"), Line("Stop log."), Line("more")}, 0,
         "the log ends after line 6 where \"more\" was wanted"},
        {"the run starts from a given line", false, {Line("one"), Line("Stop log.")}, 2, nullptr},
        {"no start from that line on", false, {Line("start")}, 1, "to start the exact run"},
        {"the whole log", true,
         {Line("Begin", "start"), Line("one"), Line("two"), Line("three"), Line("one"), Line("Stop log.")}, 0, nullptr},
        {"a line left after the whole log's entries", true,
         {Line("start"), Line("one"), Line("two"), Line("three"), Line("one")}, 0,
         "line 6 comes after the last entry: Stop log."},
        {"the whole log starts at its first line", true, {Line("one"), Line("two")}, 0,
         "line 1 is \"Begin(1): start\" where \"one\" was wanted"},
        {"an optional first entry cannot anchor a run", false, {Optional(Line("one"))}, 0, "starts with a line it must have"},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ::testing::AssertionResult r = c.wholeLog ? WholeLog(log, c.ms) : Exactly(log, c.ms, c.from);
        if (!c.failure) {
            EXPECT_TRUE(r);
            // Leaves before the search below, which would otherwise be given a null pointer.
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_NE(std::string(r.message()).find(c.failure), std::string::npos) << r.message();
    }
    // What InOrder lets through, the exact run does not.
    EXPECT_TRUE(InOrder(log, {Line("one"), Line("three")}));
    // The failure shows the run, the line that did not belong marked.
    const ::testing::AssertionResult extra = Exactly(log, {Line("one"), Line("three")});
    EXPECT_NE(std::string(extra.message()).find("> | Step(3): two\n"), std::string::npos) << extra.message();
}

// A box the test did not take as expected fails the test at the session's
// end, named in the failure; the session still ends the program through Exit.
TEST(Harness, SessionFailsOnABoxTheTestDidNotExpect)
{
    Session session;
    TargetShape shape;
    shape.showCmd = SW_SHOWMAXIMIZED;  // refused with a box
    TargetWindow target(shape);
    target.Activate();
    WithChord('C');
    // The box is awaited but deliberately not pressed, so that it is still open when the session
    // ends. Its details are not needed, hence the null pointer.
    ASSERT_TRUE(WaitForBox(session.pid(), UserText("app_name"), nullptr));
    // Built from the program's own texts, so the check does not depend on their wording.
    const std::string named =
        "a box the test did not expect: [" + Utf8(UserText("app_name")) + "] " + Utf8(UserText("err_wndstate"));
    // The macro takes the failure in, so this test passes only if End reports exactly one
    // non-fatal failure with this text. It sees failures from the calling thread, so End has to
    // report on this one.
    EXPECT_NONFATAL_FAILURE(session.End(), named);
    EXPECT_FALSE(session.Running());
    // Shows that the program left through its menu and was not simply killed with the box still
    // open.
    EXPECT_TRUE(HasLine(session.ReadLog(), Line("Pressed the 'Exit' menuitem")));
    EXPECT_TRUE(StartsAndStops(session.ReadLog()));
}

// A box the options' answer answers is pressed as it appears and counts as
// expected; one it leaves still fails the test.
TEST(Harness, SessionTakesTheBoxesItsAnswerAnswers)
{
    // The same steps run twice, with a new session for each: first the answer presses OK, then it
    // leaves the box alone.
    for (const bool fAnswer : {true, false}) {
        SCOPED_TRACE(fAnswer ? "answered" : "left");
        SessionOptions options;
        // The answer function holds a reference to this list, so it must be declared before the
        // session and outlive it.
        std::vector<std::wstring> offered;
        options.answer = [&offered, fAnswer](const BoxInfo& b) {
            offered.push_back(b.text);
            // A button id is pressed by the session; 0 means that the box is left as it is.
            return fAnswer ? IDOK : 0;
        };
        Session session(options);
        TargetShape shape;
        shape.showCmd = SW_SHOWMAXIMIZED;  // refused with a box
        TargetWindow target(shape);
        target.Activate();
        WithChord('C');
        // The box counts as seen whether or not it is answered, so this wait suits both passes.
        ASSERT_TRUE(WaitUntil([&] { return session.SeenBoxes().size() == 1; }));
        if (fAnswer) {
            // Nothing in the test presses the button, so the box can go only through the answer.
            EXPECT_TRUE(WaitUntil([&] { return Boxes(session.pid()).empty(); })) << DescribeBoxes(session.pid());
            session.End();
        } else {
            // Gives a wrong press time to happen before the box is counted.
            Settle(500);
            EXPECT_EQ(Boxes(session.pid()).size(), 1u) << "a box the answer left was pressed";
            EXPECT_NONFATAL_FAILURE(session.End(), "a box the test did not expect");
        }
        // One entry means that the function was asked once about the box, even in the pass where
        // it stayed open. The list is compared after End, when no more boxes can be offered.
        EXPECT_EQ(offered, std::vector<std::wstring>{UserText("err_wndstate")});
        // Either way the program must have stopped in an orderly manner, also where the box was
        // left for End to deal with.
        EXPECT_TRUE(StartsAndStops(session.ReadLog()));
    }
}

}  // namespace
