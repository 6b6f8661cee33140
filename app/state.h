// Process-wide state of Quorvane, grouped by subsystem. It has no lock:
// the user-interface thread writes it, apart from the chord flags, which
// the hook thread keeps, and the two flags both threads write, which are
// changed with the Interlocked functions only. The update worker reads
// szAppName alone.
#pragma once

#include <windows.h>
#include <shellapi.h>

// ---- Application shell -------------------------------------------------
extern WCHAR szAppName[64];           // caption of the program, string 101
extern HWND hMainWnd;                 // hidden main window, target of the hooks' posts
extern BOOL fShowIcon;                // the tray icon should be shown
extern BOOL fCheckUpdates;            // update checks are on
extern HMENU hPopupMenu;              // submenu 0 of menu 103
extern MENUITEMINFOW miiUseWorkArea;  // check state of item 105
extern NOTIFYICONDATAW nidTray;       // tray record, filled on WM_CREATE
extern HICON hIconSmall;              // icon 102 at the small system size
extern HICON hIconLarge;              // icon 102 at the large system size
extern UINT uTaskbarCreatedMsg;       // registered "TaskbarCreated" message

// ---- Window placement --------------------------------------------------
extern HWND hTargetWnd;               // window being acted on
extern LPWSTR pszWindowTitle;         // 512-character heap buffer: target's title
extern LPWSTR pszClassName;           // 512-character heap buffer: target's class name
extern BOOL fUseWorkArea;             // centre within the work area, not the full monitor
extern volatile LONG fBusy;           // both threads: an action or a box is on; cleared by the next key release
extern volatile LONG fEditDialogOpen; // both threads: the V action (its dialog) is running
// Takes fBusy when it is clear, in one step, so of a chord (hook thread)
// and Help or About (user-interface thread) only one can pass.
inline bool TakeBusy() { return InterlockedCompareExchange(&fBusy, 1, 0) == 0; }
extern BOOL fLCtrlDown;               // hook thread: left Ctrl is held
extern BOOL fLWinDown;                // hook thread: left Windows key is held
extern BOOL fMButtonDown;             // hook thread: the mouse chord fired; cleared on middle release
extern volatile DWORD dwHookKeyTick; // hook thread alone writes: GetTickCount() at the last key event it saw
extern volatile DWORD dwHookMouseTick; // hook thread alone writes: GetTickCount() at the last mouse event it saw
extern BOOL fAutoCenter;              // centre each new top-level window once ("/autocenter", tray item)
extern MENUITEMINFOW miiAutoCenter;   // check state of item IDM_AUTOCENTER
