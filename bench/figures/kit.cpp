/*
 * Starts the programs under comparison, reads their CPU time, memory and context switches from
 * Linux's /proc through Wine, and times window moves with the performance counter. A caller gets
 * null for a program that did not come up; otherwise it hands the program to LinuxSide, which
 * finds its Linux process, and subtracts two readings. For moves, a StampedWindow lives on a
 * thread of its own and writes the time a move ended, or its place was reached, into atomics the
 * calling thread waits on. Arm clears those stamps, so it must come before the action being timed.
 * A stamp of 0 means nothing has happened yet, and a wait that times out returns it.
 */
#include "bench/figures/kit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

long long Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

double Ms(long long from, long long to)
{
    // The counter's frequency is fixed while the system runs, so it is asked for once. At
    // 10,000,000 ticks a second, 25,000 ticks give 2.5 ms.
    static const double freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    return double(to - from) * 1000.0 / freq;
}

Spread SpreadOf(std::vector<double> values)
{
    Spread s;
    s.n = values.size();
    // With no values the median and the rest keep the defaults of Spread, and back() and front()
    // below are never reached on an empty vector.
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: of 4 it takes index 2, the
    // third smallest.
    s.median = values[values.size() / 2];
    // The value 99 in 100 are at or below: the 198th of 200.
    const size_t k = static_cast<size_t>(std::ceil(0.99 * double(values.size())));
    // k counts from 1, the index from 0. Of 50 values k is ceil(49.5) = 50, so the p99 of a small
    // set is simply its worst.
    s.p99 = values[std::max<size_t>(k, 1) - 1];
    s.worst = values.back();
    s.best = values.front();
    return s;
}

double Ratio(double a, double b)
{
    // A reference that measured nothing gives 0 rather than a division by zero, so its rows print
    // as x0.00.
    return b != 0 ? a / b : 0;
}

// ---- Linux side ---------------------------------------------------------

