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
// Clears every flag of the chord state machine, as at start.
void ResetChordState();

// hook_thread.cpp: the thread that installs the hooks and serves them.
enum HookStartResult { HOOKS_INSTALLED, HOOK_THREAD_FAILED, MOUSE_HOOK_FAILED, KEYBOARD_HOOK_FAILED };
HookStartResult StartHookThread();  // starts it and waits for its answer
void StopHookThread();              // it removes both hooks and ends; waited for a bounded time

// target.cpp
BOOL IsWindowApprooved();             // may hTargetWnd be moved?
void MoveWindowToMonitorCenter();     // centres hTargetWnd on its nearest monitor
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

// edit_dialog.cpp
INT_PTR CALLBACK DlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
