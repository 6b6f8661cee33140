// The actions a start asks for on its command line ("/center", "/edit",
// ...): run by this copy once it is up, or handed to the copy that runs
// already, so that any launcher's key can drive Quorvane.
//
// The hand-over is one WM_COPYDATA: dwData kHandOverKind, lpData the
// switch as UTF-16 text ("/center"), without a terminating zero. It is
// sent with a time bound, since the copy that runs may hang like any
// program. WM_COPYDATA is one of the messages Windows keeps from programs
// of lower rights, and the main window is not opened to them: a hand-over
// can only come from what the user's own programs could do anyway (they
// can press the chord). Whatever arrives is data until it parses.
#include "app/app.h"
#include "app/state.h"
#include "log/escape.h"
#include "log/logger.h"
#include "placement/placement.h"

#include <strsafe.h>

#include <string>

namespace {

const wchar_t kName[] = L"WndProc";

const ULONG_PTR kHandOverKind = 0x51564131;  // "QVA1"
// A copy started at the same moment may not have its window yet.
const DWORD kFindWindowMs = 3000;
const UINT kAnswerMs = 2000;

struct ActionSwitch {
    StartAction action;
    const wchar_t* pszSwitch;
};
const ActionSwitch kSwitches[] = {
    {START_CENTER, L"/center"},
    {START_EDIT, L"/edit"},
    {START_UNDO, L"/undo"},
    {START_TOGGLE_ICON, L"/toggleicon"},
    {START_EXIT, L"/exit"},
    {START_BRING_BACK, L"/bringback"},
};
// The longest switch above: anything longer is no action.
const size_t kMaxSwitchChars = 16;

StartAction ActionOf(const wchar_t* psz)
{
    for (const ActionSwitch& s : kSwitches) {
        if (lstrcmpiW(psz, s.pszSwitch) == 0)
            return s.action;
    }
    return START_NONE;
}

// The bytes as characters of their own, for a log line about data that
// is not UTF-16 text.
std::wstring BytesAsText(const BYTE* pb, size_t cb)
{
    std::wstring ws;
    for (size_t i = 0; i < cb; ++i)
        ws += static_cast<wchar_t>(pb[i]);
    return ws;
}

// The action a hand-over asks for; START_NONE when it does not parse, and
// then *pwsWhy says why, ready for the log (outside text escaped).
StartAction ParseHandOver(const COPYDATASTRUCT* pcds, std::wstring* pwsWhy)
{
    if (!pcds) {
        *pwsWhy = L"no data";
        return START_NONE;
    }
    const int cb = static_cast<int>(pcds->cbData);
    const BYTE* pb = static_cast<const BYTE*>(pcds->lpData);
    WCHAR szHead[64] = {};
    if (pcds->dwData != kHandOverKind) {
        StringCchPrintfW(szHead, ARRAYSIZE(szHead), L"kind 0x%p, %d bytes",
                         reinterpret_cast<void*>(pcds->dwData), cb);
        *pwsWhy = szHead;
        return START_NONE;
    }
    if (cb == 0 || !pb) {
        *pwsWhy = L"0 bytes";
        return START_NONE;
    }
    if (pcds->cbData > kMaxSwitchChars * sizeof(WCHAR)) {
        StringCchPrintfW(szHead, ARRAYSIZE(szHead), L"%d bytes, longer than any action: '", cb);
        const std::wstring wsStart(reinterpret_cast<const wchar_t*>(pb), kMaxSwitchChars);
        *pwsWhy = szHead + EscapeControls(wsStart) + L"...'";
        return START_NONE;
    }
    if (cb % 2 != 0) {
        StringCchPrintfW(szHead, ARRAYSIZE(szHead), L"%d bytes, not text: '", cb);
        *pwsWhy = szHead + EscapeControls(BytesAsText(pb, static_cast<size_t>(cb))) + L"'";
        return START_NONE;
    }
    const std::wstring ws(reinterpret_cast<const wchar_t*>(pb), static_cast<size_t>(cb) / sizeof(WCHAR));
    // A zero or another control character inside is no switch, whatever
    // stands before it.
    StartAction action = START_NONE;
    if (EscapeControls(ws) == ws)
        action = ActionOf(ws.c_str());
    if (action == START_NONE)
        *pwsWhy = L"unknown action '" + EscapeControls(ws) + L"'";
    return action;
}

// What a chord's guard would say now: false when the action must wait
// for the one that is on (a chord until its key's release, a box, the
// editing dialog) and is dropped, as a chord pressed then would be. The
// ones that pass take fBusy, as a chord does.
bool TakeGuard(StartAction action)
{
    switch (action) {
    case START_EXIT:
        return true;  // the Exit item has no guard either
    case START_CENTER:
    case START_UNDO:
        return !fEditDialogOpen && TakeBusy();
    case START_EDIT:
        if (fEditDialogOpen || !TakeBusy())
            return false;
        InterlockedExchange(&fEditDialogOpen, 1);
        return true;
    case START_TOGGLE_ICON:
    case START_BRING_BACK:
        return TakeBusy();
    case START_NONE:
        break;
    }
    return false;
}

}  // namespace

