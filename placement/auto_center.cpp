// Centring new windows as they open ("/autocenter", the tray item "Center
// new windows"). Out-of-context WinEvent hooks on this thread report each
// window as it is created; a root window of another program becomes a
// candidate, and is centred once, kWaitMs after its first showing, when it
// still stands where it was created.
//
// A program's own placement wins. A window its program moved or sized
// before showing it, or in the wait after, keeps that place; so does one
// whose program is busy when the wait is over and places it before its
// message loop runs, since the window must answer before it is moved and
// its place is looked at again after the answer. A program that moves its
// window later (a browser restoring its last place) moves it away from
// the centre without a fight: the rule never moves a window twice.
//
// How the first showing and the program's own moves are known depends on
// the system. Windows (and Wine 10) reports the showing, the uncloaking
// and every change of place: the wait then starts at the showing, and a
// location change of the window drops it at once. A move its program made
// before its creation reached this thread is seen by neither means, and
// is taken as where it was created. Wine 8 reports only the creation:
// a short poll finds the first showing, and the rectangles at creation, at
// first sight and after the wait tell a program's move from none.
#include "placement/placement.h"

#include <dwmapi.h>

#include <string>

#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

const wchar_t kName[] = L"CenterNewWindow";

// The wait between a new window's first showing and its centring. Programs
// that place their windows themselves do it as they open them: before the
// showing, right after it before their message loop runs, or from the
// first timer or posted message of that loop (20 and 60 ms after the
// showing were measured). 30 ms covers the quick ones; a move after it
// comes from a window the user already sees, and that program's place
// wins anyway. Longer would leave every plain window standing at its
// opening place for longer before it jumps.
const LONGLONG kWaitMs = 30;
// While a candidate waits for its first showing and the system has not
// shown that it reports showings (Wine 8), it is looked at this often: the
// wait then starts up to this much after the showing.
const LONGLONG kPollMs = 15;
// A candidate still hidden this long after its creation is no window the
// user is waiting for (a program's hidden helper window): it is dropped.
const LONGLONG kCandidateLifeMs = 5000;
const int kMinWidth = 100;
const int kMinHeight = 50;

struct Candidate {
    HWND hWnd;
    DWORD pid;                // its program
    LONGLONG msCreated;       // when its creation was reported (NowMs)
    RECT rcCreated;           // where it stood then
    bool fSeen;               // seen shown once: at msSeen, at rcSeen
    LONGLONG msSeen;
    RECT rcSeen;
    bool fMoved;              // its program moved or sized it: it is left alone
    HWINEVENTHOOK hMoveHook;  // location changes of its program (shared with its program's other candidates)
};
const int kMaxCandidates = 32;
Candidate candidates[kMaxCandidates] = {};
int nCandidates = 0;

const DWORD kEvents[] = {EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, EVENT_OBJECT_UNCLOAKED};
HWINEVENTHOOK hEventHooks[ARRAYSIZE(kEvents)] = {};
HWND hTimerWnd = nullptr;  // the main window, which owns the timer
bool fTimerSet = false;
// Set once the system has reported a showing: from then on a hidden
// candidate is not polled, its showing will be reported.
bool fShowReported = false;
// Set while candidates are being looked at: the messages a move sends let
// events in, which then only note what they report.
bool fLooking = false;

// Windows this rule centred, with the place it put each at, so that
// putting one back (LCTRL + LWIN + Z) can be told from undoing a chord.
struct Centred {
    HWND hWnd;
    RECT rcTo;
};
const int kMaxCentred = 16;
Centred centred[kMaxCentred] = {};
int nCentred = 0;

// Programs (their executables' full paths) whose new windows are left
// where they open for the rest of the run: the user put one back.
const int kMaxLeftAlone = 32;
std::wstring leftAlone[kMaxLeftAlone];
int nLeftAlone = 0;

// Windows of the shell and the system, and classes of splash screens and
// pop-ups that show with a caption yet are no window to centre.
const wchar_t* const kSkippedClasses[] = {
    L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"#32769",
    L"#32770", L"MsoSplash", L"Windows.UI.Core.CoreWindow",
};

// Milliseconds from the performance counter: the tick count moves in steps
// of 15.6 ms on Windows, half the wait.
LONGLONG NowMs()
{
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart * 1000 / freq.QuadPart;
}

