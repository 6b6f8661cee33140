// Entry function: start-up steps, the message loop and the teardown.
#include "app/app.h"
#include "app/common_controls.h"
#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "log/session_name.h"
#include "placement/placement.h"
#include "res/resource.h"

#include <string>

namespace {

const wchar_t kName[] = L"wWinMain";

// Acquired by start-up, released by the teardown (the hooks live on the
// hook thread, hook_thread.cpp).
HMENU hTrayMenu = nullptr;  // menu 103 as loaded; hPopupMenu is its submenu

void ReadCommandLine()
{
    int nArgs = 0;
    LPWSTR* ppszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (!ppszArgs)
        nArgs = 0;
    AppLog.Write(L"Arguments count: %d", nArgs - 1);
    for (int i = 1; i < nArgs; ++i) {
        // Whoever starts the program writes its arguments: they are data.
        AppLog.Write(L"Argument %d: %s", i, EscapeControls(ppszArgs[i]).c_str());
        if (lstrcmpiW(ppszArgs[i], L"/hide") == 0)
            fShowIcon = 0;
        if (lstrcmpiW(ppszArgs[i], L"/noupdate") == 0)
            fCheckUpdates = 0;
        if (lstrcmpiW(ppszArgs[i], L"/autocenter") == 0)
            fAutoCenter = 1;
    }
    if (ppszArgs)
        LocalFree(ppszArgs);
}

// Copies started at the same moment all pass FindWindowW before any has a
// window; the mutex closes that gap. The log setup has normally created it
// already and owns it when this is the first copy (see the log's opening),
// so the question is whether another copy owns it, not whether it exists.
// The handle is kept until the process ends.
bool AnotherCopyRuns()
{
    const std::wstring name = SessionName(L"");
    const HANDLE hMutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!hMutex)
        return false;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    // Owned by this thread already: it answers at once. A copy that ended
    // while owning it leaves it abandoned, and then it is this copy's.
    const DWORD dwWait = WaitForSingleObject(hMutex, 0);
    return dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED;
}

// A second start with an action: it hands the action over and ends. Its
// arguments go into its own log, which it has only when it was started
// from a folder of its own (the running copy's log stays the running
// copy's); they change nothing.
int HandOverToRunningCopy(LPCWSTR pszClass, StartAction action)
{
    LOG_ENTER(kName);
    ReadCommandLine();
    if (HandActionOver(pszClass, action)) {
        LOG_LINE(kName, L"A copy runs already: handed it %s", StartActionSwitch(action));
        return 0;
    }
    LOG_LINE(kName, L"A copy runs already and did not take %s in time", StartActionSwitch(action));
    ShowError(IDS_ERR_RUNNING);
    return 1;
}

// A start-up step that failed: its box, then whatever already runs (the
// hook thread, the watches) stops before the exit code goes back.
int StartupFailed(UINT uIdError, int nExitCode)
{
    ShowError(uIdError);
    StopAutoCenter(hMainWnd);
    StopHookWatch(hMainWnd);
    StopHookThread();
    return nExitCode;
}

