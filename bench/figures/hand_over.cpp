// How quick an action from the command line is: from the moment a second
// start of Quorvane.exe with "/center" is created to the moment the
// target, a window of the benchmark, receives WM_EXITSIZEMOVE, beside the
// chord's key-down to the same moment, on the same running copy, taking
// turns. A launcher's key costs the chord's time plus a process start;
// a start with no copy running (the key pressed before Quorvane runs) is
// timed the same way, from creation to the move, less often.
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"

#include <cstdio>

namespace bench {

namespace {

const int kRounds = 50;
const int kAloneRounds = 10;
const DWORD kStepMs = 10;

struct Row {
    const char* label;
    std::vector<double> ms;
    int missed = 0;
};

void Print(const Row& r)
{
    const Spread s = SpreadOf(r.ms);
    std::printf("  %-46s median %7.2f ms, worst %7.2f ms, best %7.2f ms (%zu)", (std::string(r.label) + ":").c_str(),
                s.median, s.worst, s.best, s.n);
    if (r.missed)
        std::printf("; %d never moved", r.missed);
    std::printf("\n");
}

void Take(Row& r, long long t0, long long t1)
{
    if (t1)
        r.ms.push_back(Ms(t0, t1));
    else
        ++r.missed;
}

// The target away from the centre, in front, waiting for its next move.
void Ready(const StampedWindow& target, int i)
{
    target.MoveTo(20 + (i % 7) * 15, 30 + (i % 3) * 10);
    target.Arm(POINT{LONG_MIN, LONG_MIN});
    Sleep(20);
}

}  // namespace

void HandOverLatency(const Builds&)
{
    Row handed = {"second start /center, copy running", {}, 0};
    Row chord = {"chord, the same copy", {}, 0};
    Row alone = {"start /noupdate /center, no copy running", {}, 0};

    StampedWindow target(RECT{20, 30, 420, 330}, true);
    std::unique_ptr<qv::Program> copy = StartQuorvane(L"", L"/noupdate");
    if (!copy) {
        std::printf("hand-over latency: Quorvane.exe did not start\n");
        return;
    }
    target.Activate();
    for (int i = 0; i < kRounds; ++i) {
        Ready(target, i);
        const long long t0 = Now();
        std::unique_ptr<qv::Program> second = qv::StartProgram(L"/center", L"Quorvane.exe", copy->dir);
        Take(handed, t0, second ? target.WaitExitSizeMove(5000) : 0);
        if (second)
            qv::WaitExit(*second, 5000);

        Ready(target, i + 1);
        qv::KeyDown(VK_LCONTROL);
        Sleep(kStepMs);
        qv::KeyDown(VK_LWIN);
        Sleep(kStepMs);
        const long long c0 = Now();
        qv::KeyDown('C');
        Take(chord, c0, target.WaitExitSizeMove(2000));
        qv::KeyUp('C');
        Sleep(kStepMs);
        qv::KeyUp(VK_LWIN);
        Sleep(kStepMs);
        qv::KeyUp(VK_LCONTROL);
    }
    Stop(copy);

    for (int i = 0; i < kAloneRounds; ++i) {
        Ready(target, i);
        target.Activate();
        const long long t0 = Now();
        std::unique_ptr<qv::Program> first = qv::StartProgram(L"/noupdate /center");
        Take(alone, t0, first ? target.WaitExitSizeMove(10000) : 0);
        Stop(first);
    }

    std::printf("action latency, to the target's WM_EXITSIZEMOVE: from the start's process creation, or from the "
                "chord's C key-down\n");
    Print(handed);
    Print(chord);
    Print(alone);
}

}  // namespace bench