bool SkippedClass(HWND hWnd)
{
    WCHAR szClass[64] = {};
    if (!GetClassNameW(hWnd, szClass, ARRAYSIZE(szClass)))
        return true;
    for (const wchar_t* psz : kSkippedClasses) {
        if (lstrcmpiW(szClass, psz) == 0)
            return true;
    }
    return false;
}

bool OwnWindow(HWND hWnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    return pid == GetCurrentProcessId();
}

// What a window is by its kind, the same from its creation on: a captioned
// root window of another program, without owner, that takes activation.
bool IsCandidateKind(HWND hWnd)
{
    if (GetAncestor(hWnd, GA_ROOT) != hWnd || OwnWindow(hWnd))
        return false;
    // A message-only window (Wine's OLE window of each thread that shows
    // one) is its own root too, but its parent is no desktop.
    const HWND hDesktop = GetDesktopWindow();
    if (hWnd == hDesktop || hWnd == GetShellWindow() || GetAncestor(hWnd, GA_PARENT) != hDesktop)
        return false;
    const LONG_PTR style = GetWindowLongPtrW(hWnd, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    if ((style & WS_CAPTION) != WS_CAPTION || (style & WS_CHILD))
        return false;
    if (exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE))
        return false;
    if (GetWindow(hWnd, GW_OWNER))
        return false;
    return !SkippedClass(hWnd);
}

bool IsCloaked(HWND hWnd)
{
    DWORD dwCloaked = 0;
    return SUCCEEDED(QueryDwmAttribute(hWnd, DWMWA_CLOAKED, &dwCloaked, sizeof(dwCloaked))) && dwCloaked;
}

// Shown to the user now: visible and not hidden by the window manager.
bool StandsShown(HWND hWnd)
{
    return IsWindowVisible(hWnd) && !IsCloaked(hWnd);
}

// Larger than its monitor's work area in either direction: centred, its
// caption (or its left edge) would leave the screen.
bool LargerThanWorkArea(HWND hWnd, const RECT& rc)
{
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), &mi))
        return false;
    return rc.right - rc.left > mi.rcWork.right - mi.rcWork.left ||
           rc.bottom - rc.top > mi.rcWork.bottom - mi.rcWork.top;
}

// The full path of the executable whose window hWnd is; "" when the
// system does not say (a program of higher rights, one that has ended).
std::wstring ProgramOf(HWND hWnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    HANDLE hProcess = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : nullptr;
    if (!hProcess)
        return std::wstring();
    std::wstring path(32768, L'\0');
    DWORD cch = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(hProcess, 0, &path[0], &cch))
        cch = 0;
    CloseHandle(hProcess);
    path.resize(cch);
    return path;
}

bool IsLeftAlone(const std::wstring& program)
{
    for (int i = 0; i < nLeftAlone; ++i) {
        if (CompareStringOrdinal(leftAlone[i].c_str(), -1, program.c_str(), -1, TRUE) == CSTR_EQUAL)
            return true;
    }
    return false;
}

int Find(HWND hWnd)
{
    for (int i = 0; i < nCandidates; ++i) {
        if (candidates[i].hWnd == hWnd)
            return i;
    }
    return -1;
}

void Drop(int i)
{
    const HWINEVENTHOOK hHook = candidates[i].hMoveHook;
    for (int j = i + 1; j < nCandidates; ++j)
        candidates[j - 1] = candidates[j];
    --nCandidates;
    if (!hHook)
        return;
    for (int j = 0; j < nCandidates; ++j) {
        if (candidates[j].hMoveHook == hHook)
            return;
    }
    UnhookWinEvent(hHook);
}

void DropAll()
{
    while (nCandidates > 0)
        Drop(nCandidates - 1);
}

// The timer is due when the earliest candidate is: the end of its wait,
// the next look for its first showing, or the end of its life.
void Schedule()
{
    if (!hTimerWnd)
        return;
    if (nCandidates == 0) {
        if (fTimerSet)
            KillTimer(hTimerWnd, IDT_AUTOCENTER);
        fTimerSet = false;
        return;
    }
    const LONGLONG msNow = NowMs();
    LONGLONG msNext = kCandidateLifeMs;
    for (int i = 0; i < nCandidates; ++i) {
        const Candidate& c = candidates[i];
        LONGLONG msIn;
        if (c.fSeen)
            msIn = c.msSeen + kWaitMs - msNow;
        else if (!fShowReported)
            msIn = kPollMs;
        else
            msIn = c.msCreated + kCandidateLifeMs - msNow;
        if (msIn < msNext)
            msNext = msIn;
    }
    if (msNext < USER_TIMER_MINIMUM)
        msNext = USER_TIMER_MINIMUM;
    fTimerSet = SetTimer(hTimerWnd, IDT_AUTOCENTER, static_cast<UINT>(msNext), nullptr) != 0;
}