namespace {

// A file of /proc read whole through Wine's Z: drive ("" when it cannot be).
std::string ReadProc(const std::string& path)
{
    return qv::ReadBytes(qv::WinPath(path));
}

std::vector<std::string> Numbered(const std::string& dir)
{
    std::vector<std::string> names;
    const std::wstring pattern = qv::WinPath(dir) + L"\\*";
    WIN32_FIND_DATAW fd;
    const HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        // In /proc the entries that begin with a digit are processes, in a task folder they are
        // threads; the test also drops "." and "..".
        if (fd.cFileName[0] >= L'0' && fd.cFileName[0] <= L'9')
            names.push_back(qv::Utf8(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

unsigned long long FieldOf(const std::string& text, const char* field)
{
    const std::string key = std::string(field) + ":";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        // A hit counts only at the start of a line: "voluntary_ctxt_switches:" also occurs inside
        // "nonvoluntary_ctxt_switches:", and without this test the wrong line could be read. From
        // "Rss:    5120 kB" strtoull skips the blanks and stops at the unit, giving 5120. A field
        // that is not there, or a file that could not be read, gives 0.
        if (at == 0 || text[at - 1] == '\n')
            return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
        at += key.size();
    }
    return 0;
}

}  // namespace

LinuxSide::LinuxSide(const qv::Program& p)
{
    const std::wstring& dir = p.dir;
    // The last part of the program's folder stands in its command line and tells this copy from
    // others of the same name; a Windows process id would be of no use in /proc.
    const std::string marker = qv::Utf8(dir.substr(dir.find_last_of(L"\\/") + 1));
    // A process can take a moment to show its final command line.
    for (int attempt = 0; attempt < 50 && !pid; ++attempt) {
        for (const std::string& n : Numbered("/proc")) {
            std::string cmdline = ReadProc("/proc/" + n + "/cmdline");
            // The arguments in cmdline are separated by NUL characters.
            std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
            if (cmdline.find(marker) != std::string::npos) {
                pid = std::atoi(n.c_str());
                break;
            }
        }
        if (!pid)
            Sleep(100);
    }
}

unsigned long long LinuxSide::CpuNs() const
{
    unsigned long long ns = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // The first number in schedstat is the time the thread has spent on a CPU, in nanoseconds. The
    // sum covers the threads alive at this reading.
    for (const std::string& t : Numbered(tasks))
        ns += std::strtoull(ReadProc(tasks + "/" + t + "/schedstat").c_str(), nullptr, 10);
    return ns;
}

unsigned long long LinuxSide::MainCpuNs() const
{
    // Wine runs a program's main thread on the process's first Linux thread.
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    return std::strtoull(ReadProc(task + "/schedstat").c_str(), nullptr, 10);
}

unsigned long long LinuxSide::Switches() const
{
    unsigned long long n = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& t : Numbered(tasks)) {
        const std::string status = ReadProc(tasks + "/" + t + "/status");
        n += FieldOf(status, "voluntary_ctxt_switches") + FieldOf(status, "nonvoluntary_ctxt_switches");
    }
    return n;
}

int LinuxSide::Threads() const
{
    return static_cast<int>(Numbered("/proc/" + std::to_string(pid) + "/task").size());
}

unsigned long long LinuxSide::Kib(const char* field) const
{
    // smaps_rollup holds the sums over all mappings, in kB, so one read is enough.
    return FieldOf(ReadProc("/proc/" + std::to_string(pid) + "/smaps_rollup"), field);
}

// ---- Programs -----------------------------------------------------------

std::unique_ptr<qv::Program> StartQuorvane(const std::wstring& exe, const std::wstring& args)
{
    std::unique_ptr<qv::Program> p;
    if (exe.empty()) {
        p = qv::StartProgram(args);
    } else {
        // Another build's copy runs under the program's own name, from a
        // folder of its own, as this build's does.
        const std::wstring dir = qv::FreshDir(L"Quorvane");
        // A failed copy leaves p null and ends in the same message as a failed start.
        if (CopyFileW(exe.c_str(), (dir + L"\\Quorvane.exe").c_str(), FALSE))
            p = qv::StartProgram(args, L"Quorvane.exe", dir);
    }
    if (!p || !qv::WaitReady(*p)) {
        std::printf("  %s did not start\n", qv::Utf8(Label(exe, args)).c_str());
        if (p)
            qv::Kill(*p);
        return nullptr;
    }
    // A chord right after the hooks are in can come before the loop that serves them.
    qv::Settle(300);
    return p;
}

std::unique_ptr<qv::Program> StartBare(const std::wstring& mode)
{
    std::unique_ptr<qv::Program> p = qv::StartProgram(mode, L"qv_bench_bare_window.exe");
    if (!p)
        return nullptr;
    const bool up = qv::WaitUntil([&] {
        // Several bare programs can run at once, as they do in the figures at rest, all with the
        // same window class; the process id picks out this one. Its window is created after its
        // hooks are installed, so finding it means that step is over.
        for (HWND h = FindWindowW(L"QvBareWindow", nullptr); h; h = FindWindowExW(nullptr, h, L"QvBareWindow", nullptr)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            if (pid == p->pid)
                return true;
        }
        return false;
    }, 10000);
    if (!up) {
        std::printf("  the bare program %s did not start\n", qv::Utf8(mode).c_str());
        qv::Kill(*p);
        return nullptr;
    }
    // The window can be found before the program has registered raw input and entered its message
    // loop, which come after its creation.
    qv::Settle(300);
    return p;
}

void Stop(std::unique_ptr<qv::Program>& p)
{
    if (!p)
        return;
    qv::Kill(*p);
    // The caller's own pointer is emptied, so a second Stop on it does nothing.
    p.reset();
}

// Another build is named by the two folders it lies in too
// (before\build\Quorvane.exe), so its rows stand apart from this build's.
std::wstring Label(const std::wstring& exe, const std::wstring& args)
{
    std::wstring name = L"Quorvane.exe";
    if (!exe.empty()) {
        size_t start = exe.size();
        // Each turn steps back over one separator, searching from just before the last one found.
        // For C:\x\before\build\Quorvane.exe the third turn stops at the one before "before",
        // leaving before\build\Quorvane.exe. A path with fewer separators runs to npos and is kept
        // whole.
        for (int parts = 0; parts < 3 && start != std::wstring::npos && start > 0; ++parts)
            start = exe.find_last_of(L"\\/", start - 1);
        name = start == std::wstring::npos ? exe : exe.substr(start + 1);
    }
    return args.empty() ? name : name + L" " + args;
}

// ---- The stamped window -------------------------------------------------

struct StampedWindow::Impl {
    // The constructor fills rc and shown before the thread starts, and the thread sets hwnd before
    // it signals hReady; after that, the two threads share only the atomics and the events.
    RECT rc = {};
    bool shown = false;
    HANDLE hThread = nullptr;
    HANDLE hReady = nullptr;
    HANDLE hStamped = nullptr;  // set at either stamp
    HWND hwnd = nullptr;
    std::atomic<long long> exitAt{0};
    std::atomic<long long> placeAt{0};
    std::atomic<long long> shownAt{0};
    std::atomic<long> placeX{LONG_MIN}, placeY{LONG_MIN};
};

namespace {

const UINT WMB_ACTIVATE = WM_APP + 0x61;
const UINT WMB_SHOW = WM_APP + 0x62;
const UINT WMB_QUIT = WM_APP + 0x63;

LRESULT CALLBACK StampedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null for messages that arrive during CreateWindowExW, since the pointer is stored only
    // afterwards; hence the tests of impl below.
    auto* impl = reinterpret_cast<StampedWindow::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_EXITSIZEMOVE:
        if (impl) {
            // The stamp is written before the event is set, so a waiter that wakes finds it there.
            impl->exitAt = Now();
            SetEvent(impl->hStamped);
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lp);
        // Only the first arrival at the armed place since Arm is stamped. Later changes there must
        // not push the time back, and a change without a move, such as a resize, is no arrival.
        if (impl && !(pos->flags & SWP_NOMOVE) && pos->x == impl->placeX && pos->y == impl->placeY &&
            impl->placeAt == 0) {
            impl->placeAt = Now();
            SetEvent(impl->hStamped);
        }
        // The message goes on to DefWindowProcW, which sends WM_SIZE and WM_MOVE from it.
        break;
    }
    case WMB_ACTIVATE:
        SetForegroundWindow(hwnd);
        SetActiveWindow(hwnd);
        SetFocus(hwnd);
        return 0;
    case WMB_SHOW:
        // Taken before ShowWindow, so the time measured includes the showing itself.
        impl->shownAt = Now();
        ShowWindow(hwnd, SW_SHOWNORMAL);
        return 0;
    case WMB_QUIT:
        DestroyWindow(hwnd);
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

DWORD WINAPI StampedThread(void* param)
{
    auto* impl = static_cast<StampedWindow::Impl*>(param);
    // A class can be registered only once in a process, while each StampedWindow starts a new
    // thread here; the static makes the later ones reuse the first registration.
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = StampedProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"QvBenchTarget";
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    impl->hwnd = CreateWindowExW(0, L"QvBenchTarget", L"Quorvane benchmark target", WS_OVERLAPPEDWINDOW,
                                 impl->rc.left, impl->rc.top, impl->rc.right - impl->rc.left,
                                 impl->rc.bottom - impl->rc.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                 nullptr);
    if (impl->hwnd) {
        SetWindowLongPtrW(impl->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
        if (impl->shown)
            ShowWindow(impl->hwnd, SW_SHOWNORMAL);
    }
    // Signalled on failure too, so the constructor does not sit out its ten seconds; hwnd is null
    // then.
    SetEvent(impl->hReady);
    if (!impl->hwnd)
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace

StampedWindow::StampedWindow(const RECT& rc, bool shown) : impl(new Impl)
{
    impl->rc = rc;
    impl->shown = shown;
    impl->hReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl->hStamped = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    impl->hThread = CreateThread(nullptr, 0, StampedThread, impl.get(), 0, nullptr);
    WaitForSingleObject(impl->hReady, 10000);
}

StampedWindow::~StampedWindow()
{
    // Only the thread that created a window can destroy it, so it is asked to by message. The wait
    // comes before the handles are closed because the thread uses impl and hStamped until its loop
    // ends.
    if (impl->hwnd)
        PostMessageW(impl->hwnd, WMB_QUIT, 0, 0);
    WaitForSingleObject(impl->hThread, 5000);
    CloseHandle(impl->hThread);
    CloseHandle(impl->hReady);
    CloseHandle(impl->hStamped);
}

HWND StampedWindow::hwnd() const
{
    return impl->hwnd;
}

bool StampedWindow::Activate() const
{
    // Focus and active window belong to the thread that owns the window, so the calls are made
    // over there.
    PostMessageW(impl->hwnd, WMB_ACTIVATE, 0, 0);
    const bool fFront = qv::WaitUntil([&] { return GetForegroundWindow() == impl->hwnd; }, 3000);
    // Wine sets the key state from the X server's when the focus moves,
    // and X never sees what SendInput gives: the modifiers of a chord sent
    // meanwhile would read as up.
    Sleep(300);
    return fFront;
}

void StampedWindow::MoveTo(int x, int y) const
{
    // For a window of another thread this returns once the move is done, so an Arm that follows is
    // not met by a late stamp from it. It sends no WM_EXITSIZEMOVE.
    SetWindowPos(impl->hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void StampedWindow::Arm(POINT place) const
{
    // LONG_MIN for both coordinates stands for no place: callers that wait only for the end of a
    // move pass it.
    impl->placeX = place.x;
    impl->placeY = place.y;
    impl->exitAt = 0;
    impl->placeAt = 0;
    ResetEvent(impl->hStamped);
}

long long StampedWindow::Show() const
{
    // SendMessageW returns after the window's thread has handled the message, so shownAt is
    // already this showing's time.
    SendMessageW(impl->hwnd, WMB_SHOW, 0, 0);
    return impl->shownAt;
}

namespace {

long long WaitStamp(HANDLE hStamped, const std::atomic<long long>& stamp, DWORD ms)
{
    const ULONGLONG until = GetTickCount64() + ms;
    // Both kinds of stamp set the same event, so a wake-up may be for the other one. The loop
    // looks at its own stamp again and waits only for what is left: woken after 500 of 2000 ms by
    // the wrong stamp, it waits 1500 more.
    while (stamp == 0) {
        const ULONGLONG now = GetTickCount64();
        if (now >= until)
            break;
        WaitForSingleObject(hStamped, static_cast<DWORD>(until - now));
    }
    return stamp;
}

}  // namespace

long long StampedWindow::WaitExitSizeMove(DWORD ms) const
{
    return WaitStamp(impl->hStamped, impl->exitAt, ms);
}

long long StampedWindow::WaitPlace(DWORD ms) const
{
    return WaitStamp(impl->hStamped, impl->placeAt, ms);
}

std::vector<double> TimeNewWindowsCentred(int count, int* pMissed)
{
    std::vector<double> ms;
    *pMissed = 0;
    for (int i = 0; i < count; ++i) {
        // The start places vary and repeat after 15 windows: window 7 opens at x = 40 + 2 * 30 =
        // 100, y = 50 + 1 * 20 = 70.
        const int x = 40 + (i % 5) * 30, y = 50 + (i % 3) * 20, width = 400, height = 300;
        StampedWindow w(RECT{x, y, x + width, y + height}, false);
        // A program opens its window hidden and shows it once it is set
        // up; its creation reaches Quorvane meanwhile.
        Sleep(50);
        // Armed while still hidden, since the centring may come before Show returns. The place is
        // worked out from the work area of the window's own monitor and must be met to the pixel.
        w.Arm(qv::CentreIn(qv::MonitorOf(w.hwnd()).rcWork, width, height));
        const long long shown = w.Show();
        const long long placed = w.WaitPlace(2000);
        if (placed)
            ms.push_back(Ms(shown, placed));
        else
            ++*pMissed;
        // A program that centres nothing is not waited for fifty times.
        if (ms.empty() && *pMissed == 3)
            break;
        Sleep(100);
    }
    return ms;
}

}  // namespace bench
