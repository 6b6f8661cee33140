// The editing dialog, driven through the kit's chords and clicks.
#include "tests/helpers/edit_dialog.h"

namespace qv {

namespace {

// Drives a dialog that belongs to another process, using real input and checking the effect of
// each step before the next. Open or WaitShown must succeed first, because they store the dialog
// handle that the other methods look up controls in. Type goes through Select, and Close goes
// through Press and WaitGone. A failed step returns a message saying what was seen instead, so the
// test stops at the cause.
HWND FocusOf(HWND anyWindowOfThread)
{
    GUITHREADINFO gti = {};
    gti.cbSize = sizeof(gti);
    GetGUIThreadInfo(GetWindowThreadProcessId(anyWindowOfThread, nullptr), &gti);
    return gti.hwndFocus;
}

}  // namespace

HWND FindEditDialog(DWORD pid)
{
    // The caption alone is not enough, as another box of the program may carry the same one; only
    // a box with the X field counts.
    for (const BoxInfo& b : Boxes(pid))
        if (b.caption == UserText("app_name") && GetDlgItem(b.hwnd, IDC_EDIT_X))
            return b.hwnd;
    return nullptr;
}

::testing::AssertionResult EditDialog::Open(const TargetWindow& target)
{
    // The target has to be in front before the chord is typed, because the keys go to whatever
    // holds the foreground.
    target.Activate();
    if (GetForegroundWindow() != target.hwnd())
        return ::testing::AssertionFailure() << "the target did not come to the front\n" << session.State();
    WithChord('V');
    const ::testing::AssertionResult shown = WaitShown();
    if (!shown)
        return ::testing::AssertionFailure() << "after LCtrl + LWin + V: " << shown.message();
    if (!WaitUntil([&] { return GetForegroundWindow() == dlg; }))
        return ::testing::AssertionFailure() << "the dialog did not take the foreground\n" << session.State();
    return session.WaitForLine(Line("DlgProc", "Initializing the 'Manual editing' dialog"));
}

::testing::AssertionResult EditDialog::WaitShown(DWORD timeoutMs)
{
    // Cleared first, so a handle from an earlier dialog cannot pass for the new one. The result of
    // the wait is not needed: dlg stays null if nothing was found.
    dlg = nullptr;
    WaitUntil([&] { return (dlg = FindEditDialog(session.pid())) != nullptr; }, timeoutMs);
    if (!dlg)
        return ::testing::AssertionFailure() << "no editing dialog within " << timeoutMs << " ms\n" << session.State();
    session.Expect(dlg);
    return ::testing::AssertionSuccess();
}

std::wstring EditDialog::Text(int id) const
{
    bool answered = false;
    const std::wstring text = WindowText(Item(id), &answered);
    return answered ? text : L"<no answer>";
}

std::string EditDialog::Field(int id) const
{
    return Utf8(Text(id));
}

::testing::AssertionResult EditDialog::Select(int id)
{
    const HWND field = Item(id);
    if (!ClickWindow(field))
        return ::testing::AssertionFailure() << "another window lies over field " << id << ": "
                                             << Describe(WindowRect(field));
    // Focus is awaited before selecting, since the click itself places the caret and would undo a
    // selection made earlier.
    if (!WaitUntil([&] { return FocusOf(dlg) == field; }))
        return ::testing::AssertionFailure() << "field " << id << " got no focus";
    SendMessageW(field, EM_SETSEL, 0, -1);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditDialog::Type(int id, const std::wstring& digits)
{
    const ::testing::AssertionResult selected = Select(id);
    if (!selected)
        return selected;
    if (digits.empty()) {
        Tap(VK_DELETE);
    } else {
        // The virtual-key codes of 0 to 9 equal their character codes, so "12" taps 0x31 and 0x32.
        // Other characters do not map this way: '-' is 0x2D, which is VK_INSERT.
        for (wchar_t ch : digits) {
            Tap(static_cast<WORD>(ch));
            Sleep(10);
        }
    }
    // Keys are handled by the other process in its own time, so the text is polled until it
    // matches.
    if (!WaitUntil([&] { return Text(id) == digits; }))
        return ::testing::AssertionFailure() << "field " << id << " holds '" << Field(id) << "', typed '"
                                             << Utf8(digits) << "'";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditDialog::Press(int id)
{
    if (GetForegroundWindow() != dlg) {
        SetForegroundWindow(dlg);
        if (!WaitUntil([&] { return GetForegroundWindow() == dlg; }))
            return ::testing::AssertionFailure() << "the dialog did not come to the front to press " << id;
    }
    if (!ClickWindow(Item(id)))
        return ::testing::AssertionFailure() << "another window lies over button " << id << ": "
                                             << Describe(WindowRect(Item(id)));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult EditDialog::Close()
{
    const ::testing::AssertionResult pressed = Press(IDC_BTN_CLOSE);
    if (!pressed)
        return pressed;
    if (!WaitGone())
        return ::testing::AssertionFailure() << "the dialog is still open after Close\n" << session.State();
    return ::testing::AssertionSuccess();
}

bool EditDialog::WaitGone(DWORD timeoutMs) const
{
    // A dialog that is only hidden counts as gone too, as does a null handle, for which IsWindow
    // is false.
    return WaitUntil([&] { return !IsWindow(dlg) || !IsWindowVisible(dlg); }, timeoutMs);
}

}  // namespace qv