// Where the window stands and where it stood when last looked at differ:
// its program placed it.
bool MovedSince(HWND hWnd, const RECT& rcThen)
{
    RECT rc = {};
    return !GetWindowRect(hWnd, &rc) || !EqualRect(&rc, &rcThen);
}

void Remember(HWND hWnd)
{
    for (int i = nCentred - 1; i >= 0; --i) {
        if (centred[i].hWnd == hWnd || !IsWindow(centred[i].hWnd)) {
            for (int j = i + 1; j < nCentred; ++j)
                centred[j - 1] = centred[j];
            --nCentred;
        }
    }
    if (nCentred == kMaxCentred) {
        for (int j = 1; j < nCentred; ++j)
            centred[j - 1] = centred[j];
        --nCentred;
    }
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    centred[nCentred++] = Centred{hWnd, rc};
}

// The wait is over for candidate i: it is centred when it is one to
// centre and still stands where it was first seen, and left without a
// line otherwise.
void Take(int i)
{
    const HWND hWnd = candidates[i].hWnd;
    const RECT rcSeen = candidates[i].rcSeen;
    if (!IsCandidateKind(hWnd) || IsIconic(hWnd) || IsZoomed(hWnd))
        return;
    const LONG width = rcSeen.right - rcSeen.left, height = rcSeen.bottom - rcSeen.top;
    if (width < kMinWidth || height < kMinHeight || LargerThanWorkArea(hWnd, rcSeen))
        return;
    if (nLeftAlone > 0 && IsLeftAlone(ProgramOf(hWnd)))
        return;
    // A program busy since the showing may be placing its window right
    // now: its place is looked at once it answers, the events that came
    // in meanwhile included, just before the move.
    if (!Answers(hWnd, WM_NULL))
        return;
    if (candidates[i].fMoved || !StandsShown(hWnd) || MovedSince(hWnd, rcSeen))
        return;
    WCHAR szTitle[512] = {};
    GetWindowTextW(hWnd, szTitle, ARRAYSIZE(szTitle));
    LOG_LINE(kName, L"Centering the new window 0x%p. Title: '%s'", hWnd, EscapeControls(szTitle).c_str());
    MoveWindowToMonitorCenter(hWnd);
    Remember(hWnd);
}

// The first sight of candidate i, standing shown; one its program has
// placed since its creation is marked moved, to be dropped.
void FirstSight(int i)
{
    Candidate& c = candidates[i];
    if (MovedSince(c.hWnd, c.rcCreated))
        c.fMoved = true;
    c.fSeen = true;
    c.msSeen = NowMs();
    c.rcSeen = c.rcCreated;
}

// After an event about candidate i: one its program placed goes, and the
// timer follows the candidates left. While the candidates are being looked
// at, the look does both when it is over.
void Settle(int i)
{
    if (fLooking)
        return;
    if (candidates[i].fMoved)
        Drop(i);
    Schedule();
}

// Looks at candidate i when its timer is due; true when it is done with
// (taken, skipped or gone).
bool Look(int i)
{
    Candidate& c = candidates[i];
    if (!IsWindow(c.hWnd) || c.fMoved)
        return true;
    const LONGLONG msNow = NowMs();
    if (!c.fSeen) {
        // Where showings are reported, one not reported is none to wait for.
        if (!fShowReported && StandsShown(c.hWnd)) {
            FirstSight(i);
            return c.fMoved;
        }
        return msNow - c.msCreated >= kCandidateLifeMs;
    }
    // A timer may come a fraction of a millisecond before the counter says.
    if (msNow - c.msSeen + 1 < kWaitMs)
        return false;
    Take(i);
    return true;
}

void CALLBACK OnLocationChange(HWINEVENTHOOK, DWORD, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    if (idObject != OBJID_WINDOW || idChild != CHILDID_SELF)
        return;
    const int i = Find(hWnd);
    if (i < 0)
        return;
    Candidate& c = candidates[i];
    // A change that leaves it where it stood (a showing) is no move.
    if (!c.fMoved && MovedSince(hWnd, c.fSeen ? c.rcSeen : c.rcCreated))
        c.fMoved = true;
    if (!c.fMoved || fLooking)
        return;
    Drop(i);
    Schedule();
}

