// The thread the two low-level hooks live on. Windows calls a low-level
// hook on the thread that installed it, from inside that thread's message
// retrieval, and holds the event, for the whole desktop, until the hook
// returns; one that takes too long is skipped and, on Windows 7 and later,
// may be removed for good without a word. The user-interface thread cannot
// promise to answer in time (a log on a slow share, a hung shell behind
// Shell_NotifyIconW), so the hooks get a thread that does nothing else: it
// installs them, retrieves its messages so that they are called, and
// removes them when asked to end. It writes no log and shows nothing.
#include "placement/placement.h"

#include <process.h>

namespace {

// Start-up waits this long for the thread's answer; installing two hooks
// takes milliseconds.
const DWORD kAnswerWaitMs = 10000;
// Teardown waits this long for the thread to remove the hooks and end.
const DWORD kEndWaitMs = 2000;

HANDLE hHookThread = nullptr;       // the running thread, until Teardown
unsigned idHookThread = 0;          // where the request to end is posted
HANDLE hAnswered = nullptr;         // set once hookAnswer holds the answer
HookStartResult hookAnswer = HOOK_THREAD_FAILED;

unsigned __stdcall HookThreadProc(void*)
{
    MSG msg;
    // Creates the thread's queue before the answer, so a request to end
    // posted right after it is not lost.
    PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    const HINSTANCE hInstance = GetModuleHandleW(nullptr);
    const HHOOK hMouse = SetWindowsHookExW(WH_MOUSE_LL, MouseHookProc, hInstance, 0);
    const HHOOK hKeyboard = hMouse ? SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHookProc, hInstance, 0)
                                   : nullptr;
    hookAnswer = !hMouse ? MOUSE_HOOK_FAILED : !hKeyboard ? KEYBOARD_HOOK_FAILED : HOOKS_INSTALLED;
    SetEvent(hAnswered);
    if (!hMouse)
        return 0;

    // The hooks are called from inside GetMessageW. After a failed
    // keyboard hook the mouse hook stays served like this until the
    // process ends, as the start-up's early return leaves it.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    UnhookWindowsHookEx(hMouse);
    if (hKeyboard)
        UnhookWindowsHookEx(hKeyboard);
    return 0;
}

}  // namespace

HookStartResult StartHookThread()
{
    hAnswered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!hAnswered)
        return HOOK_THREAD_FAILED;
    hHookThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, HookThreadProc, nullptr, 0, &idHookThread));
    if (!hHookThread)
        return HOOK_THREAD_FAILED;
    // A thread that dies before it answers ends the wait too.
    const HANDLE waits[] = {hAnswered, hHookThread};
    if (WaitForMultipleObjects(ARRAYSIZE(waits), waits, FALSE, kAnswerWaitMs) != WAIT_OBJECT_0)
        return HOOK_THREAD_FAILED;
    return hookAnswer;
}

void StopHookThread()
{
    if (!hHookThread)
        return;
    PostThreadMessageW(idHookThread, WM_QUIT, 0, 0);
    WaitForSingleObject(hHookThread, kEndWaitMs);
    CloseHandle(hHookThread);
    hHookThread = nullptr;
    CloseHandle(hAnswered);
    hAnswered = nullptr;
}
