// Storage of the process-wide state declared in state.h.
#include "app/state.h"

// ---- Application shell
WCHAR szAppName[64] = {};
HWND hMainWnd = nullptr;
// The three options hold 1 before any code runs; only the command line
// and the tray menu switch them off.
BOOL fShowIcon = 1;
BOOL fCheckUpdates = 1;
HMENU hPopupMenu = nullptr;
MENUITEMINFOW miiUseWorkArea = {};
NOTIFYICONDATAW nidTray = {};
HICON hIconSmall = nullptr;
HICON hIconLarge = nullptr;
UINT uTaskbarCreatedMsg = 0;

// ---- Window placement
HWND hTargetWnd = nullptr;
LPWSTR pszWindowTitle = nullptr;
LPWSTR pszClassName = nullptr;
BOOL fUseWorkArea = 1;
volatile LONG fBusy = 0;
volatile LONG fEditDialogOpen = 0;
BOOL fLCtrlDown = 0;
BOOL fLWinDown = 0;
BOOL fMButtonDown = 0;
volatile DWORD dwHookKeyTick = 0;
volatile DWORD dwHookMouseTick = 0;
// Off unless the command line asks for it.
BOOL fAutoCenter = 0;
MENUITEMINFOW miiAutoCenter = {};