void OnCreate(HWND hWnd)
{
    // Its place first: the program goes on meanwhile, and may be placing
    // it already.
    RECT rcCreated = {};
    GetWindowRect(hWnd, &rcCreated);
    if (!IsCandidateKind(hWnd) || Find(hWnd) >= 0)
        return;
    if (nCandidates == kMaxCandidates) {
        if (fLooking)
            return;
        Drop(0);
    }
    Candidate c = {};
    c.hWnd = hWnd;
    c.msCreated = NowMs();
    c.rcCreated = rcCreated;
    // The location changes of its program, while it waits: never the whole
    // session's, which on Windows include every move of the mouse. A
    // program that opens several windows has one hook for them all. (Wine
    // 10 reports none to a hook limited to the window's thread.)
    GetWindowThreadProcessId(hWnd, &c.pid);
    for (int i = 0; i < nCandidates && !c.hMoveHook; ++i) {
        if (candidates[i].pid == c.pid)
            c.hMoveHook = candidates[i].hMoveHook;
    }
    if (!c.hMoveHook && c.pid)
        c.hMoveHook = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                                      OnLocationChange, c.pid, 0, WINEVENT_OUTOFCONTEXT);
    candidates[nCandidates++] = c;
    // Shown before its creation reached this thread (created visible):
    // the first sight is now.
    const int i = nCandidates - 1;
    if (StandsShown(hWnd))
        FirstSight(i);
    Settle(i);
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD dwEvent, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    if (!hWnd || idObject != OBJID_WINDOW || idChild != CHILDID_SELF)
        return;
    if (dwEvent == EVENT_OBJECT_CREATE) {
        OnCreate(hWnd);
        return;
    }
    // Shown or uncloaked: where the system says so, the first sight is now.
    fShowReported = true;
    const int i = Find(hWnd);
    if (i < 0 || candidates[i].fSeen || !StandsShown(hWnd))
        return;
    FirstSight(i);
    Settle(i);
}

}  // namespace

void StartAutoCenter(HWND hWnd)
{
    hTimerWnd = hWnd;
    for (size_t i = 0; i < ARRAYSIZE(kEvents); ++i) {
        if (hEventHooks[i])
            continue;
        // Wine reports this program's own windows despite the flag, so
        // IsCandidateKind leaves them out too.
        hEventHooks[i] = SetWinEventHook(kEvents[i], kEvents[i], nullptr, OnWinEvent, 0, 0,
                                         WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
        if (!hEventHooks[i])
            LOG_LINE(kName, L"Setting the window event hook 0x%04X failed! Error: %d",
                     static_cast<unsigned>(kEvents[i]), static_cast<int>(GetLastError()));
    }
}

void StopAutoCenter(HWND)
{
    for (HWINEVENTHOOK& h : hEventHooks) {
        if (h)
            UnhookWinEvent(h);
        h = nullptr;
    }
    DropAll();
    Schedule();
}

void OnAutoCenterTimer(HWND)
{
    if (fLooking)
        return;
    fLooking = true;
    // Backwards: a candidate added by an event a move lets in goes to the end.
    for (int i = nCandidates - 1; i >= 0; --i) {
        if (Look(i))
            Drop(i);
    }
    fLooking = false;
    Schedule();
}

void OnWindowPutBack(HWND hWnd, const RECT& rcWas)
{
    int i = nCentred - 1;
    while (i >= 0 && !(centred[i].hWnd == hWnd && EqualRect(&centred[i].rcTo, &rcWas)))
        --i;
    if (i < 0)
        return;
    for (int j = i + 1; j < nCentred; ++j)
        centred[j - 1] = centred[j];
    --nCentred;
    const std::wstring program = ProgramOf(hWnd);
    if (program.empty() || IsLeftAlone(program))
        return;
    if (nLeftAlone == kMaxLeftAlone) {
        for (int j = 1; j < nLeftAlone; ++j)
            leftAlone[j - 1] = leftAlone[j];
        --nLeftAlone;
    }
    leftAlone[nLeftAlone++] = program;
    LOG_LINE(kName, L"Put back by the user: new windows of '%s' are left where they open from now on",
             EscapeControls(program).c_str());
}
