// Process-wide state and routines of Quorvane, grouped by subsystem.
// Only the user-interface thread writes the application state, so it has
// no lock; the update worker reads szAppName alone.
#pragma once

#include <windows.h>
#include <shellapi.h>

// ---- Private messages of the main window -------------------------------
#define WM_TRAYICON        (WM_APP + 0xF00)  // tray icon callback (0x8F00)
#define WMAPP_CENTER       (WM_APP + 1)      // a chord asks to centre wParam's window
#define WMAPP_EDIT         (WM_APP + 2)      // LCTRL + LWIN + V asks for the editing dialog
#define WMAPP_TOGGLE_ICON  (WM_APP + 3)      // LCTRL + LWIN + I asks to flip the tray icon

// ---- Application shell -------------------------------------------------
extern WCHAR szAppName[64];           // caption of the program, string 101
extern HWND hMainWnd;                 // hidden main window, target of the hooks' posts
extern HHOOK hMouseHook;              // low-level mouse hook, removed at teardown
extern HHOOK hKeyboardHook;           // low-level keyboard hook, removed at teardown
extern BOOL fShowIcon;                // the tray icon should be shown
extern BOOL fCheckUpdates;            // update checks are on
extern HMENU hTrayMenu;               // menu 103 as loaded, destroyed at teardown
extern HMENU hPopupMenu;              // submenu 0 of menu 103
extern MENUITEMINFOW miiUseWorkArea;  // check state of item 105
extern NOTIFYICONDATAW nidTray;       // tray record, filled on WM_CREATE
extern HICON hIconSmall;              // icon 102 at the small system size
extern HICON hIconLarge;              // icon 102 at the large system size
extern UINT uTaskbarCreatedMsg;       // registered "TaskbarCreated" message

// Start-up, message loop and teardown; returns the process exit code.
int APIENTRY wWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd);
LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);  // main window
int Teardown(WPARAM wExitCode);       // releases what start-up acquired; returns the exit code
void FillTrayRecord(HWND hWnd);       // fills nidTray once, on WM_CREATE
void HandlingTrayIcon();              // adds or removes the tray icon to match fShowIcon
void ShowError(UINT uId);             // topmost error box with string uId, owned by hTargetWnd
void OnTrayIcon(HWND hWnd, WPARAM wParam, LPARAM lParam);  // tray callback: opens the menu
void OnCommand(HWND hWnd, WPARAM wParam);                  // tray menu commands
// About box callback: opens a clicked link.
HRESULT CALLBACK AboutCallbackProc(HWND hWnd, UINT uNotification, WPARAM wParam, LPARAM lParam, LONG_PTR lpRefData);

// ---- Window placement --------------------------------------------------
extern HWND hTargetWnd;               // window being acted on
extern LPWSTR pszWindowTitle;         // 512-character heap buffer: target's title
extern LPWSTR pszClassName;           // 512-character heap buffer: target's class name
extern BOOL fUseWorkArea;             // centre within the work area, not the full monitor
extern BOOL fBusy;                    // an action fired; cleared by the next key release
extern BOOL fEditDialogOpen;          // the V action (its dialog) is running
extern BOOL fLCtrlDown;               // left Ctrl is held
extern BOOL fLWinDown;                // left Windows key is held
extern BOOL fMButtonDown;             // the mouse chord fired; cleared on middle release

// Low-level hooks: track the chord, post its action to hMainWnd, return.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
BOOL IsWindowApprooved();             // may hTargetWnd be moved?
void MoveWindowToMonitorCenter();     // centres hTargetWnd on its nearest monitor
void CenterTargetWindow(HWND hWnd);   // the C action and the mouse chord, run from WndProc
void EditTargetWindow(HWND hWnd);     // the V action, run from WndProc
INT_PTR CALLBACK DlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);  // editing dialog

// ---- Update check ------------------------------------------------------
void ArmUpdateTimer(HWND hWnd);       // end of WM_CREATE: first check in 50 s
void OnUpdateTimer(HWND hWnd);        // WM_TIMER: start a check, re-arm for a day
unsigned __stdcall Updater(void* pArg);  // worker thread of one check
