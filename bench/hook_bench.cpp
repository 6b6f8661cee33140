// Figures for the cost of the program's hooks.
//  1. Cost per event of KeyboardHookProc and MouseHookProc for a stream of
//     ordinary events (letters, mouse moves), beside a pass-through hook
//     that only calls CallNextHookEx, as a ratio.
//  2. Time from the C press of a real chord to the target window being at
//     its new place, on the running Quorvane.exe (median and worst).
// Prints figures; asserts nothing.
#include "placement/placement.h"
#include "tests/helpers/harness.h"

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

void HookCost()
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

void ChordLatency(int rounds)
{
    auto program = qv::StartProgram(L"/noupdate");
    if (!qv::WaitReady(*program)) {
        std::printf("chord latency: Quorvane.exe did not start\n");
        return;
    }
    qv::TargetShape shape;
    shape.x = 10;
    shape.y = 10;
    qv::TargetWindow target(shape);
    target.Activate();

    std::vector<double> ms;
    qv::KeyDown(VK_LCONTROL);
    qv::KeyDown(VK_LWIN);
    qv::Settle(100);
    for (int i = 0; i < rounds; ++i) {
        SetWindowPos(target.hwnd(), nullptr, 10 + i % 7, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        qv::Settle(20);
        const RECT before = target.Rect();
        LARGE_INTEGER t0, t1;
        QueryPerformanceCounter(&t0);
        qv::KeyDown('C');
        bool moved = false;
        for (;;) {
            const RECT now = target.Rect();
            QueryPerformanceCounter(&t1);
            if (now.left != before.left || now.top != before.top) {
                moved = true;
                break;
            }
            if (Seconds(t0, t1) > 2.0)
                break;
            Sleep(0);
        }
        qv::KeyUp('C');
        if (moved)
            ms.push_back(Seconds(t0, t1) * 1000.0);
        qv::Settle(20);
    }
    qv::KeyUp(VK_LWIN);
    qv::KeyUp(VK_LCONTROL);
    qv::Kill(*program);

    if (ms.empty()) {
        std::printf("chord latency: the window never moved\n");
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("chord C press to window moved (%zu of %d rounds moved)\n", ms.size(), rounds);
    std::printf("  median %.2f ms, worst %.2f ms, best %.2f ms\n", ms[ms.size() / 2], ms.back(), ms.front());
}

}  // namespace

int main()
{
    HookCost();
    ChordLatency(60);
    return 0;
}
