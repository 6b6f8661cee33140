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

void Session::Start(const SessionOptions& o)
{
    p = StartProgram(o.args, o.exe, o.dir);
    if (!p) {
        ADD_FAILURE() << Utf8(o.exe) << " could not be copied or started (from "
                      << Utf8(ProgramPath(o.exe)) << ")";
        p.reset(new Program);
        ended = true;
        throw SessionNotStarted();
    }
    // Recorded only: a box is answered by the test that expects it.
    watcher.reset(new BoxWatcher(p->pid, LeaveOpen));
    if (o.waitReady) {
        const ::testing::AssertionResult ready = WaitReady(*p);
        if (!ready) {
            ADD_FAILURE() << ready.message();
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
    return owner == p->pid ? hwnd : nullptr;
}

bool Session::Running() const
{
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

::testing::AssertionResult Session::WaitBox(const std::wstring& caption, BoxInfo* out, DWORD timeoutMs)
{
    BoxInfo box;
    if (!WaitForBox(p->pid, caption, &box, timeoutMs))
        return ::testing::AssertionFailure() << "no box captioned \"" << Utf8(caption) << "\" within "
                                             << timeoutMs << " ms\n" << State();
    Expect(box.hwnd);
    if (out)
        *out = box;
    return ::testing::AssertionSuccess();
}

void Session::Expect(HWND box)
{
    if (box && !Expected(box))
        expected.push_back(box);
}

bool Session::Expected(HWND box) const
{
    return std::find(expected.begin(), expected.end(), box) != expected.end();
}

std::vector<BoxInfo> Session::SeenBoxes() const
{
    return watcher ? watcher->Seen() : std::vector<BoxInfo>();
}

DWORD Session::WaitExit(DWORD timeoutMs)
{
    const DWORD code = qv::WaitExit(*p, timeoutMs);
    if (code != STILL_ACTIVE)
        endedByTest = true;
    return code;
}

std::string Session::State(size_t lastLines) const
{
    return ProgramState(*p, lastLines);
}

void Session::End()
{
    if (ended)
        return;
    ended = true;
    ReleaseAllInput();

    // Boxes that came and went, and boxes still open, that the test did not expect.
    const bool running = Running();
    std::vector<BoxInfo> open = running ? Boxes(p->pid) : std::vector<BoxInfo>();
    std::vector<BoxInfo> unexpected;
    for (const BoxInfo& b : SeenBoxes())
        if (!Expected(b.hwnd))
            unexpected.push_back(b);
    for (const BoxInfo& b : open)
        if (!Expected(b.hwnd) && std::none_of(unexpected.begin(), unexpected.end(),
                                              [&](const BoxInfo& u) { return u.hwnd == b.hwnd; }))
            unexpected.push_back(b);
    watcher.reset();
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
    WaitUntil([&] { return Boxes(p->pid).empty(); }, 2000);
    CloseAllBoxes(p->pid);

    const HWND hMain = MainWindow();
    if (!hMain) {
        ADD_FAILURE() << "the program runs without its window, so Exit cannot reach it\n" << State();
        Kill(*p);
        return;
    }
    PostMessageW(hMain, WM_COMMAND, IDM_EXIT, 0);
    const DWORD code = qv::WaitExit(*p, 10000);
    if (code == STILL_ACTIVE) {
        ADD_FAILURE() << "the program did not end within 10 s of Exit\n" << State();
        CloseAllBoxes(p->pid);
        Kill(*p);
        return;
    }
    EXPECT_EQ(code, 0u) << "exit code after Exit\n" << State();
    const Log log = ReadLog();
    EXPECT_TRUE(!log.lines.empty() && log.lines.back().message == kStopLine)
        << "the log does not end with \"" << kStopLine << "\" after Exit\n" << LastLines(log);
}

}  // namespace qv
