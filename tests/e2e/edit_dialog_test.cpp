// The Manual editing dialog, end to end: the real Quorvane.exe, a real
// target window and real keyboard and mouse input (SendInput). Run inside
// a Wine shell desktop, whose taskbar gives a work area smaller than the
// monitor.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/helpers/program_test.h"
#include "tests/helpers/screenshot.h"

namespace {

using namespace qv;
using qv::table::operator<<;

constexpr WORD kKeyC = 'C';
constexpr WORD kKeyI = 'I';
constexpr WORD kKeyV = 'V';
constexpr WORD kKeyZ = 'Z';

// Long enough for the program's message loop to have taken an event that
// it would act on: every action it posts runs within a few milliseconds.
constexpr DWORD kQuietMs = 400;

const char kPressedC[] = "Pressed LCTRL + LWIN + C";
const char kPressedI[] = "Pressed LCTRL + LWIN + I";
const char kPressedV[] = "Pressed LCTRL + LWIN + V";
const char kPressedZ[] = "Pressed LCTRL + LWIN + Z";
const char kPressedMmb[] = "Pressed LCTRL + LWIN + MMB";
const char kSetLine[] = "Pressed the 'Set' button";
const char kCenterLine[] = "Pressed the 'Center' button";
const char kClosingLine[] = "Closing the 'Manual editing' dialog";
const char kInitLine[] = "Initializing the 'Manual editing' dialog";

struct Box {
    int x, y, width, height;
};

std::string Describe(const Box& b)
{
    char sz[96];
    snprintf(sz, sizeof(sz), "%d, %d, %d x %d", b.x, b.y, b.width, b.height);
    return sz;
}

std::string Describe(const RECT& rc)
{
    return Describe(Box{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top});
}

bool PutClipboardText(const std::wstring& text)
{
    if (!qv::WaitUntil([] { return OpenClipboard(nullptr) != 0; }, 2000))
        return false;
    EmptyClipboard();
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool ok = false;
    if (h) {
        memcpy(GlobalLock(h), text.c_str(), bytes);
        GlobalUnlock(h);
        ok = SetClipboardData(CF_UNICODETEXT, h) != nullptr;
        if (!ok)
            GlobalFree(h);
    }
    CloseClipboard();
    return ok;
}

std::wstring ClipboardText()
{
    if (!qv::WaitUntil([] { return OpenClipboard(nullptr) != 0; }, 2000))
        return L"<clipboard busy>";
    std::wstring text;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

// ---------------------------------------------------------------------------
// Quorvane in a Session, one target window, and the dialog opened on it
// with the real chord. The dialog is the one box the tests expect; the
// session closes it at the end, and any other box fails the test.
class EditDialogTest : public ProgramTest {
protected:
    static TargetShape DefaultTarget()
    {
        // Left of the monitor, as if on one placed to its left.
        return TargetShape().At(-1360, 240).Sized(800, 600).Titled(L"Quorvane edit target");
    }
    void MakeTarget(const TargetShape& shape = DefaultTarget()) { ProgramTest::MakeTarget(shape); }
    qv::Log ReadLog() const { return session->ReadLog(); }
    std::string State() const { return session->State(); }
};

// ---------------------------------------------------------------------------
// What the dialog shows when it opens.

TEST_F(EditDialogTest, OpensOnTheForegroundWindowShowingItsPlaceTitleAndClass)
{
    MakeTarget();
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();

    EXPECT_EQ(Utf8(WindowText(dlg)), Utf8(UserText("app_name")));
    EXPECT_EQ(dialog->Field(IDC_EDIT_X), "-1360");
    EXPECT_EQ(dialog->Field(IDC_EDIT_Y), "240");
    EXPECT_EQ(dialog->Field(IDC_EDIT_WIDTH), "800");
    EXPECT_EQ(dialog->Field(IDC_EDIT_HEIGHT), "600");
    EXPECT_EQ(dialog->Field(IDC_EDIT_TITLE), "Quorvane edit target");
    EXPECT_EQ(dialog->Field(IDC_EDIT_CLASS), "QvTestTarget");

    // Modal on the target: owned by it, and the target disabled meanwhile.
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), target->hwnd());
    EXPECT_FALSE(IsWindowEnabled(target->hwnd()));
    EXPECT_TRUE(HasLines(ReadLog(), Holding(kPressedV), 1));
    EXPECT_TRUE(HasLines(ReadLog(), Holding("Opening the 'Manual editing' dialog"), 1));

