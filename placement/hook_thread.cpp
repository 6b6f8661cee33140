// The thread the two low-level hooks live on. Windows calls a low-level
// hook on the thread that installed it, from inside that thread's message
// retrieval, and holds the event, for the whole desktop, until the hook
// returns; one that takes too long is skipped and, on Windows 7 and later,
// may be removed for good without a word. The user-interface thread cannot
// promise to answer in time (a log on a slow share, a hung shell behind
// Shell_NotifyIconW), so the hooks get a thread that does nothing else: it
// installs them, retrieves its messages so that they are called, puts them
// in again when asked, and removes them when asked to end. It writes no
// log and shows nothing; what it has to say it posts to the main window.
#include "placement/placement.h"

#include "app/app.h"
#include "app/dll_loader.h"
#include "app/state.h"

#include <process.h>

namespace {

// Start-up waits this long for the thread's answer; installing two hooks
// takes milliseconds.
const DWORD kAnswerWaitMs = 10000;
// Teardown waits this long for the thread to remove the hooks and end.
const DWORD kEndWaitMs = 2000;

// Requests to the thread, posted to its queue.
const UINT WMHT_REINSTALL = WM_APP + 1;     // remove both hooks, forget the keys, install them again
#ifdef QV_TEST_BUILD
// Only the tests' build takes these: the shipped program has no way to
// lose its hooks on request.
const UINT WMHT_DROP = WM_APP + 2;          // remove both hooks without a word, as Windows does
const UINT WMHT_STALL = WM_APP + 3;         // sleep wParam ms, as a starved thread would
const UINT WMHT_PRETEND_HELD = WM_APP + 4;  // take left Ctrl and left Win as held
const UINT WMHT_DROP_ONE = WM_APP + 5;      // remove wParam's hook (WH_KEYBOARD_LL or WH_MOUSE_LL) alone
const UINT WMHT_KEEP_OUT = WM_APP + 6;      // wParam nonzero: drop the hooks again after every re-install
#endif

HANDLE hHookThread = nullptr;       // the running thread, until Teardown
unsigned idHookThread = 0;          // where the requests are posted
HANDLE hAnswered = nullptr;         // set once hookAnswer holds the answer
HookStartResult hookAnswer = HOOK_THREAD_FAILED;

// The hooks as installed now; the thread alone touches them.
HHOOK hMouseHook = nullptr;
HHOOK hKeyboardHook = nullptr;
#ifdef QV_TEST_BUILD
bool fKeepOut = false;  // WMHT_KEEP_OUT is on
#endif

void RemoveHooks()
{
    if (hKeyboardHook)
        UnhookWindowsHookEx(hKeyboardHook);
    if (hMouseHook)
        UnhookWindowsHookEx(hMouseHook);
    hKeyboardHook = nullptr;
    hMouseHook = nullptr;
}

// Both hooks or neither: a keyboard hook that fails takes the mouse hook
// with it. *pdwError gets the system's error code of the failed one.
HookStartResult InstallHooks(DWORD* pdwError)
{
    const HINSTANCE hInstance = GetModuleHandleW(nullptr);
    *pdwError = ERROR_SUCCESS;
    hMouseHook = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, hInstance, 0);
    if (!hMouseHook) {
        *pdwError = GetLastError();
        return MOUSE_HOOK_FAILED;
    }
    hKeyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, hInstance, 0);
    if (!hKeyboardHook) {
        *pdwError = GetLastError();
        RemoveHooks();
        return KEYBOARD_HOOK_FAILED;
    }
    return HOOKS_INSTALLED;
}

// The hooks do microseconds of work per event and never wait, so the
// highest priority costs the rest of the system nothing and keeps them
// inside Windows' time limit when the desktop is starved (sign-in, resume).
// On a laptop on battery, Windows 11 may also run a background process's
// threads slowly; the hooks ask not to be. Where the request does not
// exist (Windows 10 before 1809, Wine) nothing happens.
void RunFast()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

    struct PowerThrottlingState {
        ULONG Version;
        ULONG ControlMask;
        ULONG StateMask;
    };
    const int kThreadPowerThrottling = 4;       // THREAD_INFORMATION_CLASS
    const ULONG kExecutionSpeed = 0x1;          // THREAD_POWER_THROTTLING_EXECUTION_SPEED
    using SetThreadInformationFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    SetThreadInformationFn pfnSetThreadInformation = nullptr;
    if (!ResolveExport(GetModuleHandleW(L"kernel32.dll"), "SetThreadInformation", &pfnSetThreadInformation))
        return;
    // Controlled, and off: never throttled.
    PowerThrottlingState state = {1, kExecutionSpeed, 0};
    pfnSetThreadInformation(GetCurrentThread(), kThreadPowerThrottling, &state, sizeof(state));
}

