// Centring new windows as they open ("/autocenter", the tray item "Center
// new windows"). Out-of-context WinEvent hooks on this thread report each
// window as it is created; a root window of another program becomes a
// candidate, and is taken at its first showing: Windows reports the
// showing and the uncloaking, Wine only the creation, so while candidates
// wait a short timer looks at them too, and stops when none is left.
//
// A candidate is centred once, and only when it stands still at its first
// showing: a program that places its own window right after showing it
// keeps that place, and one that moves it later (a browser restoring its
// last place) moves it away from the centre without a fight.
#include "placement/placement.h"

#include <dwmapi.h>

#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "res/resource.h"

namespace {

const wchar_t kName[] = L"CenterNewWindow";

const UINT kPollMs = 30;
// A candidate still hidden this long after its creation is no window the
// user is waiting for (a program's hidden helper window): it is dropped.
const DWORD kCandidateLifeMs = 5000;
const int kMinWidth = 100;
const int kMinHeight = 50;

struct Candidate {
    HWND hWnd;
    DWORD dwCreated;  // tick of its creation event
    bool fSeen;       // seen shown once; rcSeen is where
    RECT rcSeen;
};
const int kMaxCandidates = 32;
Candidate candidates[kMaxCandidates] = {};
int nCandidates = 0;

const DWORD kEvents[] = {EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, EVENT_OBJECT_UNCLOAKED};
HWINEVENTHOOK hEventHooks[ARRAYSIZE(kEvents)] = {};
HWND hPollWnd = nullptr;  // the main window, which owns the timer
bool fPolling = false;
// Set while the candidates are being looked at: the messages a move sends
// let events in, which then only add candidates at the end.
bool fLooking = false;

// Windows of the shell and the system, and classes of splash screens and
// pop-ups that show with a caption yet are no window to centre.
const wchar_t* const kSkippedClasses[] = {
    L"Progman", L"WorkerW", L"Shell_TrayWnd", L"Shell_SecondaryTrayWnd", L"#32769",
    L"#32770", L"MsoSplash", L"Windows.UI.Core.CoreWindow",
};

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
    if (hWnd == GetDesktopWindow() || hWnd == GetShellWindow())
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

void Drop(int i)
{
    for (int j = i + 1; j < nCandidates; ++j)
        candidates[j - 1] = candidates[j];
    --nCandidates;
}

int Find(HWND hWnd)
{
    for (int i = 0; i < nCandidates; ++i) {
        if (candidates[i].hWnd == hWnd)
            return i;
    }
    return -1;
}

void StopPolling()
{
    if (fPolling)
        KillTimer(hPollWnd, IDT_AUTOCENTER);
    fPolling = false;
}

void Poll()
{
    if (nCandidates > 0 && !fPolling && hPollWnd)
        fPolling = SetTimer(hPollWnd, IDT_AUTOCENTER, kPollMs, nullptr) != 0;
    else if (nCandidates == 0)
        StopPolling();
}

// A window shown for the first time and standing still since: centred
// when it is one to centre, skipped without a line otherwise.
void Take(HWND hWnd)
{
    if (!IsCandidateKind(hWnd) || IsIconic(hWnd) || IsZoomed(hWnd))
        return;
    RECT rc = {};
    GetWindowRect(hWnd, &rc);
    if (rc.right - rc.left < kMinWidth || rc.bottom - rc.top < kMinHeight)
        return;
    if (!Answers(hWnd, WM_NULL))
        return;
    WCHAR szTitle[512] = {};
    GetWindowTextW(hWnd, szTitle, ARRAYSIZE(szTitle));
    LOG_LINE(kName, L"Centering the new window 0x%p. Title: '%s'", hWnd, EscapeControls(szTitle).c_str());
    MoveWindowToMonitorCenter(hWnd);
}

// Looks at candidate i; true when it is done with (taken, skipped or gone).
bool Look(int i)
{
    Candidate& c = candidates[i];
    if (!IsWindow(c.hWnd))
        return true;
    if (!StandsShown(c.hWnd))
        return c.fSeen || GetTickCount() - c.dwCreated > kCandidateLifeMs;
    RECT rc = {};
    GetWindowRect(c.hWnd, &rc);
    if (!c.fSeen) {
        c.fSeen = true;
        c.rcSeen = rc;
        return false;
    }
    // Moved or sized since it first showed: the program placed it itself.
    if (EqualRect(&rc, &c.rcSeen))
        Take(c.hWnd);
    return true;
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD dwEvent, HWND hWnd, LONG idObject, LONG idChild, DWORD, DWORD)
{
    if (!hWnd || idObject != OBJID_WINDOW || idChild != CHILDID_SELF)
        return;
    if (dwEvent == EVENT_OBJECT_CREATE) {
        if (!IsCandidateKind(hWnd) || Find(hWnd) >= 0)
            return;
        if (nCandidates == kMaxCandidates) {
            if (fLooking)
                return;
            Drop(0);
        }
        candidates[nCandidates++] = Candidate{hWnd, GetTickCount(), false, RECT{}};
        Poll();
        return;
    }
    // Shown or uncloaked: where Windows says so, the first sight is now.
    if (fLooking)
        return;
    fLooking = true;
    const int i = Find(hWnd);
    if (i >= 0 && !candidates[i].fSeen && Look(i))
        Drop(i);
    fLooking = false;
    Poll();
}

}  // namespace

void StartAutoCenter(HWND hWnd)
{
    hPollWnd = hWnd;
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
    nCandidates = 0;
    StopPolling();
}

void OnAutoCenterTimer(HWND)
{
    if (fLooking)
        return;
    fLooking = true;
    for (int i = nCandidates - 1; i >= 0; --i) {
        if (Look(i))
            Drop(i);
    }
    fLooking = false;
    Poll();
}