    // Kept for a person to look at.
    Sleep(200);
    const std::wstring shot = SaveScreenshot(L"edit-dialog-open");
    ASSERT_FALSE(shot.empty()) << "no screenshot written";
    ScreenshotInfo info;
    ASSERT_TRUE(ReadScreenshot(shot, WindowRect(dlg), &info));
    EXPECT_EQ(info.width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(info.height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_GT(info.colours, 3u) << "the dialog's area of the screenshot is blank";
}

// The picture for a person: a window wholly on the screen, so the numbers
// in the fields can be checked against the window beside the dialog.
TEST_F(EditDialogTest, ShowsAWindowOnTheScreenWhereItStands)
{
    TargetShape shape = DefaultTarget();
    shape.x = 560;
    shape.y = 230;
    MakeTarget(shape);
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();

    EXPECT_EQ(dialog->Field(IDC_EDIT_X), "560");
    EXPECT_EQ(dialog->Field(IDC_EDIT_Y), "230");
    EXPECT_EQ(dialog->Field(IDC_EDIT_WIDTH), "800");
    EXPECT_EQ(dialog->Field(IDC_EDIT_HEIGHT), "600");

    Sleep(200);
    const std::wstring shot = SaveScreenshot(L"edit-dialog");
    ASSERT_FALSE(shot.empty()) << "no screenshot written";
    ScreenshotInfo info;
    ASSERT_TRUE(ReadScreenshot(shot, WindowRect(dlg), &info));
    EXPECT_GT(info.colours, 3u) << "the dialog's area of the screenshot is blank";
}

// Title and class as long as they get. A title is read into 512
// characters with the terminator, so it shows its first 511. A window
// class name cannot be longer than 255 characters (the platform refuses
// to register a longer one: class names are atoms), so the class
// field's own cut at 511 is out of reach and the whole name must show.
struct LongTextCase {
    const char* what;
    size_t titleLength;
    size_t classLength;  // 0: the default class
    size_t shownTitle;
    size_t shownClass;
};

class LongTexts : public EditDialogTest, public ::testing::WithParamInterface<LongTextCase> {};

TEST_P(LongTexts, ShowAsMuchAsTheBuffersHold)
{
    const LongTextCase& c = GetParam();
    TargetShape shape = DefaultTarget();
    shape.title.clear();
    for (size_t i = 0; i < c.titleLength; ++i)
        shape.title += static_cast<wchar_t>(L'A' + i % 26);
    if (c.classLength) {
        shape.className = L"QvLong";
        while (shape.className.size() < c.classLength)
            shape.className += static_cast<wchar_t>(L'a' + shape.className.size() % 26);
    }
    MakeTarget(shape);
    if (c.classLength) {
        wchar_t sz[600] = {};
        ASSERT_EQ(GetClassNameW(target->hwnd(), sz, 600), static_cast<int>(c.classLength))
            << "the platform did not keep the long class name";
    }
    ASSERT_TRUE(OpenDialog());

    const std::wstring title = dialog->Text(IDC_EDIT_TITLE);
    EXPECT_EQ(title.size(), c.shownTitle);
    EXPECT_EQ(Utf8(title), Utf8(shape.title.substr(0, c.shownTitle)));

    const std::wstring cls = dialog->Text(IDC_EDIT_CLASS);
    const std::wstring wantClass = c.classLength ? shape.className : L"QvTestTarget";
    EXPECT_EQ(cls.size(), c.shownClass);
    EXPECT_EQ(Utf8(cls), Utf8(wantClass));
}

INSTANTIATE_TEST_SUITE_P(
    EditDialog, LongTexts,
    ::testing::Values(LongTextCase{"Title600", 600, 0, 511, 12},
                      LongTextCase{"Title511", 511, 0, 511, 12},
                      LongTextCase{"Class255", 20, 255, 20, 255}),
    table::ByWhat());

TEST(EditDialogPlatform, AWindowClassNameHoldsAtMost255Characters)
{
    // The limit the class field's case above rests on.
    auto registers = [](size_t length) {
        std::wstring name = L"QvLimit";
        while (name.size() < length)
            name += L'x';
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = name.c_str();
        const ATOM atom = RegisterClassExW(&wc);
        if (atom)
            UnregisterClassW(name.c_str(), wc.hInstance);
        return atom != 0;
    };
    EXPECT_TRUE(registers(255));
    EXPECT_FALSE(registers(256));
}

// ---------------------------------------------------------------------------
// Set: the typed values, as typed, go to the target.

struct SetCase {
    const char* what;
    const wchar_t* typed[4];  // X, Y, Width, Height; nullptr: left as the dialog showed it
    Box expected;
};

class SetButton : public EditDialogTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetButton, MovesAndSizesTheTargetToTheFields)
{
    const SetCase& c = GetParam();
    TargetShape shape = DefaultTarget();
    // No sizing border: the platform then keeps even a width of 0 as given,
    // instead of raising it to the smallest size a user could drag to.
    shape.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    MakeTarget(shape);
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();

