/*
 * Finds tray icons, takes pictures of the screen, draws reference menus and locates hyperlinks,
 * largely in windows owned by other processes. The tooltip search used under Wine and the link
 * search both pass their structures through a RemoteBlock: written there, filled in by the other
 * process, then read back. Popup menus and tooltips are found by process and window class through
 * TopLevelsOf, and the waiting functions repeat such a lookup with WaitUntil. RenderMenu joins
 * these parts: it opens a menu on a second thread, finds it as it would find the program's, lets
 * it settle and takes its picture.
 */
#include "tests/helpers/tray.h"

#include "tests/helpers/harness.h"
#include "tests/helpers/place.h"

#include <commctrl.h>

#include <thread>

namespace qv {

namespace {

DWORD ProcessOf(HWND hwnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// A block of memory inside another process, for messages whose pointer
// arguments Wine does not carry across processes.
class RemoteBlock {
public:
    // Either step may fail, for instance when the process cannot be opened; base then stays null
    // and Ok() is false. Check Ok() before using At, Put or Get.
    RemoteBlock(DWORD pid, SIZE_T size) : size(size)
    {
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process)
            base = static_cast<char*>(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
    }
    ~RemoteBlock()
    {
        // The memory belongs to the other process and would outlive this object, so it is freed
        // first, while the process handle is still open.
        if (base)
            VirtualFreeEx(process, base, 0, MEM_RELEASE);
        if (process)
            CloseHandle(process);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;
    bool Ok() const { return base != nullptr; }
    char* At(SIZE_T offset) const { return base + offset; }
    bool Put(SIZE_T offset, const void* data, SIZE_T n) const
    {
        SIZE_T done = 0;
        // Refuses a range that runs past the block, and counts a partial transfer as a failure.
        return offset + n <= size && WriteProcessMemory(process, base + offset, data, n, &done) && done == n;
    }
    bool Get(SIZE_T offset, void* data, SIZE_T n) const
    {
        SIZE_T done = 0;
        return offset + n <= size && ReadProcessMemory(process, base + offset, data, n, &done) && done == n;
    }
private:
    HANDLE process = nullptr;
    char* base = nullptr;
    SIZE_T size;
};

// What CollectTopLevel looks for and what it has found; a pid of 0 matches every process.
struct TopLevels {
    DWORD pid;
    std::wstring cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lp)
{
    TopLevels* t = reinterpret_cast<TopLevels*>(lp);
    if ((t->pid == 0 || ProcessOf(hwnd) == t->pid) && WindowClass(hwnd) == t->cls)
        t->found.push_back(hwnd);
    // TRUE keeps the enumeration going, so all matches are gathered and not just the first.
    return TRUE;
}

std::vector<HWND> TopLevelsOf(DWORD pid, const std::wstring& cls)
{
    TopLevels t{pid, cls, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&t));
    return t.found;
}

BOOL CALLBACK CollectSysLink(HWND hwnd, LPARAM lp)
{
    // Class names are compared without regard to case, and hidden links are left out, since nobody
    // could click them.
    if (_wcsicmp(WindowClass(hwnd).c_str(), WC_LINK) == 0 && IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

// Windows' taskbar keeps its icons in a window of its own that tells no
// tips; the shell itself says where the running program's icon is.
bool ShellIconRect(RECT* out)
{
    using GetRect = HRESULT(WINAPI*)(const NOTIFYICONIDENTIFIER*, RECT*);
    // Looked up at run time, so a shell32 without this function gives false here instead of
    // keeping the test program from starting.
    const auto getRect = reinterpret_cast<GetRect>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"shell32.dll"), "Shell_NotifyIconGetRect")));
    const HWND hMain = MainWindow();
    if (!getRect || !hMain)
        return false;
    NOTIFYICONIDENTIFIER id = {};
    id.cbSize = sizeof(id);
    // The shell knows an icon by its owner window and id, so this pair must match the one the icon
    // was added with.
    id.hWnd = hMain;
    id.uID = IDI_APPICON;
    RECT rc = {};
    if (FAILED(getRect(&id, &rc)) || IsRectEmpty(&rc))
        return false;
    if (out)
        *out = rc;
    return true;
}

}  // namespace