void OnRequest(const MSG& msg)
{
    switch (msg.message) {
    case WMHT_REINSTALL: {
        RemoveHooks();
        ClearKeyFlags();
        DWORD dwError = ERROR_SUCCESS;
        const HookStartResult result = InstallHooks(&dwError);
#ifdef QV_TEST_BUILD
        if (fKeepOut)
            RemoveHooks();
#endif
        PostMessageW(hMainWnd, WMAPP_HOOKS_REINSTALLED, result, static_cast<LPARAM>(dwError));
        break;
    }
#ifdef QV_TEST_BUILD
    case WMHT_DROP:
        RemoveHooks();
        break;
    case WMHT_DROP_ONE: {
        HHOOK& hHook = msg.wParam == WH_KEYBOARD_LL ? hKeyboardHook : hMouseHook;
        if (hHook)
            UnhookWindowsHookEx(hHook);
        hHook = nullptr;
        break;
    }
    case WMHT_KEEP_OUT:
        fKeepOut = msg.wParam != 0;
        break;
    case WMHT_STALL:
        Sleep(static_cast<DWORD>(msg.wParam));
        break;
    case WMHT_PRETEND_HELD:
        PretendChordHeld();
        break;
#endif
    default:
        break;
    }
}

unsigned __stdcall HookThreadProc(void*)
{
    MSG msg;
    // Creates the thread's queue before the answer, so a request posted
    // right after it is not lost.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    RunFast();

    DWORD dwError = ERROR_SUCCESS;
    hookAnswer = InstallHooks(&dwError);
    SetEvent(hAnswered);
    if (hookAnswer != HOOKS_INSTALLED)
        return 0;

    // The hooks are called from inside GetMessageW.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        OnRequest(msg);
    RemoveHooks();
    return 0;
}

void CloseThreadHandles()
{
    if (hHookThread)
        CloseHandle(hHookThread);
    if (hAnswered)
        CloseHandle(hAnswered);
    hHookThread = nullptr;
    hAnswered = nullptr;
    idHookThread = 0;
}

bool PostRequest(UINT uMsg, WPARAM wParam)
{
    return idHookThread != 0 && PostThreadMessageW(idHookThread, uMsg, wParam, 0);
}

}  // namespace

HookStartResult StartHookThread()
{
    hookAnswer = HOOK_THREAD_FAILED;
    hAnswered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hAnswered)
        return HOOK_THREAD_FAILED;
    hHookThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, HookThreadProc, nullptr, 0, &idHookThread));
    if (!hHookThread) {
        CloseThreadHandles();
        return HOOK_THREAD_FAILED;
    }
    // A thread that dies before it answers ends the wait too.
    const HANDLE waits[] = {hAnswered, hHookThread};
    const DWORD dwWait = WaitForMultipleObjects(ARRAYSIZE(waits), waits, FALSE, kAnswerWaitMs);
    const HookStartResult result = dwWait == WAIT_OBJECT_0 ? hookAnswer : HOOK_THREAD_FAILED;
    if (result != HOOKS_INSTALLED) {
        // A thread whose hooks failed has ended, or ends now.
        StopHookThread();
    }
    return result;
}

void StopHookThread()
{
    if (!hHookThread)
        return;
    PostThreadMessageW(idHookThread, WM_QUIT, 0, 0);
    WaitForSingleObject(hHookThread, kEndWaitMs);
    CloseThreadHandles();
}

bool RequestHookReinstall()
{
    return PostRequest(WMHT_REINSTALL, 0);
}

#ifdef QV_TEST_BUILD
void HookThreadTestRequest(HookTestRequest request, WPARAM wParam)
{
    switch (request) {
    case HOOK_TEST_DROP:         PostRequest(WMHT_DROP, 0); break;
    case HOOK_TEST_STALL:        PostRequest(WMHT_STALL, wParam); break;
    case HOOK_TEST_PRETEND_HELD: PostRequest(WMHT_PRETEND_HELD, 0); break;
    case HOOK_TEST_DROP_KEYBOARD: PostRequest(WMHT_DROP_ONE, WH_KEYBOARD_LL); break;
    case HOOK_TEST_DROP_MOUSE:   PostRequest(WMHT_DROP_ONE, WH_MOUSE_LL); break;
    case HOOK_TEST_KEEP_OUT:     PostRequest(WMHT_KEEP_OUT, wParam); break;
    // The watch runs here, on the user-interface thread.
    case HOOK_TEST_BACK_OFF:     SetHookWatchBackOffDivisor(static_cast<DWORD>(wParam)); break;
    }
}
#endif
