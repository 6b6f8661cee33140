// Window placement: the hook procedures, the eligibility test and the
// move, the actions WndProc runs for a chord, the editing dialog.
#pragma once

#include <windows.h>

// hooks.cpp: track the chord, post its action to hMainWnd, return. The
// post's lParam says which press fired, for LogChordPress.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
// Writes the "Pressed ..." line of a posted action, on the thread that takes it.
void LogChordPress(LPARAM lParam);
// Forgets which keys the hooks saw held (the hook thread's own flags).
void ClearKeyFlags();
// Takes left Ctrl and left Win as held, as after releases the hooks never
// saw (the tests' build, on the hook thread).
void PretendChordHeld();
// Clears every flag of the chord state machine, as at start.
void ResetChordState();

// hook_thread.cpp: the thread that installs the hooks and serves them.
enum HookStartResult { HOOKS_INSTALLED, HOOK_THREAD_FAILED, MOUSE_HOOK_FAILED, KEYBOARD_HOOK_FAILED };
HookStartResult StartHookThread();  // starts it and waits for its answer
void StopHookThread();              // it removes both hooks and ends; waited for a bounded time
// Asks the thread to remove both hooks, forget the keys and install them
// again; it answers with WMAPP_HOOKS_REINSTALLED. False when it cannot be asked.
bool RequestHookReinstall();
// What only the tests' build asks of the thread (app/main.cpp): what
// Windows can do to it, on request. hook_thread.cpp is compiled into each
// program, so the shipped one has none of it.
enum HookTestRequest {
    HOOK_TEST_DROP,          // both hooks removed without a word
    HOOK_TEST_STALL,         // the thread sleeps wParam ms
    HOOK_TEST_PRETEND_HELD,  // left Ctrl and left Win taken as held: their release was never seen
    HOOK_TEST_DROP_KEYBOARD, // the keyboard hook alone removed without a word
    HOOK_TEST_DROP_MOUSE,    // the mouse hook alone removed without a word
    HOOK_TEST_KEEP_OUT,      // wParam nonzero: every re-install is dropped again at once, as if a
                             // window of higher rights kept all input from the hooks; 0 ends it
    HOOK_TEST_BACK_OFF,      // the watch's waits between re-installs divided by wParam (1: as shipped)
};
void HookThreadTestRequest(HookTestRequest request, WPARAM wParam);

// hook_watch.cpp: puts the hooks back after the events that can lose them
// (unlock, connect, resume) and when raw input shows a hook has missed
// keys or mouse input, backing off while they stay missed; run from WndProc.
void StartHookWatch(HWND hWnd);       // registers for the events; failures are logged
void StopHookWatch(HWND hWnd);        // unregisters
void OnSessionChange(WPARAM wParam);  // WM_WTSSESSION_CHANGE
void OnPowerBroadcast(WPARAM wParam); // WM_POWERBROADCAST
void OnRawInput(HWND hWnd, LPARAM lParam);  // WM_INPUT of the keyboard or the mouse
void OnHookWatchTimer(HWND hWnd);     // IDT_HOOKWATCH
void OnHooksReinstalled(WPARAM wParam, LPARAM lParam);  // WMAPP_HOOKS_REINSTALLED
void SetHookWatchBackOffDivisor(DWORD dwDivisor);       // HOOK_TEST_BACK_OFF: shorter waits for the tests

// target.cpp
BOOL IsWindowApprooved(HWND hWnd);         // may hWnd be moved? (a refusal box is owned by hTargetWnd)
void MoveWindowToMonitorCenter(HWND hWnd); // centres hWnd on its nearest monitor
// False only for a window that exists and did not answer msg within the
// bound every message to another program's window has.
bool Answers(HWND hWnd, UINT msg);
// DwmGetWindowAttribute, from dwmapi loaded on use and kept for a moment
// (IDT_DWMRELEASE); E_NOTIMPL where there is none.
HRESULT QueryDwmAttribute(HWND hWnd, DWORD dwAttribute, void* pvValue, DWORD cbValue);
void ReleaseDwm();  // IDT_DWMRELEASE, and the teardown
// How a move of another program's window went.
enum MoveResult {
    MOVE_TAKEN,       // the system took the move (it lands asynchronously)
    MOVE_NO_ANSWER,   // the window did not answer; it stays where it is
    MOVE_REFUSED,     // the system refused it (a window gone meanwhile, or
                      // one of a program with higher rights)
};
// Moves and sizes hWnd without waiting on it for long; for MOVE_REFUSED
// *pdwError holds the system's error code.
MoveResult MoveTargetWindow(HWND hWnd, int x, int y, int width, int height, DWORD* pdwError);
// Logs a move that did not happen, under pszRoutine and its line nLine;
// true when the move was taken and nothing is logged.
bool ReportMove(const wchar_t* pszRoutine, int nLine, MoveResult result, DWORD dwError);

// actions.cpp: run from WndProc.
void CenterTargetWindow(HWND hWnd);   // the C action and the mouse chord
void EditTargetWindow(HWND hWnd);     // the V action

// undo.cpp: the last move the program made of each window, in memory only.
// Every move records its rectangles before and after; LCTRL + LWIN + Z
// puts the window back while it still stands where it was put.
void RememberMove(HWND hWnd, const RECT& rcFrom, const RECT& rcTo);
void PutWindowBack(HWND hWnd);        // the Z action

// bring_back.cpp: the tray item "Bring back lost windows" and "/bringback".
// Every visible, captioned top-level window lying wholly outside every
// monitor's work area is centred on its nearest monitor, as the chord
// centres, and can be put back with LCTRL + LWIN + Z.
void BringBackLostWindows();

// auto_center.cpp: "/autocenter" and the tray item "Center new windows".
void StartAutoCenter(HWND hWnd);      // watches for new windows from now on
void StopAutoCenter(HWND hWnd);       // stops watching, forgets the candidates
void OnAutoCenterTimer(HWND hWnd);    // IDT_AUTOCENTER
// PutWindowBack moved hWnd back from rcWas: when that is where this rule
// centred it, new windows of its program are left alone for the rest of the run.
void OnWindowPutBack(HWND hWnd, const RECT& rcWas);

// edit_dialog.cpp
INT_PTR CALLBACK DlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