// ---- Tray icons ------------------------------------------------------------

bool TrayIconRect(const std::wstring& tip, RECT* out)
{
    // Outside Wine the tip plays no part: the icon is found by the program's main window and its
    // id.
    if (!UnderWine())
        return ShellIconRect(out);
    const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!tray)
        return false;
    const DWORD explorer = ProcessOf(tray);
    RemoteBlock block(explorer, 4096);
    if (!block.Ok())
        return false;
    // The block holds the TTTOOLINFOW at its start and the tip's text from byte 1024. The text
    // takes 512 bytes and so ends at 1536, well within the 4096.
    const SIZE_T textAt = 1024;
    // Wine 8's tray gives every icon a tooltip window of its own whose one
    // tool covers the icon and carries the icon's tip. Wine 10 makes each
    // icon a child window of the taskbar, with one tooltip for them all
    // whose tools name the icon windows (TTF_IDISHWND, no rectangle).
    for (HWND tt : TopLevelsOf(explorer, TOOLTIPS_CLASSW)) {
        DWORD_PTR count = 0;
        if (!SendMessageTimeoutW(tt, TTM_GETTOOLCOUNT, 0, 0, SMTO_ABORTIFHUNG, 1000, &count))
            continue;
        for (DWORD_PTR i = 0; i < count; ++i) {
            TTTOOLINFOW ti = {};
            ti.cbSize = sizeof(ti);
            // An address inside the explorer, which writes the text there; it means nothing in
            // this process.
            ti.lpszText = reinterpret_cast<LPWSTR>(block.At(textAt));
            wchar_t text[256] = {};
            DWORD_PTR ok = 0;
            // Both parts are written afresh for each tool, so nothing of the previous answer
            // remains. Reading back two bytes less than the buffer leaves its last character zero,
            // so the text is terminated even if the tip fills it.
            if (!block.Put(0, &ti, sizeof(ti)) || !block.Put(textAt, text, sizeof(text)) ||
                !SendMessageTimeoutW(tt, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(block.At(0)),
                                     SMTO_ABORTIFHUNG, 1000, &ok) ||
                !ok || !block.Get(0, &ti, sizeof(ti)) || !block.Get(textAt, text, sizeof(text) - 2))
                continue;
            if (tip != text)
                continue;
            RECT rc = ti.rect;
            if (ti.uFlags & TTF_IDISHWND)
                rc = WindowRect(reinterpret_cast<HWND>(ti.uId));
            else
                MapWindowPoints(ti.hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
            if (IsRectEmpty(&rc))
                continue;
            if (out)
                *out = rc;
            return true;
        }
    }
    return false;
}

bool WaitTrayIcon(const std::wstring& tip, bool present, RECT* out, DWORD timeoutMs)
{
    return WaitUntil([&] {
        RECT rc;
        const bool there = TrayIconRect(tip, &rc);
        // Copied only when the icon is there, so out keeps its old value while waiting for an icon
        // to go.
        if (there && out)
            *out = rc;
        return there == present;
    }, timeoutMs);
}

// ---- Pictures --------------------------------------------------------------

