// Input as a person gives it, through SendInput: the program's low-level
// hooks see it flagged as injected, with exactly the virtual keys sent.
// Every key and click of the kit is sent from here.
#include "tests/helpers/harness.h"

#include <cstdlib>

namespace qv {

namespace {

// GetTickCount() when this process last sent a key.
DWORD lastKeyTick = 0;

void SendKey(WORD vk, bool up)
{
    // Wine 10 hands a low-level hook a key's release and the press sent
    // right after it in the other order when both come within the same
    // millisecond (measured: up, down arrive as down, up), so the program
    // would take a new press for a repeat. A person's keys never come that
    // close; a pause of a couple of milliseconds keeps them apart.
    if (GetTickCount() - lastKeyTick < 2)
        Sleep(2);
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    switch (vk) {
    case VK_LWIN: case VK_RWIN: case VK_RCONTROL: case VK_RMENU: case VK_APPS:
    case VK_INSERT: case VK_DELETE: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_DIVIDE: case VK_NUMLOCK:
        in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
        break;
    default:
        break;
    }
    if (up)
        in.ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof(in));
    lastKeyTick = GetTickCount();
}

}  // namespace

void KeyDown(WORD vk) { SendKey(vk, false); }
void KeyUp(WORD vk) { SendKey(vk, true); }

void Tap(WORD vk)
{
    KeyDown(vk);
    Sleep(10);
    KeyUp(vk);
}

// One pause between the steps of every chord: long enough for the hooks
// to see each step as its own event.
const DWORD kStepMs = 10;

// The modifiers are held for the object's lifetime, so they come up when the scope ends. Win goes
// down second and comes up first, so the chord never has Win down without Ctrl.
HeldChord::HeldChord()
{
    KeyDown(VK_LCONTROL);
    Sleep(kStepMs);
    KeyDown(VK_LWIN);
    Sleep(kStepMs);
}

HeldChord::~HeldChord()
{
    Sleep(kStepMs);
    KeyUp(VK_LWIN);
    Sleep(kStepMs);
    KeyUp(VK_LCONTROL);
}

void WithChord(WORD key)
{
    HeldChord held;
    Tap(key);
}

void MouseChordAt(int x, int y)
{
    // The pointer settles before the modifiers go down, so neither the move nor its wait happens
    // inside the chord.
    PointAt(x, y);
    HeldChord held;
    MouseButton(MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP);
}

void Chord(WORD key, const RECT& over)
{
    // kMouseChord is never sent as a key: it selects the middle click. With another key `over` is
    // not used.
    if (key == kMouseChord) {
        const POINT middle = Centre(over);
        MouseChordAt(middle.x, middle.y);
    } else {
        WithChord(key);
    }
}

std::string ChordName(WORD key)
{
    // The virtual key is printed as a character, which works for letters and digits because their
    // codes equal their characters: 0x41 gives "LCTRL + LWIN + A".
    return std::string("LCTRL + LWIN + ") + (key == kMouseChord ? std::string("MMB") : std::string(1, char(key)));
}

void ReleaseAllInput()
{
    const struct {
        int vk;
        DWORD up;
    } buttons[] = {{VK_LBUTTON, MOUSEEVENTF_LEFTUP}, {VK_RBUTTON, MOUSEEVENTF_RIGHTUP},
                   {VK_MBUTTON, MOUSEEVENTF_MIDDLEUP}};
    for (const auto& b : buttons) {
        // The high bit means down at this moment, so a button that is already up gets no stray
        // release.
        if (GetAsyncKeyState(b.vk) & 0x8000) {
            INPUT in = {};
            in.type = INPUT_MOUSE;
            in.mi.dwFlags = b.up;
            SendInput(1, &in, sizeof(in));
        }
    }
    // Shift, Ctrl and Alt by their left and right keys, not the either-side codes.
    for (int vk = 0x08; vk <= 0xFE; ++vk)
        if ((vk < VK_SHIFT || vk > VK_MENU) && (GetAsyncKeyState(vk) & 0x8000))
            KeyUp(static_cast<WORD>(vk));
}

void MouseMove(int x, int y)
{
    const int vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Absolute coordinates run from 0 to 65535 over the whole virtual desktop, whose left edge is
    // negative when a monitor lies left of the primary one. With vx = -1920 and vw = 3840, x = 0
    // becomes 1920 * 65535 / 3839 = 32776.
    in.mi.dx = vw > 1 ? MulDiv(x - vx, 65535, vw - 1) : 0;
    in.mi.dy = vh > 1 ? MulDiv(y - vy, 65535, vh - 1) : 0;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &in, sizeof(in));
}

void PointAt(int x, int y)
{
    MouseMove(x, y);
    WaitUntil([&] {
        POINT pt = {};
        // The absolute coordinates SendInput takes may round by a pixel.
        return GetCursorPos(&pt) && abs(pt.x - x) <= 1 && abs(pt.y - y) <= 1;
    }, 2000);
    Sleep(kStepMs);
}

bool ClickWindow(HWND hwnd, DWORD downFlag, DWORD upFlag)
{
    const POINT middle = Centre(WindowRect(hwnd));
    PointAt(middle.x, middle.y);
    // Top-level windows are compared, so hwnd may be a child control. If another window still
    // covers the point after the wait, no click is sent, since it would land there.
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (!WaitUntil([&] { return GetAncestor(WindowFromPoint(middle), GA_ROOT) == root; }, 3000))
        return false;
    MouseButton(downFlag, upFlag);
    return true;
}

void MouseButton(DWORD downFlag, DWORD upFlag)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = downFlag;
    SendInput(1, &in, sizeof(in));
    Sleep(10);
    in.mi.dwFlags = upFlag;
    SendInput(1, &in, sizeof(in));
}

void RightClickAt(POINT pt)
{
    PointAt(pt.x, pt.y);
    MouseButton(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
}

void LeftClickAt(POINT pt)
{
    PointAt(pt.x, pt.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

void DoubleClickAt(POINT pt)
{
    PointAt(pt.x, pt.y);
    MouseButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    // Well under the default double-click time of 500 ms, and with no move between the clicks, so
    // the second press counts as a double click.
    Sleep(40);
    MouseButton(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
}

POINT Centre(const RECT& rc)
{
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

}  // namespace qv
