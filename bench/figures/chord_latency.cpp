// How quick the chord is: from the C key-down (SendInput) to the moment the
// target, a window of the benchmark, receives WM_EXITSIZEMOVE, the end of
// the move. Quorvane.exe beside three references of the bare program that
// centre the window themselves: inside their keyboard hook (the quickest a
// chord can be), from their window after a post on the same thread, and
// from their window after a post from a hook thread. Only one program's
// hooks may be in at a time (each would take the chord), so they take
// turns in blocks, and every block is a fresh start.
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"

#include <cstdio>
#include <functional>

namespace bench {

namespace {

const int kChords = 200;
const int kBlocks = 4;
const DWORD kStepMs = 10;

struct Contender {
    std::string label;
    std::function<std::unique_ptr<qv::Program>()> start;
    std::vector<double> ms;
    int missed = 0;
};

// One chord: LCtrl, LWin, then C, timed from the C key-down; the target
// starts each chord away from the centre.
void OneChord(const StampedWindow& target, int i, Contender& c)
{
    target.MoveTo(20 + (i % 7) * 15, 30 + (i % 3) * 10);
    target.Arm(POINT{LONG_MIN, LONG_MIN});
    Sleep(20);
    qv::KeyDown(VK_LCONTROL);
    Sleep(kStepMs);
    qv::KeyDown(VK_LWIN);
    Sleep(kStepMs);
    const long long t0 = Now();
    qv::KeyDown('C');
    const long long t1 = target.WaitExitSizeMove(2000);
    qv::KeyUp('C');
    Sleep(kStepMs);
    qv::KeyUp(VK_LWIN);
    Sleep(kStepMs);
    qv::KeyUp(VK_LCONTROL);
    if (t1)
        c.ms.push_back(Ms(t0, t1));
    else
        ++c.missed;
}

}  // namespace

void ChordLatency(const Builds& also)
{
    std::vector<Contender> contenders;
    contenders.push_back({"bare, moves in its hook", [] { return StartBare(L"/inhook"); }, {}, 0});
    contenders.push_back({"bare, posts on its thread", [] { return StartBare(L"/posted"); }, {}, 0});
    contenders.push_back({"bare, posts from a thread", [] { return StartBare(L"/postedthread"); }, {}, 0});
    contenders.push_back({"Quorvane.exe /noupdate", [] { return StartQuorvane(L"", L"/noupdate"); }, {}, 0});
    for (const std::wstring& exe : also)
        contenders.push_back({qv::Utf8(Label(exe, L"/noupdate")), [exe] { return StartQuorvane(exe, L"/noupdate"); }, {},
                              0});

    StampedWindow target(RECT{20, 30, 420, 330}, true);
    const int perBlock = kChords / kBlocks;
    for (int block = 0; block < kBlocks; ++block) {
        for (Contender& c : contenders) {
            std::unique_ptr<qv::Program> p = c.start();
            if (!p) {
                c.missed += perBlock;
                continue;
            }
            target.Activate();
            for (int i = 0; i < perBlock; ++i)
                OneChord(target, block * perBlock + i, c);
            Stop(p);
        }
    }

    std::printf("chord latency, C key-down to the target's WM_EXITSIZEMOVE (%d chords each, in %d blocks)\n",
                kChords, kBlocks);
    const Spread ref = SpreadOf(contenders[0].ms);
    for (const Contender& c : contenders) {
        const Spread s = SpreadOf(c.ms);
        std::printf("  %-44s median %6.2f ms, p99 %6.2f ms, worst %6.2f ms, best %5.2f ms; x%.2f (median), "
                    "x%.2f (p99)",
                    (c.label + ":").c_str(), s.median, s.p99, s.worst, s.best, Ratio(s.median, ref.median),
                    Ratio(s.p99, ref.p99));
        if (c.missed)
            std::printf("; %d never moved", c.missed);
        std::printf("\n");
    }
    std::printf("  (x: against the bare program that moves in its hook)\n");
}

}  // namespace bench