    const int ids[4] = {IDC_EDIT_X, IDC_EDIT_Y, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT};
    for (int i = 0; i < 4; ++i) {
        if (c.typed[i]) {
            ASSERT_TRUE(dialog->Type(ids[i], c.typed[i]));
        }
    }
    const int moves = target->Count(WM_EXITSIZEMOVE);
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));

    char moved[96];
    snprintf(moved, sizeof(moved), "Window with handle %s was moved to %d, %d",
             HandleText(target->hwnd()).c_str(), c.expected.x, c.expected.y);
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", moved)));
    EXPECT_TRUE(HasLines(ReadLog(), Line("DlgProc", kSetLine), 1));
    ASSERT_TRUE(qv::WaitUntil([&] { return target->Count(WM_EXITSIZEMOVE) > moves; }));
    EXPECT_EQ(target->Count(WM_ENTERSIZEMOVE), target->Count(WM_EXITSIZEMOVE));
    EXPECT_EQ(Describe(target->Rect()), Describe(c.expected));

    // The fields are not refilled after the move, and the dialog stays open.
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(dialog->Field(IDC_EDIT_X), c.typed[0] ? Utf8(c.typed[0]) : "-1360");
}

INSTANTIATE_TEST_SUITE_P(
    EditDialog, SetButton,
    ::testing::Values(
        SetCase{"AllFourTyped", {L"100", L"50", L"640", L"480"}, {100, 50, 640, 480}},
        // A minus sign cannot be typed (digits only); the one shown at opening is read back.
        SetCase{"NegativeXKept", {nullptr, L"60", L"700", L"500"}, {-1360, 60, 700, 500}},
        SetCase{"EmptiedWidthIsZero", {L"300", L"200", L"", nullptr}, {300, 200, 0, 600}},
        SetCase{"UntouchedFieldsChangeNothing", {nullptr, nullptr, nullptr, nullptr}, {-1360, 240, 800, 600}}),
    table::ByWhat());

// ---------------------------------------------------------------------------
// Center, and Set after it.

struct CenterCase {
    const char* what;
    bool useWorkarea;       // the tray menu's "Use workarea", on at start
    const wchar_t* shot;    // the screenshot of the centred target
};

