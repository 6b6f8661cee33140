// "/autocenter": the time from a new window's first showing to the moment
// it stands centred, for this build and each other one, on its own (no
// other program measured beside it). The program waits a set time after
// the showing before it centres, so the figure is that wait and what the
// system adds: where the showing is reported at once (Windows, Wine 10),
// the move itself; where only the creation is (Wine 8), the look that
// finds the showing too.
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"

#include <cstdio>
#include <string>

namespace bench {

namespace {

const int kWindows = 50;

std::string SystemName()
{
    using WineVersion = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    void* const proc = ntdll ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")) : nullptr;
    const auto version = reinterpret_cast<WineVersion>(proc);
    return version ? std::string("Wine ") + version() : std::string("Windows");
}

}  // namespace

void ShownToCentred(const Builds& also)
{
    std::printf("new window shown to centred, \"/autocenter\" (%d plain windows each, one at a time; %s)\n", kWindows,
                SystemName().c_str());
    Builds exes = {L""};
    exes.insert(exes.end(), also.begin(), also.end());
    for (const std::wstring& exe : exes) {
        std::unique_ptr<qv::Program> p = StartQuorvane(exe, L"/noupdate /autocenter");
        if (!p)
            continue;
        std::vector<double> ms;
        int missed = 0;
        for (int i = 0; i < kWindows; ++i) {
            const int x = 40 + (i % 5) * 30, y = 50 + (i % 3) * 20, width = 400, height = 300;
            StampedWindow w(RECT{x, y, x + width, y + height}, false);
            // A program opens its window hidden and shows it once it is
            // set up; its creation reaches Quorvane meanwhile.
            Sleep(50);
            w.Arm(qv::CentreIn(qv::MonitorOf(w.hwnd()).rcWork, width, height));
            const long long shown = w.Show();
            const long long placed = w.WaitPlace(2000);
            if (placed)
                ms.push_back(Ms(shown, placed));
            else
                ++missed;
            if (ms.empty() && missed == 3)
                break;
            Sleep(100);
        }
        Stop(p);
        const Spread s = SpreadOf(ms);
        std::printf("  %-44s", (qv::Utf8(Label(exe, L"")) + ":").c_str());
        if (s.n)
            std::printf(" median %6.2f ms, worst %6.2f ms, best %6.2f ms", s.median, s.worst, s.best);
        std::printf(" (%d of %d centred)\n", static_cast<int>(s.n), static_cast<int>(s.n) + missed);
    }
}

}  // namespace bench
