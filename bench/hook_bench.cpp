// The benchmark: prints figures, asserts nothing.
//   qv_bench_hook_bench.exe [SET]... [--also EXE]...
// SET is one of the sets below (all of them when none is named); each
// --also names another build's Quorvane.exe, measured beside this
// build's in the sets that compare programs (events, chord, memory,
// rest, autocenter; the last two one build after the other).
//   hooks       cost per event of KeyboardHookProc and MouseHookProc called
//               directly for a stream of ordinary events, beside a
//               pass-through hook that only calls CallNextHookEx;
//   events      the CPU time of the whole running program per injected
//               event (figures/event_cost.cpp);
//   chord       the chord's latency beside references (figures/chord_latency.cpp);
//   memory      memory before and after a first chord, for each build
//               (figures/at_rest.cpp, as the next two);
//   rest        memory and wake-ups at rest, before and after a chord;
//   autocenter  the same with "/autocenter", and how quickly a new window
//               stands centred;
//   newwindow   a new window's first showing to its centred place, for each
//               build (figures/new_window.cpp);
//   handover    a second start's "/center" beside the chord (figures/hand_over.cpp).
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"
#include "placement/placement.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

LRESULT CALLBACK PassThroughHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b)
{
    static LARGE_INTEGER freq = [] { LARGE_INTEGER f; QueryPerformanceFrequency(&f); return f; }();
    return double(b.QuadPart - a.QuadPart) / double(freq.QuadPart);
}

// Nanoseconds per call of hook over one stream of ordinary events.
template <typename Feed>
double NanosPerEvent(Feed feed, int events)
{
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    for (int i = 0; i < events; ++i)
        feed(i);
    QueryPerformanceCounter(&t1);
    return Seconds(t0, t1) * 1e9 / events;
}

}  // namespace

namespace bench {

void HookCallCost(const Builds&)
{
    // Under Wine CallNextHookEx is a server round trip of 10 to 60 us, by
    // how busy the machine is; short streams, many times over, find its
    // quiet moments.
    const int kEvents = 5000;
    const int kRounds = 21;
    KBDLLHOOKSTRUCT kb = {};
    MSLLHOOKSTRUCT ms = {};
    const LPARAM lpKb = reinterpret_cast<LPARAM>(&kb);
    const LPARAM lpMs = reinterpret_cast<LPARAM>(&ms);
    ResetChordState();

    // Letters typed down and up, as in ordinary typing.
    auto keys = [&](LRESULT (CALLBACK *proc)(int, WPARAM, LPARAM)) {
        return [=, &kb](int i) {
            kb.vkCode = 'A' + (i / 2) % 26;
            proc(HC_ACTION, (i & 1) ? WM_KEYUP : WM_KEYDOWN, lpKb);
        };
    };
    auto moves = [&](LRESULT (CALLBACK *proc)(int, WPARAM, LPARAM)) {
        return [=, &ms](int i) {
            ms.pt.x = i % 1920;
            ms.pt.y = i % 1080;
            proc(HC_ACTION, WM_MOUSEMOVE, lpMs);
        };
    };

    // The best of several rounds, so a stray preemption does not count;
    // the four streams take turns within each round, so a machine that
    // gets busier or quieter meanwhile weighs on all of them alike.
    double keyPass = 1e30, keyOurs = 1e30, mousePass = 1e30, mouseOurs = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        keyPass = std::min(keyPass, NanosPerEvent(keys(PassThroughHook), kEvents));
        keyOurs = std::min(keyOurs, NanosPerEvent(keys(KeyboardHookProc), kEvents));
        mousePass = std::min(mousePass, NanosPerEvent(moves(PassThroughHook), kEvents));
        mouseOurs = std::min(mouseOurs, NanosPerEvent(moves(MouseHookProc), kEvents));
    }
    std::printf("hook cost per event (best of %d rounds of %d events)\n", kRounds, kEvents);
    std::printf("  keyboard: KeyboardHookProc %.1f ns, pass-through %.1f ns, ratio %.3f\n",
                keyOurs, keyPass, keyOurs / keyPass);
    std::printf("  mouse:    MouseHookProc    %.1f ns, pass-through %.1f ns, ratio %.3f\n",
                mouseOurs, mousePass, mouseOurs / mousePass);
}

}  // namespace bench

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> sets, also;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--also" && i + 1 < argc) {
            std::wstring exe = argv[++i];
            also.push_back(exe[0] == L'/' ? qv::WinPath(qv::Utf8(exe)) : exe);
        } else {
            sets.push_back(arg);
        }
    }
    const struct {
        const wchar_t* name;
        void (*run)(const bench::Builds&);
    } kSets[] = {
        {L"hooks", bench::HookCallCost},
        {L"events", bench::EventCost},
        {L"chord", bench::ChordLatency},
        {L"memory", bench::MemoryAfterChord},
        {L"rest", bench::AtRest},
        {L"autocenter", bench::NewWindows},
        {L"newwindow", bench::ShownToCentred},  // figures/new_window.cpp
        {L"handover", bench::HandOverLatency},
    };
    for (const std::wstring& set : sets) {
        bool known = false;
        for (const auto& k : kSets)
            known = known || set == k.name;
        if (!known) {
            std::printf("unknown set %s (hooks, events, chord, memory, rest, autocenter, newwindow, handover)\n",
                        qv::Utf8(set).c_str());
            return 2;
        }
    }
    for (const auto& k : kSets) {
        if (!sets.empty() && std::find(sets.begin(), sets.end(), k.name) == sets.end())
            continue;
        k.run(also);
        std::fflush(stdout);
    }
    return 0;
}
