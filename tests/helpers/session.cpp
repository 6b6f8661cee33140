// One run of the real program per test: started and waited for, its boxes
// recorded, and ended through the tray menu's Exit with its end checked.
#include "tests/helpers/session.h"

#include <algorithm>

namespace qv {

Session::Session(const std::wstring& args)
{
    SessionOptions o;
    o.args = args;
    Start(o);
}

Session::Session(const SessionOptions& options)
{
    Start(options);
}

// Either leaves a running, watched program or records a failure and throws. Without waitReady it
// returns as soon as the process is started.
void Session::Start(const SessionOptions& o)
{
    p = StartProgram(o.args, o.exe, o.dir);
    if (!p) {
        ADD_FAILURE() << Utf8(o.exe) << " could not be copied or started (from "
                      << Utf8(ProgramPath(o.exe)) << ")";
        // Puts an empty Program in place, so p is never null, and marks the session ended, so End
        // has nothing to do.
        p.reset(new Program);
        ended = true;
        throw SessionNotStarted();
    }
    // Recorded, and answered only by the options' answer: any other box
    // is answered by the test that expects it.
    answer = o.answer;
    // `answer` is set before this line because the watcher may call Record from its own thread as
    // soon as it exists.
    watcher.reset(new BoxWatcher(p->pid, [this](const BoxInfo& b) { return Record(b); }));
    if (o.waitReady) {
        const ::testing::AssertionResult ready = WaitReady(*p, o.readyMs);
        if (!ready) {
            ADD_FAILURE() << ready.message();
            // The destructor does not run for an object whose constructor throws, so the program
            // is ended here.
            End();
            throw SessionNotStarted();
        }
    }
}

Session::~Session()
{
    End();
}

HWND Session::MainWindow() const
{
    const HWND hwnd = qv::MainWindow();
    DWORD owner = 0;
    if (hwnd)
        GetWindowThreadProcessId(hwnd, &owner);
    // Another instance may own the window that was found; then this session has none.
    return owner == p->pid ? hwnd : nullptr;
}

bool Session::Running() const
{
    // A wait of 0 ms only asks: a timeout means the process has not ended.
    return p->hProcess && WaitForSingleObject(p->hProcess, 0) == WAIT_TIMEOUT;
}

Log Session::ReadLog() const
{
    return qv::ReadLog(*p);
}

::testing::AssertionResult Session::WaitForLine(const LineMatch& m, int count, DWORD timeoutMs) const
{
    return qv::WaitForLine(*p, m, count, timeoutMs);
}

::testing::AssertionResult Session::SetUseWorkarea(bool on)
{
    const LineMatch changed = Matching("Changed 'Use workarea' option to (True|False)");
    const Log log = ReadLog();
    const int last = FindLastLine(log, changed);
    // Without such a line the option still has its starting value, on; otherwise the last line
    // tells the state.
    const bool now = last < 0 || log.lines[static_cast<size_t>(last)].message.find("True") != std::string::npos;
    if (now == on)
        return ::testing::AssertionSuccess();
    const HWND hMain = MainWindow();
    if (!hMain || !PostMessageW(hMain, WM_COMMAND, IDM_USEWORKAREA, 0))
        return ::testing::AssertionFailure() << "the Use workarea command could not be sent\n" << State();
    const LineMatch want = Line(std::string("Changed 'Use workarea' option to ") + (on ? "True" : "False"));
    // Counts from the log read before the command, so older lines do not satisfy the wait: with
    // two "True" lines already there, it waits for the third.
    return WaitForLine(want, CountLines(log, want) + 1);
}

::testing::AssertionResult Session::WaitBox(const std::wstring& caption, BoxInfo* out, DWORD timeoutMs)
{
    BoxInfo box;
    if (!WaitForBox(p->pid, caption, &box, timeoutMs))
        return ::testing::AssertionFailure() << "no box captioned \"" << Utf8(caption) << "\" within "
                                             << timeoutMs << " ms\n" << State();
    // Taken as expected even when the caller passes no `out`, so End will not report it.
    Expect(box.hwnd);
    if (out)
        *out = box;
    return ::testing::AssertionSuccess();
}

// Called by the watcher for a box it sees. The result is the button to press, or 0 to leave the
// box open.
int Session::Record(const BoxInfo& box)
{
    // Called before mu is taken: the mutex is not recursive, and an answer that calls Expect or
    // SeenBoxes would lock it again.
    const int id = answer ? answer(box) : 0;
    std::lock_guard<std::mutex> lock(mu);
    seen.push_back(box);
    // A box that was answered is expected from then on; the search keeps its handle from being
    // listed twice.
    if (id && std::find(expected.begin(), expected.end(), box.hwnd) == expected.end())
        expected.push_back(box.hwnd);
    return id;
}

void Session::Expect(HWND box)
{
    std::lock_guard<std::mutex> lock(mu);
    if (box && std::find(expected.begin(), expected.end(), box) == expected.end())
        expected.push_back(box);
}

bool Session::Expected(HWND box) const
{
    std::lock_guard<std::mutex> lock(mu);
    return std::find(expected.begin(), expected.end(), box) != expected.end();
}

bool Session::Recorded(HWND box) const
{
    std::lock_guard<std::mutex> lock(mu);
    return std::any_of(seen.begin(), seen.end(), [&](const BoxInfo& b) { return b.hwnd == box; });
}

std::vector<BoxInfo> Session::SeenBoxes() const
{
    std::lock_guard<std::mutex> lock(mu);
    // Returns a copy made under the lock, so the caller can walk it while the watcher goes on
    // adding.
    return seen;
}

DWORD Session::WaitExit(DWORD timeoutMs)
{
    const DWORD code = qv::WaitExit(*p, timeoutMs);
    // Only a real end counts. After a timeout endedByTest stays as it was, and End still sends
    // Exit to the program.
    if (code != STILL_ACTIVE)
        endedByTest = true;
    return code;
}

std::string Session::State(size_t lastLines) const
{
    return ProgramState(*p, lastLines);
}

// The order matters: the last boxes are recorded, the watcher stops, the boxes are judged, and
// only then are they closed and Exit sent. Closing first would lose boxes the test has to hear
// about.
void Session::End()
{
    if (ended)
        return;
    // Set before any work, so a second call, such as the destructor's after an explicit End, does
    // nothing.
    ended = true;
    ReleaseAllInput();

    // A box that has just appeared is read, and answered when the options
    // say so, before the watcher stops: it is judged as any other.
    if (Running())
        WaitUntil([&] {
            const std::vector<BoxInfo> now = Boxes(p->pid);
            // True at once when no box is open; otherwise it waits until the watcher has recorded
            // each open one.
            return std::all_of(now.begin(), now.end(), [&](const BoxInfo& b) { return Recorded(b.hwnd); });
        }, 2000);
    // From here on nothing answers boxes or adds to the record, so the lists below are final.
    watcher.reset();

    // Boxes that came and went, and boxes still open, that the test did not expect.
    const bool running = Running();
    std::vector<BoxInfo> open = running ? Boxes(p->pid) : std::vector<BoxInfo>();
    std::vector<BoxInfo> unexpected;
    for (const BoxInfo& b : SeenBoxes())
        if (!Expected(b.hwnd))
            unexpected.push_back(b);
    // A box still open was usually recorded as well; the search by handle keeps it from being
    // reported twice.
    for (const BoxInfo& b : open)
        if (!Expected(b.hwnd) && std::none_of(unexpected.begin(), unexpected.end(),
                                              [&](const BoxInfo& u) { return u.hwnd == b.hwnd; }))
            unexpected.push_back(b);
    for (const BoxInfo& b : unexpected)
        ADD_FAILURE() << "a box the test did not expect: [" << Utf8(b.caption) << "] " << Utf8(b.text) << "\n"
                      << State();
    if (!running) {
        if (!endedByTest)
            ADD_FAILURE() << "the program ended before the test's end, and the test did not end it\n"
                          << State();
        return;
    }
    // Escape's command closes every box and dialog without acting; the
    // program ends only once they are gone.
    for (const BoxInfo& b : open)
        PressButton(b.hwnd, IDCANCEL);
    // Gives the boxes up to 2 s to go by themselves; CloseAllBoxes then deals with those that
    // remain.
    WaitUntil([&] { return Boxes(p->pid).empty(); }, 2000);
    CloseAllBoxes(p->pid);

    const HWND hMain = MainWindow();
    if (!hMain) {
        ADD_FAILURE() << "the program runs without its window, so Exit cannot reach it\n" << State();
        Kill(*p);
        return;
    }
    // The tray menu's own command is posted to the window, so the program goes through its normal
    // way out.
    PostMessageW(hMain, WM_COMMAND, IDM_EXIT, 0);
    const DWORD code = qv::WaitExit(*p, 10000);
    if (code == STILL_ACTIVE) {
        ADD_FAILURE() << "the program did not end within 10 s of Exit\n" << State();
        // A box opened by Exit itself may be what holds the program, so boxes are closed before
        // the process is killed.
        CloseAllBoxes(p->pid);
        Kill(*p);
        return;
    }
    // Reached only after a regular end, since the branches that kill the program return before it.
    EXPECT_EQ(code, 0u) << "exit code after Exit\n" << State();
    const Log log = ReadLog();
    EXPECT_TRUE(!log.lines.empty() && log.lines.back().message == kStopLine)
        << "the log does not end with \"" << kStopLine << "\" after Exit\n" << LastLines(log);
}

}  // namespace qv