class CenterButton : public EditDialogTest, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(CenterButton, CentresInTheAreaAndSetThenPutsItBack)
{
    const CenterCase& c = GetParam();
    ASSERT_TRUE(session->SetUseWorkarea(c.useWorkarea));
    MakeTarget();
    ASSERT_TRUE(OpenDialog());

    const MONITORINFO mi = MonitorOf(target->hwnd());
    // These cases run where the work area stops short of the screen's
    // bottom, as above a taskbar; where the two agree they prove nothing.
    EXPECT_LT(mi.rcWork.bottom, mi.rcMonitor.bottom) << "not run on a desktop whose work area leaves out a panel";
    const POINT mid = CentreIn(c.useWorkarea ? mi.rcWork : mi.rcMonitor, 800, 600);

    ASSERT_TRUE(dialog->Press(IDC_BTN_CENTER));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kCenterLine)));
    ASSERT_TRUE(qv::WaitUntil([&] { return target->Rect().left == mid.x; }))
        << Describe(target->Rect()) << ", expected left " << mid.x << "\n" << State();
    EXPECT_EQ(Describe(target->Rect()), Describe(Box{mid.x, mid.y, 800, 600}));
    // The size-move messages are sent around the move; the last one may still be on its way.
    EXPECT_TRUE(qv::WaitUntil([&] { return target->Count(WM_EXITSIZEMOVE) >= 1; }));
    EXPECT_EQ(target->Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(target->Count(WM_EXITSIZEMOVE), 1);

    // The fields still show where the window was when the dialog opened.
    EXPECT_EQ(dialog->Field(IDC_EDIT_X), "-1360");
    EXPECT_EQ(dialog->Field(IDC_EDIT_Y), "240");
    EXPECT_EQ(dialog->Field(IDC_EDIT_WIDTH), "800");
    EXPECT_EQ(dialog->Field(IDC_EDIT_HEIGHT), "600");

    Sleep(200);
    const std::wstring shot = SaveScreenshot(c.shot);
    EXPECT_FALSE(shot.empty());

    // The centred target may lie over the dialog's picture (no window
    // manager): Press brings the dialog to the front first.
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));
    char moved[96];
    snprintf(moved, sizeof(moved), "Window with handle %s was moved to -1360, 240",
             HandleText(target->hwnd()).c_str());
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", moved)));
    EXPECT_EQ(Describe(target->Rect()), Describe(Box{-1360, 240, 800, 600}));
}

INSTANTIATE_TEST_SUITE_P(
    EditDialog, CenterButton,
    ::testing::Values(CenterCase{"WorkArea", true, L"edit-dialog-centred-target"},
                      CenterCase{"FullMonitorWhenTheWorkAreaIsOff", false, L"edit-dialog-centred-target-full-monitor"}),
    table::ByWhat());

// ---------------------------------------------------------------------------
// Closing: nothing moves, and the target is in front again.

struct CloseCase {
    const char* what;
    int focusField;  // 0: focus left where the dialog put it
    WORD key;        // 0: click the Close button instead
};

class Closing : public EditDialogTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(Closing, EndsTheDialogWithoutMovingAndGivesTheTargetTheFront)
{
    const CloseCase& c = GetParam();
    MakeTarget();
    const RECT before = target->Rect();
    ASSERT_TRUE(OpenDialog());

    if (c.focusField) {
        // A changed value that Enter must not apply.
        ASSERT_TRUE(dialog->Type(c.focusField, L"123"));
    }
    if (c.key)
        Tap(c.key);
    else
        ASSERT_TRUE(dialog->Press(IDC_BTN_CLOSE));

    ASSERT_TRUE(dialog->WaitGone()) << "the dialog is still open";
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kClosingLine)));
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kSetLine)));
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kCenterLine)));
    EXPECT_EQ(Describe(target->Rect()), Describe(before));
    EXPECT_EQ(target->Count(WM_EXITSIZEMOVE), 0);
    EXPECT_TRUE(qv::WaitUntil([&] { return GetForegroundWindow() == target->hwnd(); }))
        << "foreground is " << GetForegroundWindow() << ", the target " << target->hwnd();
    EXPECT_TRUE(IsWindowEnabled(target->hwnd()));
}

