// What every figure of the benchmark is taken with: the clock, the spread
// of a series, the Linux side of a Wine process (its CPU time, wake-ups
// and memory, which Wine's own calls do not give for another process),
// the programs it runs, and a window of its own that stamps the moment a
// move reaches it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/helpers/harness.h"

namespace bench {

// ---- Clock and series -----------------------------------------------------
long long Now();                          // QueryPerformanceCounter
double Ms(long long from, long long to);  // milliseconds between two of Now()
struct Spread {
    size_t n = 0;
    double median = 0, p99 = 0, worst = 0, best = 0;
};
Spread SpreadOf(std::vector<double> values);
double Ratio(double a, double b);  // a / b, 0 when b is 0

// ---- A Wine process as Linux sees it ----------------------------------------
// Found by the program's own folder (every start gets a fresh one), which
// its Linux command line names.
class LinuxSide {
public:
    explicit LinuxSide(const qv::Program& p);
    bool found() const { return pid != 0; }
    unsigned long long CpuNs() const;     // time on a CPU, all threads, in ns
    unsigned long long MainCpuNs() const; // the same, of the main thread alone
    unsigned long long Switches() const;  // context switches, all threads, voluntary or not
    int Threads() const;
    unsigned long long Kib(const char* field) const;  // a field of smaps_rollup ("Rss", "Anonymous")
private:
    int pid = 0;
};

// ---- The programs --------------------------------------------------------
// Quorvane.exe of this build (exe empty) or another build's copy (a path),
// started with args and waited for until its start-up is done; nullptr
// (with a line that says so) when it does not get there.
std::unique_ptr<qv::Program> StartQuorvane(const std::wstring& exe, const std::wstring& args);
// The bare program in one of its modes (bench/bare), once its window (and
// so its hooks) is there.
std::unique_ptr<qv::Program> StartBare(const std::wstring& mode);
void Stop(std::unique_ptr<qv::Program>& p);  // ends it, whichever it is
std::wstring Label(const std::wstring& exe, const std::wstring& args);  // "Quorvane.exe /noupdate"

// ---- A window of the benchmark ----------------------------------------------
// A captioned top-level window on a thread of its own. It stamps the
// clock when WM_EXITSIZEMOVE reaches it (the end of a move as the program
// makes it) and when it first stands with its top-left corner at a place
// it was told to watch for.
class StampedWindow {
public:
    StampedWindow(const RECT& rc, bool shown);
    ~StampedWindow();
    StampedWindow(const StampedWindow&) = delete;
    StampedWindow& operator=(const StampedWindow&) = delete;
    HWND hwnd() const;
    bool Activate() const;               // in front, with the keyboard focus, and settled there
    void MoveTo(int x, int y) const;
    void Arm(POINT place) const;         // forgets the stamps; watches for place from now on
    long long Show() const;              // shows it on its thread; the clock just before
    // The stamps once they are there, or 0 after ms.
    long long WaitExitSizeMove(DWORD ms) const;
    long long WaitPlace(DWORD ms) const;
    struct Impl;
private:
    std::unique_ptr<Impl> impl;
};

// Opens count plain windows one after the other, each hidden, then shown
// for the first time as a program shows its new window, and times each
// from its showing to the moment it stands centred in its work area; the
// windows never centred are counted in *pMissed.
std::vector<double> TimeNewWindowsCentred(int count, int* pMissed);

}  // namespace bench
