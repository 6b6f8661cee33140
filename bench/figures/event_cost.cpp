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
const int kRounds = 3;

struct Contender {
    std::string label;
    std::function<std::unique_ptr<qv::Program>()> start;
    std::vector<double> keyNs, mouseNs;
};

// CPU time of the process per event of the stream, in ns; negative when
// the process could not be read.
double PerEvent(const LinuxSide& side, const std::function<void(int)>& send)
{
    const unsigned long long before = side.CpuNs();
    for (int i = 0; i < kEvents; ++i) {
        send(i);
        Sleep(1);
    }
    // What the events left to do afterwards (a check armed by the last key) counts too.
    Sleep(500);
    return double(side.CpuNs() - before) / kEvents;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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
            c.keyNs.push_back(PerEvent(side, [](int i) {
                // Letters down and up, as in ordinary typing; none of them a chord.
                static const WORD kLetters[] = {'A', 'S', 'D', 'F', 'J', 'K', 'L', 'E'};
                const WORD vk = kLetters[(i / 2) % ARRAYSIZE(kLetters)];
                if (i & 1)
                    qv::KeyUp(vk);
                else
                    qv::KeyDown(vk);
            }));
            c.mouseNs.push_back(PerEvent(side, [](int i) { qv::MouseMove(300 + (i & 1) * 40, 300 + (i & 2) * 20); }));
            Stop(p);
        }
    }
    const Contender& bare = contenders[1];
    for (const Contender& c : contenders)
        std::printf("  %-36s key %7.1f us, mouse move %7.1f us; x%.3f, x%.3f\n", (c.label + ":").c_str(),
                    Median(c.keyNs) / 1000, Median(c.mouseNs) / 1000, Ratio(Median(c.keyNs), Median(bare.keyNs)),
                    Ratio(Median(c.mouseNs), Median(bare.mouseNs)));
    std::printf("  (x: against the bare program with its hooks on a thread)\n");
}

}  // namespace bench