INSTANTIATE_TEST_SUITE_P(
    EditDialog, Closing,
    ::testing::Values(CloseCase{"EnterInTheXField", IDC_EDIT_X, VK_RETURN},
                      CloseCase{"EnterInTheHeightField", IDC_EDIT_HEIGHT, VK_RETURN},
                      CloseCase{"Escape", 0, VK_ESCAPE},
                      CloseCase{"EscapeAfterTyping", IDC_EDIT_WIDTH, VK_ESCAPE},
                      CloseCase{"CloseButton", 0, 0}),
    table::ByWhat());

// ---------------------------------------------------------------------------
// The chords while the dialog is open.

TEST_F(EditDialogTest, CVAndZChordsAreSwallowedUnacted)
{
    MakeTarget();
    const RECT before = target->Rect();
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();

    // Handed on, Ctrl held, C in a field would copy its selection over the clipboard.
    ASSERT_TRUE(dialog->Select(IDC_EDIT_X));
    ASSERT_TRUE(PutClipboardText(L"nothing copied"));
    WithChord(kKeyC);
    Sleep(kQuietMs);
    EXPECT_EQ(Utf8(ClipboardText()), "nothing copied");

    // V would paste.
    ASSERT_TRUE(dialog->Select(IDC_EDIT_WIDTH));
    ASSERT_TRUE(PutClipboardText(L"4321"));
    WithChord(kKeyV);
    Sleep(kQuietMs);
    EXPECT_EQ(dialog->Field(IDC_EDIT_WIDTH), "800");

    // And Z would undo the typing.
    ASSERT_TRUE(dialog->Type(IDC_EDIT_Y, L"123"));
    WithChord(kKeyZ);
    Sleep(kQuietMs);
    EXPECT_EQ(dialog->Field(IDC_EDIT_Y), "123");

    EXPECT_EQ(dialog->Field(IDC_EDIT_X), "-1360");
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kPressedC)));
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kPressedZ)));
    EXPECT_TRUE(HasLines(ReadLog(), Holding(kPressedV), 1));
    EXPECT_TRUE(HasLines(ReadLog(), Holding("Opening the 'Manual editing' dialog"), 1));
    EXPECT_EQ(FindEditDialog(session->pid()), dlg);
    EXPECT_EQ(Boxes(session->pid()).size(), 1u);
    EXPECT_EQ(Describe(target->Rect()), Describe(before));
    EXPECT_EQ(target->Count(WM_EXITSIZEMOVE), 0);
}

TEST_F(EditDialogTest, IChordTogglesTheTrayIconWhileOpen)
{
    MakeTarget();
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();
    const int shown = CountLines(ReadLog(), Holding("HandlingTrayIcon() function, fShowIcon = True"));

    WithChord(kKeyI);
    ASSERT_TRUE(session->WaitForLine(Line("KeyboardHookProc", kPressedI), 1));
    EXPECT_TRUE(session->WaitForLine(Holding("HandlingTrayIcon() function, fShowIcon = False"), 1));

    WithChord(kKeyI);
    ASSERT_TRUE(session->WaitForLine(Line("KeyboardHookProc", kPressedI), 2));
    EXPECT_TRUE(session->WaitForLine(Holding("HandlingTrayIcon() function, fShowIcon = True"), shown + 1));
    EXPECT_TRUE(session->WaitForLine(Holding("Shell_NotifyIconW(NIM_ADD) returned True"), 2));

    EXPECT_EQ(FindEditDialog(session->pid()), dlg) << "the dialog closed";
}