ATOM RegisterMainClass(HINSTANCE hInstance, LPCWSTR pszClass)
{
    WNDCLASSEXW wcex = {};
    wcex.cbSize = sizeof(wcex);
    wcex.style = 0;
    wcex.lpfnWndProc = WndProc;
    wcex.hInstance = hInstance;
    wcex.hIcon = hIconLarge;
    wcex.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wcex.lpszClassName = pszClass;
    wcex.hIconSm = hIconSmall;
    return RegisterClassExW(&wcex);
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    WCHAR szClassName[64] = {};
    LoadStringW(hInstance, IDS_APPNAME, szAppName, ARRAYSIZE(szAppName));
    LoadStringW(hInstance, IDS_CLASSNAME, szClassName, ARRAYSIZE(szClassName));

    const StartAction action = FirstStartAction();
    if (AnotherCopyRuns() || FindWindowW(szClassName, nullptr)) {
        if (action == START_NONE) {
            ShowError(IDS_ERR_RUNNING);
            return -10;
        }
        return HandOverToRunningCopy(szClassName, action);
    }

    LOG_ENTER(kName);
    ReadCommandLine();
    if (action == START_EXIT) {
        LOG_LINE(kName, L"No copy runs: nothing to close");
        return 0;
    }

    LoadAppIcons(hInstance);

    if (!RegisterMainClass(hInstance, szClassName)) {
        ShowError(IDS_ERR_REGCLASS);
        return -9;
    }

    const HWND hWnd = CreateWindowExW(0, szClassName, szAppName, WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, hInstance, nullptr);
    if (!hWnd) {
        ShowError(IDS_ERR_CREATEWND);
        return -8;
    }
    hMainWnd = hWnd;

    // The hook thread installs both hooks and answers; its lines are
    // written here, since it never writes the log. A thread that cannot
    // be started counts as a failed mouse hook, the first of the two.
    const HookStartResult hooks = StartHookThread();
    if (hooks == HOOK_THREAD_FAILED || hooks == MOUSE_HOOK_FAILED) {
        LOG_LINE(kName, L"Mouse hook creation failed!");
        return StartupFailed(IDS_ERR_HOOK, -7);
    }
    LOG_LINE(kName, L"The mouse hook was successfully installed");

    if (hooks == KEYBOARD_HOOK_FAILED) {
        LOG_LINE(kName, L"Keyboard hook creation failed!");
        return StartupFailed(IDS_ERR_HOOK, -6);
    }
    LOG_LINE(kName, L"The keyboard hook was successfully installed");
    StartHookWatch(hWnd);

    hTrayMenu = LoadMenuW(hInstance, MAKEINTRESOURCEW(IDM_TRAYMENU));
    if (!hTrayMenu) {
        LOG_LINE(kName, L"Loading context menu failed!");
        return StartupFailed(IDS_ERR_LOADMENU, -5);
    }
    LOG_LINE(kName, L"Context menu successfully loaded");

    hPopupMenu = GetSubMenu(hTrayMenu, 0);
    if (!hPopupMenu) {
        LOG_LINE(kName, L"Creating popup menu failed!");
        return StartupFailed(IDS_ERR_POPUPMENU, -4);
    }
    LOG_LINE(kName, L"Popup menu successfully created");

    SetMenuCheck(&miiUseWorkArea, IDM_USEWORKAREA, fUseWorkArea);
    SetMenuCheck(&miiAutoCenter, IDM_AUTOCENTER, fAutoCenter);
    if (fAutoCenter)
        StartAutoCenter(hWnd);

    HandlingTrayIcon();

    pszWindowTitle = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 512 * sizeof(WCHAR)));
    if (!pszWindowTitle)
        return StartupFailed(IDS_ERR_HEAP, -3);
    pszClassName = static_cast<LPWSTR>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 512 * sizeof(WCHAR)));
    if (!pszClassName)
        return StartupFailed(IDS_ERR_HEAP, -2);

#ifdef QV_TEST_BUILD
    // The tests' build only: a test asks, through the main window, for
    // what Windows may do to the hook thread (hook_thread.cpp).
    const UINT uTestControlMsg = RegisterWindowMessageW(QV_TEST_CONTROL_MESSAGE);
#endif
    // The command line's action, once everything is in place, from the
    // message loop as a chord's.
    if (action != START_NONE) {
        LOG_LINE(kName, L"Asked by the command line: %s", StartActionSwitch(action));
        PostStartAction(hWnd, action);
    }

    MSG msg = {};
    BOOL bRet;
    while ((bRet = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (bRet == -1)
            return StartupFailed(IDS_ERR_GENERIC, -1);
#ifdef QV_TEST_BUILD
        if (uTestControlMsg != 0 && msg.message == uTestControlMsg && msg.hwnd == hWnd) {
            HookThreadTestRequest(static_cast<HookTestRequest>(msg.wParam), static_cast<WPARAM>(msg.lParam));
            continue;
        }
#endif
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }

    return Teardown(msg.wParam);
}

int Teardown(WPARAM wExitCode)
{
    StopAutoCenter(hMainWnd);
    StopHookWatch(hMainWnd);
    StopHookThread();
    ReleaseDwm();
    DestroyMenu(hTrayMenu);
    Shell_NotifyIconW(NIM_DELETE, &nidTray);
    KillTimer(hMainWnd, IDT_UPDATE);
    DestroyIcon(hIconSmall);
    DestroyIcon(hIconLarge);
    HeapFree(GetProcessHeap(), 0, pszClassName);
    HeapFree(GetProcessHeap(), 0, pszWindowTitle);
    pszClassName = nullptr;
    pszWindowTitle = nullptr;
    AppLog.Write(L"Exit from the %s() function, msg.wParam = 0x%p", kName,
                 reinterpret_cast<void*>(wExitCode));
    return static_cast<int>(wExitCode);
}