Picture Capture(const RECT& rc)
{
    Picture pic;
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    // An empty or inverted rectangle gives a picture without pixels, which callers take as a
    // failed capture.
    if (w <= 0 || h <= 0)
        return pic;
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp && bits) {
        HGDIOBJ old = SelectObject(mem, bmp);
        if (BitBlt(mem, 0, 0, w, h, screen, rc.left, rc.top, SRCCOPY)) {
            // GDI may still hold the copy in its batch; without the flush the bits could be read
            // before they are drawn.
            GdiFlush();
            const DWORD* p = static_cast<const DWORD*>(bits);
            pic.width = w;
            pic.height = h;
            // Rows of 32-bit pixels have no padding, so the whole image is one run of w * h
            // values.
            pic.pixels.assign(p, p + static_cast<size_t>(w) * h);
            // The top byte is no part of the colour. Left in, it could make two pictures that look
            // alike compare as different.
            for (DWORD& px : pic.pixels)
                px &= 0x00FFFFFF;
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return pic;
}

bool WaitPainted(HWND hwnd, DWORD timeoutMs)
{
    Picture last;
    return WaitUntil([&] {
        Picture now = Capture(WindowRect(hwnd));
        // The first picture is compared with an empty one and cannot match, so at least two
        // captures are needed. A failed capture never counts as painted.
        const bool same = !now.pixels.empty() && now == last;
        last = std::move(now);
        return same;
    }, timeoutMs);
}

// ---- Popup menus -----------------------------------------------------------

HWND PopupMenuOf(DWORD pid)
{
    // Hidden windows of the menu class are passed over, since they are not an open menu.
    for (HWND h : TopLevelsOf(pid, L"#32768"))
        if (IsWindowVisible(h))
            return h;
    return nullptr;
}

HWND WaitPopupMenu(DWORD pid, DWORD timeoutMs)
{
    HWND found = nullptr;
    WaitUntil([&] { return (found = PopupMenuOf(pid)) != nullptr; }, timeoutMs);
    return found;
}

bool WaitNoPopupMenu(DWORD pid, DWORD timeoutMs)
{
    return WaitUntil([&] { return PopupMenuOf(pid) == nullptr; }, timeoutMs);
}

UINT TrayMenuFlags()
{
    // On systems that drop menus to the left, the anchor is the menu's right edge. The flags have
    // to match the program's, or the rendered menu lands elsewhere and the pictures differ.
    return GetSystemMetrics(SM_MENUDROPALIGNMENT) ? (TPM_RIGHTBUTTON | TPM_RIGHTALIGN) : TPM_RIGHTBUTTON;
}

namespace {

const UINT kEndMenu = WM_APP + 7;

LRESULT CALLBACK MenuOwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The menu's own loop dispatches this, and only its thread may end it.
    if (msg == kEndMenu) {
        EndMenu();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

bool RenderMenu(const std::vector<MenuItem>& items, POINT anchor, UINT flags, MenuLayout* out)
{
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& it : items) {
        if (it.id == 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        else
            AppendMenuW(menu, MF_STRING | (it.checked ? MF_CHECKED : MF_UNCHECKED), it.id, it.text.c_str());
    }
    HANDLE ownerReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND owner = nullptr;
    // TrackPopupMenuEx does not return until the menu closes, so it runs on a thread of its own
    // while this one takes the picture. The owner window is created there too, because a menu must
    // be tracked by the thread that owns its window.
    std::thread tracker([&] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = MenuOwnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QvReferenceMenuOwner";
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
        // Set also when no window was made, so the wait below ends; owner is written before it and
        // read only after that wait.
        SetEvent(ownerReady);
        if (owner) {
            SetForegroundWindow(owner);
            // TPM_RETURNCMD and TPM_NONOTIFY keep the choice and the menu's notifications away
            // from the owner, which has no use for them.
            TrackPopupMenuEx(menu, flags | TPM_RETURNCMD | TPM_NONOTIFY, anchor.x, anchor.y, owner, nullptr);
            DestroyWindow(owner);
        }
    });
    WaitForSingleObject(ownerReady, 5000);
    CloseHandle(ownerReady);

    bool ok = false;
    const HWND win = WaitPopupMenu(GetCurrentProcessId());
    if (win) {
        // A menu may fade or slide in; a picture taken before it stands still would not match a
        // finished one.
        WaitPainted(win);
        out->rect = WindowRect(win);
        out->picture = Capture(out->rect);
        out->items.clear();
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            RECT rc = {};
            GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &rc);
            out->items.push_back(rc);
        }
        // A layout counts only with a picture and one rectangle per requested item, separators
        // included.
        ok = !out->picture.pixels.empty() && out->items.size() == items.size();
    }
    // Sent whether or not the menu was found, since the join below waits until TrackPopupMenuEx
    // has returned.
    if (owner)
        PostMessageW(owner, kEndMenu, 0, 0);
    // The menu is in use until the thread ends, so it is destroyed only after the join.
    tracker.join();
    DestroyMenu(menu);
    // Waits for the window to vanish, so that a later search or picture does not catch this menu.
    WaitNoPopupMenu(GetCurrentProcessId(), 2000);
    return ok;
}

