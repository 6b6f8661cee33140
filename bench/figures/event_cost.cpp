// What each key and mouse event costs the whole running program, not only
// its hook procedure: the CPU time all its threads spend (the hook thread,
// and the main window that raw input wakes for every key), per event
// injected with SendInput into a window of the benchmark, beside the bare
// program with two pass-through hooks on a thread of their own.
//
// The events come one at a time, about a millisecond apart, as typing and
// mouse moves do: a burst sent at once would let the program read many
// messages per wake-up and look cheaper than it is.
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

namespace {

const int kEvents = 3000;
const int kRounds = 5;

struct Cost {
    double all = 0;   // ns per event, all threads
    double main = 0;  // of which the main thread's
};

struct Contender {
    std::string label;
    std::function<std::unique_ptr<qv::Program>()> start;
    std::vector<Cost> keys, moves;
};

Cost PerEvent(const LinuxSide& side, const std::function<void(int)>& send)
{
    const unsigned long long all = side.CpuNs(), main = side.MainCpuNs();
    for (int i = 0; i < kEvents; ++i) {
        send(i);
        Sleep(1);
    }
    // What the events left to do afterwards (a check armed by the last key) counts too.
    Sleep(500);
    return Cost{double(side.CpuNs() - all) / kEvents, double(side.MainCpuNs() - main) / kEvents};
}

// The round of the median cost, with its main thread's share.
Cost Median(std::vector<Cost> v)
{
    std::sort(v.begin(), v.end(), [](const Cost& a, const Cost& b) { return a.all < b.all; });
    return v.empty() ? Cost{} : v[v.size() / 2];
}

}  // namespace

void EventCost(const Builds& also)
{
    std::printf("CPU time of the whole process per injected event (%d events 1 ms apart, median of %d rounds)\n",
                kEvents, kRounds);
    std::vector<Contender> contenders = {
        {"Quorvane.exe /noupdate", [] { return StartQuorvane(L"", L"/noupdate"); }, {}, {}},
        {"bare, hooks on a thread", [] { return StartBare(L"/hookthread"); }, {}, {}},
    };
    for (const std::wstring& exe : also)
        contenders.push_back({qv::Utf8(Label(exe, L"/noupdate")), [exe] { return StartQuorvane(exe, L"/noupdate"); },
                              {}, {}});
    StampedWindow target(RECT{200, 200, 600, 500}, true);
    // The rounds take turns, so a machine that gets busier weighs on all alike.
    for (int round = 0; round < kRounds; ++round) {
        for (Contender& c : contenders) {
            std::unique_ptr<qv::Program> p = c.start();
            if (!p)
                continue;
            const LinuxSide side(*p);
            if (!side.found()) {
                std::printf("  %s: its Linux process was not found\n", c.label.c_str());
                Stop(p);
                continue;
            }
            target.Activate();
            Sleep(500);
            c.keys.push_back(PerEvent(side, [](int i) {
                // Letters down and up, as in ordinary typing; none of them a chord.
                static const WORD kLetters[] = {'A', 'S', 'D', 'F', 'J', 'K', 'L', 'E'};
                const WORD vk = kLetters[(i / 2) % ARRAYSIZE(kLetters)];
                if (i & 1)
                    qv::KeyUp(vk);
                else
                    qv::KeyDown(vk);
            }));
            c.moves.push_back(PerEvent(side, [](int i) { qv::MouseMove(300 + (i & 1) * 40, 300 + (i & 2) * 20); }));
            Stop(p);
        }
    }
    const Contender& bare = contenders[1];
    const Cost bareKey = Median(bare.keys), bareMove = Median(bare.moves);
    for (const Contender& c : contenders) {
        const Cost key = Median(c.keys), move = Median(c.moves);
        std::printf("  %-44s key %6.1f us (main thread %5.1f) x%.3f; mouse move %6.1f us (main thread %5.1f) x%.3f\n",
                    (c.label + ":").c_str(), key.all / 1000, key.main / 1000, Ratio(key.all, bareKey.all),
                    move.all / 1000, move.main / 1000, Ratio(move.all, bareMove.all));
    }
    std::printf("  (x: against the bare program with its hooks on a thread)\n");
}

}  // namespace bench