// The dialog in front: the mouse chord takes no window of the program, so
// Set still moves the window being edited, not the dialog.
TEST_F(EditDialogTest, MouseChordOnTheDialogLeavesSetOnTheEditedWindow)
{
    MakeTarget();
    ASSERT_TRUE(OpenDialog());
    const HWND dlg = dialog->hwnd();
    const RECT dialogBefore = WindowRect(dlg);

    MouseChordAt((dialogBefore.left + dialogBefore.right) / 2, dialogBefore.top + 5);
    Sleep(kQuietMs);
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kPressedMmb))) << State();
    EXPECT_TRUE(LacksLine(ReadLog(), Holding("MoveWindowToMonitorCenter() function")));
    EXPECT_EQ(Describe(WindowRect(dlg)), Describe(dialogBefore));

    const wchar_t* values[4] = {L"300", L"200", L"500", L"400"};
    const int ids[4] = {IDC_EDIT_X, IDC_EDIT_Y, IDC_EDIT_WIDTH, IDC_EDIT_HEIGHT};
    for (int i = 0; i < 4; ++i)
        SendMessageW(GetDlgItem(dlg, ids[i]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(values[i]));
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));

    ASSERT_TRUE(session->WaitForLine(
        Line("DlgProc", "Window with handle " + HandleText(target->hwnd()) + " was moved to 300, 200")));
    ASSERT_TRUE(qv::WaitUntil([&] { return target->Rect().left == 300; }))
        << Describe(target->Rect()) << ", expected left 300\n" << State();
    EXPECT_EQ(Describe(target->Rect()), Describe(Box{300, 200, 500, 400}));
    EXPECT_EQ(Describe(WindowRect(dlg)), Describe(dialogBefore));
}

TEST_F(EditDialogTest, MouseChordOnAnotherWindowRetargetsSetAndTheFrontAfterClosing)
{
    MakeTarget();
    TargetWindow other(TargetShape().At(100, 100).Sized(400, 300).Titled(L"Quorvane other window"));
    ASSERT_NE(other.hwnd(), nullptr);
    ASSERT_TRUE(OpenDialog());

    // The user turns to another window while the dialog stays open.
    other.Activate();
    ASSERT_EQ(GetForegroundWindow(), other.hwnd());
    const POINT middle = Centre(other.Rect());
    MouseChordAt(middle.x, middle.y);
    ASSERT_TRUE(session->WaitForLine(Line("MouseHookProc", kPressedMmb)));
    const POINT mid = CentreIn(MonitorOf(other.hwnd()).rcWork, 400, 300);
    ASSERT_TRUE(qv::WaitUntil([&] { return other.Rect().left == mid.x; }))
        << Describe(other.Rect()) << ", expected left " << mid.x << "\n" << State();

    // Set applies the dialog's fields, still the first target's, to the new
    // target. Press activates the dialog first: with no window manager the
    // other window's picture stays over the topmost dialog until then, and
    // the click would land on that picture.
    ASSERT_TRUE(dialog->Press(IDC_BTN_SET));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", "Window with handle " + HandleText(other.hwnd()) + " was moved to -1360, 240")));
    EXPECT_EQ(Describe(other.Rect()), Describe(Box{-1360, 240, 800, 600}));
    EXPECT_EQ(Describe(target->Rect()), Describe(Box{-1360, 240, 800, 600}));
    EXPECT_EQ(target->Count(WM_EXITSIZEMOVE), 0);

    // Closed from the dialog, the front goes to the new target, not to the dialog's owner.
    ASSERT_TRUE(dialog->Close());
    EXPECT_TRUE(qv::WaitUntil([&] { return GetForegroundWindow() == other.hwnd(); }))
        << "foreground is " << GetForegroundWindow() << ", the new target " << other.hwnd()
        << ", the owner " << target->hwnd();
    Sleep(kQuietMs);
    EXPECT_EQ(GetForegroundWindow(), other.hwnd());
}

// ---------------------------------------------------------------------------
// A mouse click on Center leaves the chords inactive until a key is
// released. Only key downs come in between: the modifiers and the letters.

