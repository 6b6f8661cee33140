// A log on a disk that stalls (a slow share, a USB stick, a scanning
// antivirus) must cost the rest of the desktop nothing. The program runs
// from a file system on which, while its "stall" file exists, every write
// of a *.log file takes two seconds (slowfs.py, mounted by this suite's
// fixture). A chord then keeps the program's window procedure writing
// for some twenty seconds; meanwhile keys typed into another program must
// arrive at once, every one of them, and the chord must still be carried
// out, its log lines complete and in order.
#include "tests/helpers/session.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the fixture gives every log write while stalled.
const double kStallMs = 2000;
// A key typed elsewhere must arrive within this, stall or none.
const double kKeyBoundMs = 500;

double NowMs()
{
    static const LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(freq.QuadPart);
}

// The mount's Windows path, built in by this suite's CMakeLists; the
// fixture must have mounted it.
std::wstring SlowFsRoot()
{
    return QV_SLOWFS_W;
}

// Switches the stall on or off: the file system looks for this file.
bool SetStall(bool on)
{
    const std::wstring flag = SlowFsRoot() + L"\\stall";
    if (on)
        return qv::WriteBytes(flag, "");
    return DeleteFileW(flag.c_str()) != 0;
}

class SlowLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(qv::FileExists(SlowFsRoot()))
            << "the stalling file system is not mounted at " << qv::Utf8(SlowFsRoot())
            << " (ctest runs its fixture, slowlog.mount, first)";
        // One folder per run, beside nothing else of the program.
        runDir = SlowFsRoot() + L"\\run-" + std::to_wstring(GetTickCount64());
        ASSERT_TRUE(qv::MakeDirs(runDir));
    }
    void TearDown() override
    {
        SetStall(false);
    }
    std::wstring runDir;
};

TEST_F(SlowLog, KeysTypedElsewhereArriveAtOnceWhileTheChordsLinesAreWritten)
{
    qv::SessionOptions options;
    options.dir = runDir;
    qv::Session s(options);

    qv::TargetShape chordShape;  // 800 x 600 at 100, 100
    chordShape.title = L"Quorvane slow-log chord target";
    qv::TargetWindow chordTarget(chordShape);
    qv::TargetShape typingShape;
    typingShape.x = 1000;
    typingShape.y = 500;
    typingShape.width = 400;
    typingShape.height = 300;
    typingShape.title = L"Quorvane slow-log typing target";
    qv::TargetWindow typingTarget(typingShape);

    chordTarget.Activate();
    ASSERT_TRUE(SetStall(true));
    qv::WithChord('C');

    // The window procedure now writes one line every two seconds; the
    // keys go to another window meanwhile, spread over the first half of
    // the stall.
    typingTarget.Activate();
    const std::vector<WORD> typed = {'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'E', 'S', 'L', 'O', 'W'};
    std::vector<double> latencies;
    for (size_t i = 0; i < typed.size(); ++i) {
        const double t0 = NowMs();
        qv::KeyDown(typed[i]);
        const bool arrived = qv::WaitUntil([&] { return typingTarget.KeyDowns().size() > i; }, 10000);
        latencies.push_back(NowMs() - t0);
        qv::KeyUp(typed[i]);
        ASSERT_TRUE(arrived) << "key " << i << " never reached the typing target";
        qv::Settle(700);
    }

    const std::vector<WPARAM> received = typingTarget.KeyDowns();
    EXPECT_EQ(std::vector<WPARAM>(typed.begin(), typed.end()), received)
        << "keys typed during the stall were lost, doubled or reordered";
    for (size_t i = 0; i < latencies.size(); ++i)
        EXPECT_LT(latencies[i], kKeyBoundMs) << "key " << i << " took " << latencies[i] << " ms";
    const double worst = *std::max_element(latencies.begin(), latencies.end());
    std::printf("keys typed during a %.0f ms log stall: worst %.1f ms, first %.1f ms\n",
                kStallMs, worst, latencies.front());
    RecordProperty("worst_key_ms", std::to_string(worst));

    // The chord is carried out once its lines before the move are written.
    const RECT work = qv::MonitorOf(chordTarget.hwnd()).rcWork;
    const POINT want = qv::CentreIn(work, chordShape.width, chordShape.height);
    ASSERT_TRUE(qv::WaitMovedTo(chordTarget, want, s.program(), 40000));
    EXPECT_TRUE(qv::HasLine(s.ReadLog(), qv::Matching("MoveWindowToMonitorCenter", "Moving the window to -?\\d+, -?\\d+")))
        << "the window moved before its line was written";

    ASSERT_TRUE(SetStall(false));
    ASSERT_TRUE(s.WaitForLine(qv::Line("Exit from the MoveWindowToMonitorCenter() function"), 1, 10000));
    const qv::Log log = s.ReadLog();
    EXPECT_TRUE(qv::InOrder(log, {
        qv::Line("wWinMain", "The keyboard hook was successfully installed"),
        qv::Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"),
        qv::Line("Entering the IsWindowApprooved() function"),
        qv::Matching("IsWindowApprooved", "Window handle: 0x[0-9A-F]{16}\\. Title: 'Quorvane slow-log chord target'"),
        qv::Line("IsWindowApprooved", "The window is approved!"),
        qv::Line("Exit from the IsWindowApprooved() function"),
        qv::Line("Entering the MoveWindowToMonitorCenter() function"),
        qv::Matching("MoveWindowToMonitorCenter", "Moving the window from -?\\d+, -?\\d+"),
        qv::Matching("MoveWindowToMonitorCenter", "Moving the window to -?\\d+, -?\\d+"),
        qv::Line("Exit from the MoveWindowToMonitorCenter() function"),
    }));
    EXPECT_TRUE(qv::HasLines(log, qv::Holding("Pressed LCTRL + LWIN"), 1));
    // The C press was swallowed, and nothing typed went to the chord's window.
    const std::vector<WPARAM> chordKeys = chordTarget.KeyDowns();
    for (const WORD k : typed)
        EXPECT_EQ(std::count(chordKeys.begin(), chordKeys.end(), k), 0) << "key " << char(k);
    EXPECT_EQ(std::count(chordKeys.begin(), chordKeys.end(), 'C'), 0);
}

}  // namespace
