// The program at rest beside the bare program: its memory (resident and
// private, summed over the process's mappings, as Linux sees the Wine
// process) and its wake-ups (the context switches of all its threads over
// a minute with no input and no timer due; a thread asleep in GetMessageW
// adds none), both before and after it has first acted: a chord, or with
// "/autocenter" the centring of new windows, whose own speed is measured
// on the way.
#include "bench/figures/figures.h"
#include "bench/figures/kit.h"

#include <cstdio>
#include <functional>

namespace bench {

namespace {

const DWORD kStartRestMs = 5000;
const DWORD kIdleMs = 60000;
const DWORD kAfterActMs = 2000;
const int kNewWindows = 50;

struct Resting {
    std::string label;
    std::unique_ptr<qv::Program> program;
    std::unique_ptr<LinuxSide> side;
    unsigned long long rss[2] = {}, anon[2] = {}, wakeUps[2] = {};
    int threads = 0;
};

void ReadMemory(std::vector<Resting>& all, int when)
{
    for (Resting& r : all) {
        r.rss[when] = r.side->Kib("Rss");
        r.anon[when] = r.side->Kib("Anonymous");
    }
}

void CountWakeUps(std::vector<Resting>& all, int when)
{
    std::vector<unsigned long long> before;
    for (Resting& r : all)
        before.push_back(r.side->Switches());
    Sleep(kIdleMs);
    for (size_t i = 0; i < all.size(); ++i) {
        all[i].wakeUps[when] = all[i].side->Switches() - before[i];
        all[i].threads = all[i].side->Threads();
    }
}

double MiB(unsigned long long kib)
{
    return double(kib) / 1024;
}

// Quorvane.exe with args (this build's, or another's: exe), and the bare
// program four ways, all at once; act() is what the program first does
// between the two readings.
void RestPhase(const std::wstring& exe, const std::wstring& args, const char* act,
               const std::function<void()>& actNow)
{
    std::vector<Resting> all;
    all.push_back({qv::Utf8(Label(exe, args)), StartQuorvane(exe, args), nullptr, {}, {}, {}, 0});
    all.push_back({"bare window", StartBare(L""), nullptr, {}, {}, {}, 0});
    all.push_back({"bare window, two hooks", StartBare(L"/hooks"), nullptr, {}, {}, {}, 0});
    all.push_back({"bare, hooks on a thread", StartBare(L"/hookthread"), nullptr, {}, {}, {}, 0});
    all.push_back({"bare, thread, raw keys", StartBare(L"/hookthreadraw"), nullptr, {}, {}, {}, 0});
    for (Resting& r : all) {
        if (!r.program) {
            std::printf("at rest: %s did not start\n", r.label.c_str());
            return;
        }
        r.side.reset(new LinuxSide(*r.program));
        if (!r.side->found()) {
            std::printf("at rest: the Linux process of %s was not found\n", r.label.c_str());
            return;
        }
    }
    Sleep(kStartRestMs);
    ReadMemory(all, 0);
    CountWakeUps(all, 0);
    actNow();
    Sleep(kAfterActMs);
    ReadMemory(all, 1);
    CountWakeUps(all, 1);
    for (Resting& r : all)
        Stop(r.program);

    std::printf("at rest: %s beside the bare program (all five at once; MiB, summed over the process's "
                "mappings; wake-ups: context switches of all threads in %lu s)\n",
                all[0].label.c_str(), kIdleMs / 1000);
    const char* when[2] = {"from start", act};
    for (int w = 0; w < 2; ++w) {
        std::printf("  %s:\n", when[w]);
        for (const Resting& r : all)
            std::printf("    %-44s resident %5.1f, private %5.1f, wake-ups %4llu (%d threads)\n",
                        (r.label + ":").c_str(), MiB(r.rss[w]), MiB(r.anon[w]), r.wakeUps[w], r.threads);
        std::printf("    %-44s resident %5.2f, private %5.2f\n", "Quorvane / bare:",
                    Ratio(double(all[0].rss[w]), double(all[1].rss[w])),
                    Ratio(double(all[0].anon[w]), double(all[1].anon[w])));
        std::printf("    %-44s resident %5.2f, private %5.2f\n", "Quorvane / bare, thread:",
                    Ratio(double(all[0].rss[w]), double(all[3].rss[w])),
                    Ratio(double(all[0].anon[w]), double(all[3].anon[w])));
        std::printf("    %-44s resident %5.2f, private %5.2f\n", "Quorvane / bare, thread, raw keys:",
                    Ratio(double(all[0].rss[w]), double(all[4].rss[w])),
                    Ratio(double(all[0].anon[w]), double(all[4].anon[w])));
    }
}

void OneChordMoves()
{
    StampedWindow target(RECT{20, 30, 420, 330}, true);
    target.Activate();
    target.Arm(POINT{LONG_MIN, LONG_MIN});
    qv::WithChord('C');
    if (!target.WaitExitSizeMove(3000))
        std::printf("at rest: the chord did not move the window\n");
}

// New windows, each shown for the first time: from the showing to the
// moment the window stands at its centred place.
void CentreNewWindows()
{
    int missed = 0;
    const std::vector<double> ms = TimeNewWindowsCentred(kNewWindows, &missed);
    const Spread s = SpreadOf(ms);
    std::printf("/autocenter: a new window's first showing to its centred place (%d of %d windows centred)\n",
                static_cast<int>(s.n), static_cast<int>(s.n) + missed);
    if (s.n)
        std::printf("  median %.2f ms, worst %.2f ms, best %.2f ms\n", s.median, s.worst, s.best);
}

}  // namespace

// One build after the other: two copies of the program would not run at once.
void AtRest(const Builds& also)
{
    Builds exes = {L""};
    exes.insert(exes.end(), also.begin(), also.end());
    for (const std::wstring& exe : exes)
        RestPhase(exe, L"/noupdate", "after a chord", OneChordMoves);
}

void NewWindows(const Builds& also)
{
    Builds exes = {L""};
    exes.insert(exes.end(), also.begin(), also.end());
    for (const std::wstring& exe : exes)
        RestPhase(exe, L"/noupdate /autocenter", "after centring new windows", CentreNewWindows);
}

void MemoryAfterChord(const Builds& also)
{
    std::printf("memory, each program beside the bare program with its hooks on a thread and keyboard raw input "
                "registered (MiB; %lu s after start, then %lu s after a first chord)\n",
                kStartRestMs / 1000, kAfterActMs / 1000);
    // What moving another program's window once costs any program: the
    // reference that does it from its window, after a post from its hook thread.
    struct Build {
        std::string label;
        std::function<std::unique_ptr<qv::Program>()> start;
    };
    std::vector<Build> builds = {{"bare, posts from a thread", [] { return StartBare(L"/postedthread"); }}};
    Builds exes = {L""};
    exes.insert(exes.end(), also.begin(), also.end());
    for (const std::wstring& exe : exes)
        builds.push_back({qv::Utf8(Label(exe, L"/noupdate")), [exe] { return StartQuorvane(exe, L"/noupdate"); }});
    for (const Build& build : builds) {
        std::unique_ptr<qv::Program> bare = StartBare(L"/hookthreadraw");
        std::unique_ptr<qv::Program> ours = build.start();
        if (!bare || !ours) {
            Stop(bare);
            Stop(ours);
            continue;
        }
        const LinuxSide bareSide(*bare), oursSide(*ours);
        Sleep(kStartRestMs);
        unsigned long long rss[2][2], anon[2][2];  // [before, after][ours, bare]
        auto read = [&](int when) {
            rss[when][0] = oursSide.Kib("Rss");
            anon[when][0] = oursSide.Kib("Anonymous");
            rss[when][1] = bareSide.Kib("Rss");
            anon[when][1] = bareSide.Kib("Anonymous");
        };
        read(0);
        OneChordMoves();
        Sleep(kAfterActMs);
        read(1);
        Stop(ours);
        Stop(bare);
        std::printf("  %-44s", (build.label + ":").c_str());
        for (int when = 0; when < 2; ++when)
            std::printf("%s resident %5.1f (x%.2f), private %4.1f (x%.2f)", when ? "; after" : " before",
                        MiB(rss[when][0]), Ratio(double(rss[when][0]), double(rss[when][1])), MiB(anon[when][0]),
                        Ratio(double(anon[when][0]), double(anon[when][1])));
        std::printf("\n");
    }
}

}  // namespace bench