// ---- Hyperlinks ------------------------------------------------------------

std::vector<Link> LinksOf(HWND dialog)
{
    std::vector<Link> links;
    std::vector<HWND> controls;
    EnumChildWindows(dialog, CollectSysLink, reinterpret_cast<LPARAM>(&controls));
    if (controls.empty())
        return links;
    // One block serves every control, since the controls of a dialog are taken to live in its
    // process.
    RemoteBlock block(ProcessOf(dialog), sizeof(LHITTESTINFO) + 64);
    if (!block.Ok())
        return links;
    for (HWND ctl : controls) {
        RECT client = {};
        GetClientRect(ctl, &client);
        // Every point of the control that hits a link, gathered per link;
        // the one nearest the middle of its hits is the one to click.
        struct Hits {
            Link link;
            long sumX = 0, sumY = 0, n = 0;
            std::vector<POINT> points;
        };
        std::vector<Hits> found;
        // Tries a grid of points 3 across and 2 down rather than every pixel, because each try
        // costs a message to the other process.
        for (int y = client.top + 1; y < client.bottom; y += 2) {
            for (int x = client.left + 1; x < client.right; x += 3) {
                LHITTESTINFO hti = {};
                hti.pt = POINT{x, y};
                hti.item.mask = LIF_ITEMINDEX | LIF_ITEMID | LIF_URL;
                DWORD_PTR hit = 0;
                if (!block.Put(0, &hti, sizeof(hti)) ||
                    !SendMessageTimeoutW(ctl, LM_HITTEST, 0, reinterpret_cast<LPARAM>(block.At(0)),
                                         SMTO_ABORTIFHUNG, 1000, &hit) ||
                    !hit || !block.Get(0, &hti, sizeof(hti)))
                    continue;
                const int index = hti.item.iLink;
                Hits* h = nullptr;
                // Hits are gathered by the link's index within its control, so a link that wraps
                // over two lines stays one entry.
                for (Hits& f : found)
                    if (f.link.index == index)
                        h = &f;
                if (!h) {
                    found.push_back(Hits{});
                    h = &found.back();
                    h->link.index = index;
                    h->link.id = hti.item.szID;
                    h->link.url = hti.item.szUrl;
                }
                h->sumX += x;
                h->sumY += y;
                h->n++;
                h->points.push_back(POINT{x, y});
            }
        }
        for (Hits& h : found) {
            // The average of the hits may lie off the text, for instance between the halves of a
            // wrapped link, so the nearest real hit is taken. With hits at x 1, 4, 7 and 10 in one
            // row, the sum 22 over 4 gives 5; the squared distances are 16, 1, 4 and 25, and x 4
            // wins. Dividing by n is possible because an entry is created only together with its
            // first hit.
            const long cx = h.sumX / h.n, cy = h.sumY / h.n;
            POINT best = h.points.front();
            long bestD = -1;
            for (const POINT& p : h.points) {
                const long d = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
                if (bestD < 0 || d < bestD) {
                    bestD = d;
                    best = p;
                }
            }
            // The points so far are relative to the control, while a click needs screen
            // coordinates.
            ClientToScreen(ctl, &best);
            h.link.point = best;
            links.push_back(h.link);
        }
    }
    return links;
}

}  // namespace qv
