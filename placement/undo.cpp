// Putting a window back: the last move the program made of each window,
// and LCTRL + LWIN + Z, which undoes it. Kept in memory only, a slot per
// window, in a small table whose oldest slot goes when it is full: one
// centring too many is undone at once, not a history of a day.
#include "placement/placement.h"

#include "log/escape.h"
#include "log/logger.h"

namespace {

const wchar_t kName[] = L"PutWindowBack";

struct MoveSlot {
    HWND hWnd;    // null: a free slot
    RECT rcFrom;  // where the window stood before the move
    RECT rcTo;    // where the move put it
};
// Oldest first.
const int kSlots = 16;
MoveSlot slots[kSlots] = {};
int nSlots = 0;

void DropSlot(int i)
{
    for (int j = i + 1; j < nSlots; ++j)
        slots[j - 1] = slots[j];
    --nSlots;
    slots[nSlots] = MoveSlot{};
}

int FindSlot(HWND hWnd)
{
    for (int i = 0; i < nSlots; ++i) {
        if (slots[i].hWnd == hWnd)
            return i;
    }
    return -1;
}

}  // namespace

void RememberMove(HWND hWnd, const RECT& rcFrom, const RECT& rcTo)
{
    // A move that left the window where it stood (a second centring, Set
    // with the fields unchanged) has nothing to undo; the window's slot
    // keeps the move that did change something.
    if (EqualRect(&rcFrom, &rcTo))
        return;
    // Windows closed since their move have no use for a slot; a handle can
    // be given to a new window, which must not inherit an old move.
    for (int i = nSlots - 1; i >= 0; --i) {
        if (slots[i].hWnd == hWnd || !IsWindow(slots[i].hWnd))
            DropSlot(i);
    }
    if (nSlots == kSlots)
        DropSlot(0);
    slots[nSlots++] = MoveSlot{hWnd, rcFrom, rcTo};
}

void PutWindowBack(HWND hWnd)
{
    WCHAR szTitle[512] = {};
    if (hWnd && GetWindowTextW(hWnd, szTitle, ARRAYSIZE(szTitle)))
        LOG_LINE(kName, L"Window handle: 0x%p. Title: '%s'", hWnd, EscapeControls(szTitle).c_str());

    const int i = hWnd ? FindSlot(hWnd) : -1;
    if (i < 0 || !IsWindow(hWnd)) {
        LOG_LINE(kName, L"Nothing to put back: the program has not moved this window");
        return;
    }
    if (IsIconic(hWnd) || IsZoomed(hWnd)) {
        LOG_LINE(kName, L"Nothing put back: the window is minimized or maximized");
        return;
    }
    if (!Answers(hWnd, WM_NULL)) {
        LOG_LINE(kName, L"Nothing put back: the window does not respond!");
        return;
    }
    RECT rcNow = {};
    GetWindowRect(hWnd, &rcNow);
    const MoveSlot slot = slots[i];
    if (!EqualRect(&rcNow, &slot.rcTo)) {
        // The user (or the program) placed it since: that place is theirs.
        LOG_LINE(kName, L"Nothing put back: the window was moved since the program moved it");
        return;
    }

    const RECT& rc = slot.rcFrom;
    LOG_LINE(kName, L"Moving the window back from %d, %d (%d x %d) to %d, %d (%d x %d)", rcNow.left, rcNow.top,
             rcNow.right - rcNow.left, rcNow.bottom - rcNow.top, rc.left, rc.top, rc.right - rc.left,
             rc.bottom - rc.top);
    DWORD dwError = ERROR_SUCCESS;
    const MoveResult result =
        MoveTargetWindow(hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, &dwError);
    if (!ReportMove(kName, __LINE__, result, dwError))
        return;
    // Found again: the sends of the move let other work of this thread run.
    const int j = FindSlot(hWnd);
    if (j >= 0)
        DropSlot(j);
    OnWindowPutBack(hWnd, rcNow);
}
