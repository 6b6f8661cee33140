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
        int missed = 0;
        const std::vector<double> ms = TimeNewWindowsCentred(kWindows, &missed);
        Stop(p);
        const Spread s = SpreadOf(ms);
        std::printf("  %-44s", (qv::Utf8(Label(exe, L"")) + ":").c_str());
        if (s.n)
            std::printf(" median %6.2f ms, worst %6.2f ms, best %6.2f ms", s.median, s.worst, s.best);
        std::printf(" (%d of %d centred)\n", static_cast<int>(s.n), static_cast<int>(s.n) + missed);
    }
}

}  // namespace bench
