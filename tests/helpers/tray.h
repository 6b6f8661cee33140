// The shell desktop's tray as a person uses it: where an icon sits on the
// taskbar, real clicks on it, the popup menu it opens, and the links of a
// task dialog.
//
// Wine keeps menus and their items inside the owning process, so another
// process cannot read them (MN_GETHMENU hands out a handle on which
// GetMenuItemCount fails). An open menu is therefore checked by its
// pixels: the test renders a menu with the expected items in its own
// process, at the same anchor and with the same flags, and compares the
// two pictures.
#pragma once

#include "tests/helpers/browser_recorder.h"
#include "tests/helpers/harness.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace qv {

// ---- Tray icons ----------------------------------------------------------
// Screen rectangle of the tray icon whose tip is `tip`, read from the
// explorer's per-icon tooltip; false when no icon has that tip.
bool TrayIconRect(const std::wstring& tip, RECT* out);
// Waits until the icon with that tip is there (present) or gone.
bool WaitTrayIcon(const std::wstring& tip, bool present, RECT* out = nullptr, DWORD timeoutMs = 5000);
// The clicks on an icon (RightClickAt, LeftClickAt, DoubleClickAt) are the kit's own (harness.h).

// ---- Pictures ------------------------------------------------------------
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;  // top-down, 0x00RRGGBB
    bool operator==(const Picture& o) const
    {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
    bool operator!=(const Picture& o) const { return !(*this == o); }
};
Picture Capture(const RECT& rc);  // what the screen shows inside rc
// Waits until a window is painted: two pictures of it in a row are the same.
bool WaitPainted(HWND hwnd, DWORD timeoutMs = 2000);

// ---- Popup menus ---------------------------------------------------------
// The visible popup menu window (class "#32768") of a process, or null.
HWND PopupMenuOf(DWORD pid);
HWND WaitPopupMenu(DWORD pid, DWORD timeoutMs = 3000);
bool WaitNoPopupMenu(DWORD pid, DWORD timeoutMs = 3000);

struct MenuItem {
    UINT id;            // 0 for a separator
    std::wstring text;
    bool checked;
};

// Where a menu's window and items lie and what it looks like.
struct MenuLayout {
    RECT rect = {};            // window rectangle
    std::vector<RECT> items;   // screen rectangle of each item, by position
    Picture picture;
};
// Opens a menu with these items in this process with TrackPopupMenuEx at
// the anchor and flags given, records its layout and closes it again.
bool RenderMenu(const std::vector<MenuItem>& items, POINT anchor, UINT flags, MenuLayout* out);
// The flags the tray menu is opened with on this system.
UINT TrayMenuFlags();

// ---- Hyperlinks of a task dialog -----------------------------------------
struct Link {
    int index = -1;
    std::wstring id, url;
    POINT point = {};  // a screen point on the link's text
};
// Every link of the SysLink controls inside `dialog` (another process's
// window), found by hit-testing the controls point by point.
std::vector<Link> LinksOf(HWND dialog);

}  // namespace qv