const wchar_t* StartActionSwitch(StartAction action)
{
    for (const ActionSwitch& s : kSwitches) {
        if (s.action == action)
            return s.pszSwitch;
    }
    return L"";
}

StartAction FirstStartAction()
{
    int nArgs = 0;
    LPWSTR* ppszArgs = CommandLineToArgvW(GetCommandLineW(), &nArgs);
    if (!ppszArgs)
        return START_NONE;
    StartAction action = START_NONE;
    for (int i = 1; i < nArgs && action == START_NONE; ++i)
        action = ActionOf(ppszArgs[i]);
    LocalFree(ppszArgs);
    return action;
}

bool HandActionOver(LPCWSTR pszClass, StartAction action)
{
    HWND hWnd = FindWindowW(pszClass, nullptr);
    const DWORD dwSince = GetTickCount();
    // This start ends right after; it holds nothing anybody waits for.
    while (!hWnd && GetTickCount() - dwSince < kFindWindowMs) {
        Sleep(20);
        hWnd = FindWindowW(pszClass, nullptr);
    }
    if (!hWnd)
        return false;

    // The editing dialog has to come to the front in the other process;
    // the right to it is this start's, from whoever started it.
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    AllowSetForegroundWindow(dwPid);

    const wchar_t* pszSwitch = StartActionSwitch(action);
    COPYDATASTRUCT cds = {};
    cds.dwData = kHandOverKind;
    cds.cbData = static_cast<DWORD>(lstrlenW(pszSwitch) * sizeof(WCHAR));
    cds.lpData = const_cast<wchar_t*>(pszSwitch);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                               kAnswerMs, &result) != 0 &&
           result == TRUE;
}

LRESULT OnCopyData(HWND hWnd, LPARAM lParam)
{
    std::wstring wsWhy;
    const StartAction action = ParseHandOver(reinterpret_cast<const COPYDATASTRUCT*>(lParam), &wsWhy);
    if (action == START_NONE) {
        LOG_LINE(kName, L"Ignored a hand-over that does not parse: %s", wsWhy.c_str());
        return FALSE;
    }
    LOG_LINE(kName, L"Asked by a second start: %s", StartActionSwitch(action));
    PostStartAction(hWnd, action);
    return TRUE;
}

void PostStartAction(HWND hWnd, StartAction action)
{
    // Run from the message loop, as a chord's action is: the sender gets
    // its answer at once, and the editing dialog's loop never runs inside
    // another program's send. The target is the window in front now.
    PostMessageW(hWnd, WMAPP_START_ACTION, static_cast<WPARAM>(action),
                 reinterpret_cast<LPARAM>(GetForegroundWindow()));
}

void OnStartAction(HWND hWnd, WPARAM wParam, LPARAM lParam)
{
    const StartAction action = static_cast<StartAction>(wParam);
    const HWND hTarget = reinterpret_cast<HWND>(lParam);
    if (!TakeGuard(action)) {
        LOG_LINE(kName, L"Not done: another action is on");
        return;
    }
    // No key of this action will be released to clear fBusy: it is given
    // back once the action is done, or, for the editing dialog, once it
    // opens, as the V key's release would.
    switch (action) {
    case START_CENTER:
        CenterTargetWindow(hTarget);
        break;
    case START_EDIT:
        InterlockedExchange(&fBusy, 0);
        EditTargetWindow(hTarget);
        break;
    case START_UNDO:
        PutWindowBack(hTarget);
        break;
    case START_TOGGLE_ICON:
        fShowIcon = fShowIcon ? 0 : 1;
        HandlingTrayIcon();
        break;
    case START_BRING_BACK:
        BringBackLostWindows();
        break;
    case START_EXIT:
        DestroyWindow(hWnd);
        return;
    case START_NONE:
        return;
    }
    InterlockedExchange(&fBusy, 0);
}