TEST_F(EditDialogTest, AfterCenterIsClickedIStaysInactiveUntilAKeyIsReleased)
{
    MakeTarget();
    ASSERT_TRUE(OpenDialog());

    ASSERT_TRUE(dialog->Press(IDC_BTN_CENTER));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kCenterLine)));

    HeldChord held;
    KeyDown(kKeyI);
    Sleep(kQuietMs);
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kPressedI)));
    EXPECT_TRUE(LacksLine(ReadLog(), Holding("fShowIcon = False")));

    KeyUp(kKeyI);  // the release that re-arms
    Sleep(15);
    KeyDown(kKeyI);
    EXPECT_TRUE(session->WaitForLine(Line("KeyboardHookProc", kPressedI), 1));
    EXPECT_TRUE(session->WaitForLine(Holding("fShowIcon = False"), 1));
    KeyUp(kKeyI);
}

TEST_F(EditDialogTest, AfterCenterIsClickedCAndVStayInactiveUntilAKeyIsReleased)
{
    MakeTarget();
    ASSERT_TRUE(OpenDialog());

    // Center and Close, both with the mouse: no key goes up after them.
    ASSERT_TRUE(dialog->Press(IDC_BTN_CENTER));
    ASSERT_TRUE(session->WaitForLine(Line("DlgProc", kCenterLine)));
    // The centred target's picture may now lie over the dialog (no window
    // manager here); Close activates the dialog first, which brings it back
    // on top, and no key goes up for that.
    ASSERT_TRUE(dialog->Close());
    ASSERT_TRUE(qv::WaitUntil([&] { return GetForegroundWindow() == target->hwnd(); }));

    // Off the centre again, so that a C that fires shows.
    SetWindowPos(target->hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT parked = target->Rect();
    const int moves = target->Count(WM_EXITSIZEMOVE);

    std::unique_ptr<HeldChord> held(new HeldChord);
    KeyDown(kKeyC);
    Sleep(15);
    KeyDown(kKeyV);
    Sleep(kQuietMs);
    EXPECT_TRUE(LacksLine(ReadLog(), Holding(kPressedC)));
    EXPECT_TRUE(HasLines(ReadLog(), Holding(kPressedV), 1));
    EXPECT_EQ(FindEditDialog(session->pid()), nullptr);
    EXPECT_EQ(Describe(target->Rect()), Describe(parked));
    EXPECT_EQ(target->Count(WM_EXITSIZEMOVE), moves);
    // Unacted presses go on to the window in front.
    const std::vector<WPARAM> keys = target->KeyDowns();
    EXPECT_NE(std::find(keys.begin(), keys.end(), kKeyC), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), kKeyV), keys.end());

    KeyUp(kKeyV);
    Sleep(15);
    KeyUp(kKeyC);
    Sleep(15);

    // Re-armed: C centres, and after its release V opens the dialog again.
    KeyDown(kKeyC);
    EXPECT_TRUE(session->WaitForLine(Line("KeyboardHookProc", kPressedC), 1));
    const POINT mid = CentreIn(MonitorOf(target->hwnd()).rcWork, 800, 600);
    EXPECT_TRUE(qv::WaitUntil([&] { return target->Rect().left == mid.x; }))
        << Describe(target->Rect()) << ", expected left " << mid.x << "\n" << State();
    KeyUp(kKeyC);
    Sleep(15);
    KeyDown(kKeyV);
    EXPECT_TRUE(session->WaitForLine(Line("KeyboardHookProc", kPressedV), 2));
    const ::testing::AssertionResult again = dialog->WaitShown();
    EXPECT_TRUE(again);
    KeyUp(kKeyV);
    held.reset();
    if (again) {
        ASSERT_TRUE(qv::WaitUntil([&] { return GetForegroundWindow() == dialog->hwnd(); }));
        Tap(VK_ESCAPE);
        EXPECT_TRUE(dialog->WaitGone());
    }
}

}  // namespace
