// The tray icon's menu and its five commands, driven as a person would:
// real clicks on the icon in the shell desktop's taskbar, real clicks on
// the menu's items and on the About box's links, on the real Quorvane.exe.
#include "tests/helpers/harness.h"
#include "tests/helpers/screenshot.h"
#include "tests/helpers/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::MenuItem;
using qv::MenuLayout;

const wchar_t kTip[] = L"Quorvane";

// Positions of the items in the menu.
enum { kHideIcon = 0, kUseWorkarea = 1, kHelp = 3, kAbout = 4, kExit = 6 };

std::vector<MenuItem> TrayMenu(bool useWorkareaChecked)
{
    return {
        {104, L"Hide icon", false},
        {105, L"Use workarea", useWorkareaChecked},
        {0, L"", false},
        {106, L"Help", false},
        {107, L"About...", false},
        {0, L"", false},
        {108, L"Exit", false},
    };
}

const wchar_t kHelpText[] =
    L"This program centers the current active window by a\r\n"
    L"`LCTRL + LWIN + C` hotkey, or pressing `LCTRL + LWIN + MMB` (Middle Mouse Button)."
    L"\r\n\r\n"
    L"`LCTRL + LWIN + V` - manual editing of size and position of the window."
    L"\r\n\r\n"
    L"`LCTRL + LWIN + I` hotkey is used to hide/show trayicon."
    L"\r\n\r\n"
    L"You can also use commandline option `/hide` to hide trayicon at startup."
    L"\r\n\r\n"
    L"The `/noupdate` commandline option is used to disable check for updates. By default, the "
    L"program checks for updates upon startup and once a day."
    L"\r\n\r\n"
    L"The `Use workarea` option (at popup menu) means that the window is centered without a "
    L"taskbar, otherwise, the full resolution of the monitor will be used."
    L"\r\n\r\n"
    L"If some windows does not centers, you should run Quorvane with administrative rights.";

size_t Differences(const qv::Picture& a, const qv::Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

class TrayMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prog = qv::StartProgram(L"/noupdate");
        ASSERT_TRUE(prog) << "Quorvane.exe could not be started";
        ASSERT_TRUE(qv::WaitReady(*prog)) << "no main window or hooks";
        RECT rc;
        ASSERT_TRUE(qv::WaitTrayIcon(kTip, true, &rc)) << "no tray icon with the tip \"Quorvane\"";
        icon = qv::Centre(rc);

        // The menu opens at the cursor's position as the shell reports it.
        qv::MouseMove(icon.x, icon.y);
        qv::Settle(50);
        POINT anchor;
        GetCursorPos(&anchor);
        // Rendered away from the icon, so that its tooltip stays hidden.
        park = POINT{anchor.x - 600, anchor.y - 500};
        qv::MouseMove(park.x, park.y);
        qv::Settle(50);
        ASSERT_TRUE(qv::RenderMenu(TrayMenu(true), anchor, qv::TrayMenuFlags(), &checkedMenu));
        ASSERT_TRUE(qv::RenderMenu(TrayMenu(false), anchor, qv::TrayMenuFlags(), &uncheckedMenu));
        ASSERT_NE(checkedMenu.picture, uncheckedMenu.picture) << "a check mark makes no difference";
    }

    void TearDown() override
    {
        if (!prog)
            return;
        if (qv::PopupMenuOf(prog->pid))
            qv::Tap(VK_ESCAPE);
        qv::CloseAllBoxes(prog->pid);
        if (WaitForSingleObject(prog->hProcess, 0) == WAIT_TIMEOUT && qv::MainWindow())
            PostMessageW(qv::MainWindow(), WM_COMMAND, 108, 0);
        if (qv::WaitExit(*prog, 5000) == STILL_ACTIVE)
            qv::Kill(*prog);
    }

    // Right-clicks the icon and waits for the menu to be drawn.
    HWND OpenMenu()
    {
        qv::RightClickAt(icon);
        const HWND menu = qv::WaitPopupMenu(prog->pid);
        if (menu)
            qv::WaitPainted(menu);
        return menu;
    }

    // The open menu looks exactly like the expected one.
    ::testing::AssertionResult Shows(HWND menu, const MenuLayout& expected)
    {
        const RECT rc = qv::WindowRect(menu);
        if (!EqualRect(&rc, &expected.rect))
            return ::testing::AssertionFailure()
                   << "menu at " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom
                   << ", expected " << expected.rect.left << "," << expected.rect.top << ","
                   << expected.rect.right << "," << expected.rect.bottom;
        const size_t diff = Differences(qv::Capture(rc), expected.picture);
        if (diff != 0)
            return ::testing::AssertionFailure() << diff << " pixels differ from the expected menu";
        return ::testing::AssertionSuccess();
    }

    // Opens the menu, checks that it is the expected one, clicks item pos.
    void Choose(int pos, bool useWorkareaChecked = true)
    {
        const MenuLayout& layout = useWorkareaChecked ? checkedMenu : uncheckedMenu;
        const HWND menu = OpenMenu();
        ASSERT_TRUE(menu) << "the right click opened no menu";
        ASSERT_TRUE(Shows(menu, layout));
        qv::LeftClickAt(qv::Centre(layout.items[static_cast<size_t>(pos)]));
        ASSERT_TRUE(qv::WaitNoPopupMenu(prog->pid)) << "the menu stayed open";
    }

    void CloseMenuWithEscape()
    {
        qv::Tap(VK_ESCAPE);
        EXPECT_TRUE(qv::WaitNoPopupMenu(prog->pid));
        // A cursor resting on the icon would bring up its tooltip, over
        // where the next menu opens.
        qv::MouseMove(park.x, park.y);
    }

    std::unique_ptr<qv::Program> prog;
    POINT icon = {};
    POINT park = {};
    MenuLayout checkedMenu, uncheckedMenu;
};

TEST_F(TrayMenuTest, OnlyARightClickOpensTheMenuWithItsFiveItems)
{
    qv::LeftClickAt(icon);
    qv::Settle(700);
    EXPECT_EQ(qv::PopupMenuOf(prog->pid), nullptr) << "a left click opened a menu";
    qv::DoubleClickAt(icon);
    qv::Settle(700);
    EXPECT_EQ(qv::PopupMenuOf(prog->pid), nullptr) << "a double click opened a menu";
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*prog), "Recived WM_CONTEXTMENU message"), 0);

    const HWND menu = OpenMenu();
    ASSERT_TRUE(menu) << "the right click opened no menu";
    EXPECT_TRUE(Shows(menu, checkedMenu));
    EXPECT_FALSE(Shows(menu, uncheckedMenu)) << "Use workarea carries no check mark";
    qv::SaveScreenshot(L"tray-menu");
    ASSERT_TRUE(qv::WaitForLog(*prog, "WndProc("));
    const std::vector<std::string> lines = qv::Messages(*prog);
    EXPECT_EQ(qv::CountLinesWith(lines, "Recived WM_CONTEXTMENU message"), 1);
    const int at = qv::FindLineWith(lines, "Recived WM_CONTEXTMENU message");
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[static_cast<size_t>(at)].rfind("WndProc(", 0), 0u) << lines[static_cast<size_t>(at)];

    CloseMenuWithEscape();
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*prog), "menuitem"), 0) << "closing the menu ran a command";
}

TEST_F(TrayMenuTest, UseWorkareaTogglesItsCheckMarkAndTheCentringArea)
{
    qv::TargetShape shape;
    qv::TargetWindow target(shape);
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), &mi));
    ASSERT_FALSE(EqualRect(&mi.rcMonitor, &mi.rcWork)) << "no taskbar: work area and monitor agree";
    const POINT inWork = qv::CentreIn(mi.rcWork, shape.width, shape.height);       // 560, 230 on 1920x1080 over a 20-pixel taskbar
    const POINT inMonitor = qv::CentreIn(mi.rcMonitor, shape.width, shape.height); // 560, 240

    const auto centreTarget = [&](POINT expected) {
        SetWindowPos(target.hwnd(), nullptr, shape.x, shape.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        target.Activate();
        qv::Chord('C');
        EXPECT_TRUE(qv::WaitMovedTo(target, expected, *prog, 5000));
        const RECT r = target.Rect();
        EXPECT_EQ(r.right - r.left, shape.width);
        EXPECT_EQ(r.bottom - r.top, shape.height);
    };

    centreTarget(inWork);

    Choose(kUseWorkarea, true);
    ASSERT_TRUE(qv::WaitForLog(*prog, "Changed 'Use workarea' option to False"));
    {
        const HWND menu = OpenMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(Shows(menu, uncheckedMenu)) << "the check mark did not go";
        CloseMenuWithEscape();
    }
    centreTarget(inMonitor);

    Choose(kUseWorkarea, false);
    ASSERT_TRUE(qv::WaitForLog(*prog, "Changed 'Use workarea' option to True"));
    {
        const HWND menu = OpenMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(Shows(menu, checkedMenu)) << "the check mark did not come back";
        CloseMenuWithEscape();
    }
    centreTarget(inWork);

    const std::vector<std::string> lines = qv::Messages(*prog);
    EXPECT_EQ(qv::CountLinesWith(lines, "Pressed the 'Use workarea' menuitem"), 2);
    const int press1 = qv::FindLineWith(lines, "Pressed the 'Use workarea' menuitem");
    const int off = qv::FindLineWith(lines, "Changed 'Use workarea' option to False");
    const int press2 = qv::FindLineWith(lines, "Pressed the 'Use workarea' menuitem", press1 + 1);
    const int on = qv::FindLineWith(lines, "Changed 'Use workarea' option to True");
    EXPECT_TRUE(press1 >= 0 && press1 < off && off < press2 && press2 < on)
        << press1 << " " << off << " " << press2 << " " << on;
}

TEST_F(TrayMenuTest, HideIconRemovesTheIconAndTheHotKeyBringsItBack)
{
    RECT slot;
    ASSERT_TRUE(qv::TrayIconRect(kTip, &slot));
    const qv::Picture shown = qv::Capture(slot);

    Choose(kHideIcon);
    EXPECT_TRUE(qv::WaitTrayIcon(kTip, false)) << "the icon is still in the tray";
    qv::Settle(200);
    EXPECT_NE(qv::Capture(slot), shown) << "the icon is still drawn on the taskbar";
    ASSERT_TRUE(qv::WaitForLog(*prog, "Entering the HandlingTrayIcon() function, fShowIcon = False"));
    std::vector<std::string> lines = qv::Messages(*prog);
    const int press = qv::FindLineWith(lines, "Pressed the 'Hide icon' menuitem");
    EXPECT_GE(press, 0);
    EXPECT_GT(qv::FindLineWith(lines, "Entering the HandlingTrayIcon() function, fShowIcon = False"), press);

    qv::Chord('I');
    RECT back;
    ASSERT_TRUE(qv::WaitTrayIcon(kTip, true, &back)) << "Ctrl+Win+I did not bring the icon back";
    EXPECT_TRUE(EqualRect(&back, &slot));
    ASSERT_TRUE(qv::WaitForLog(*prog, "Shell_NotifyIconW(NIM_SETVERSION) returned True"));
    qv::Settle(200);
    EXPECT_EQ(qv::Capture(back), shown) << "the icon is not drawn again";
    lines = qv::Messages(*prog);
    const int chord = qv::FindLineWith(lines, "Pressed LCTRL + LWIN + I");
    ASSERT_GE(chord, 0);
    const int enter = qv::FindLineWith(lines, "Entering the HandlingTrayIcon() function, fShowIcon = True", chord);
    const int add = qv::FindLineWith(lines, "Shell_NotifyIconW(NIM_ADD) returned True", enter);
    EXPECT_GT(enter, chord);
    EXPECT_GT(add, enter);

    // It is the working icon again: it opens the menu.
    ASSERT_TRUE(OpenMenu());
    CloseMenuWithEscape();
}

TEST_F(TrayMenuTest, HelpShowsItsTextOnceOwnedByTheMainWindow)
{
    Choose(kHelp);
    qv::BoxInfo box;
    ASSERT_TRUE(qv::WaitForBox(prog->pid, L"Quorvane", &box)) << "no Help box";
    EXPECT_TRUE(box.isMessageBox);
    EXPECT_EQ(box.text, kHelpText);
    EXPECT_EQ(box.owner, FindWindowW(L"QUORVANE", nullptr));
    EXPECT_NE(box.owner, nullptr);
    qv::Settle(300);
    qv::SaveScreenshot(L"help-box");
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*prog), "Pressed the 'Help' menuitem"), 1);

    // While the box is open and no key has been released, Help is refused.
    const HWND menu = OpenMenu();
    ASSERT_TRUE(menu) << "the menu does not open while the Help box is open";
    ASSERT_TRUE(qv::WaitForLog(*prog, "Recived WM_CONTEXTMENU message"));
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::CountLinesWith(qv::Messages(*prog), "Recived WM_CONTEXTMENU message") == 2; }));
    const std::vector<std::string> before = qv::Messages(*prog);
    EXPECT_TRUE(Shows(menu, checkedMenu));
    qv::LeftClickAt(qv::Centre(checkedMenu.items[kHelp]));
    ASSERT_TRUE(qv::WaitNoPopupMenu(prog->pid));
    qv::Settle(700);
    EXPECT_EQ(qv::Messages(*prog), before) << "the refused Help wrote a line";
    const std::vector<qv::BoxInfo> boxes = qv::Boxes(prog->pid);
    ASSERT_EQ(boxes.size(), 1u) << "a second box opened";
    EXPECT_EQ(boxes[0].hwnd, box.hwnd);

    qv::PressButton(box.hwnd, IDOK);
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::Boxes(prog->pid).empty(); }));
    // Once closed, Help opens again.
    Choose(kHelp);
    qv::BoxInfo again;
    EXPECT_TRUE(qv::WaitForBox(prog->pid, L"Quorvane", &again));
    EXPECT_EQ(qv::CountLinesWith(qv::Messages(*prog), "Pressed the 'Help' menuitem"), 2);
}

TEST_F(TrayMenuTest, AboutShowsTheTaskDialogAndOpensEachLinkInTheBrowser)
{
    qv::BrowserRecorder browser(qv::FreshDir(L"browser"));
    ASSERT_TRUE(browser.Ready());

    Choose(kAbout);
    qv::BoxInfo box;
    ASSERT_TRUE(qv::WaitForBox(prog->pid, L"About", &box)) << "no About box";
    EXPECT_EQ(box.owner, nullptr) << "the About box has an owner";
    ASSERT_TRUE(qv::WaitForLog(*prog, "Pressed the 'About' menuitem"));
    qv::Settle(300);
    qv::SaveScreenshot(L"about-box");

    // The main instruction, then the content as the link control holds
    // it, mark-up included: five lines with blank lines before the licence
    // line and before the donation line.
    const std::wstring expected =
        L"Quorvane v1.3.10.179 (x64)\n"
        L"Copyright (c) 2026 Tarnbrook\n"
        L"Icon drawn by Tarnbrook\n"
        L"\n"
        L"Released under the <A HREF=\"https://github.com/Tarnbrook/Quorvane/blob/main/LICENSE\">MIT License</A>\n"
        L"This software uses the <A HREF=\"https://github.com/kazuho/picojson\">PicoJSON</A>"
        L" - a JSON parser and serializer by Kazuho Oku\n"
        L"\n"
        L"<A HREF=\"https://www.paypal.com/donate/?business=Tarnbrook\">Donate via PayPal</A>";
    EXPECT_EQ(qv::Utf8(box.text), qv::Utf8(expected));
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttonIds[0], IDOK);

    struct LinkCase {
        const char* what;
        const wchar_t* url;
    };
    const LinkCase cases[] = {
        {"MIT License", L"https://github.com/Tarnbrook/Quorvane/blob/main/LICENSE"},
        {"PicoJSON", L"https://github.com/kazuho/picojson"},
        {"Donate via PayPal", L"https://www.paypal.com/donate/?business=Tarnbrook"},
    };
    const std::vector<qv::Link> links = qv::LinksOf(box.hwnd);
    ASSERT_EQ(links.size(), 3u) << "links found in the About box";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(links[i].url, cases[i].url);
        qv::LeftClickAt(links[i].point);
        ASSERT_TRUE(browser.WaitAddresses(i + 1)) << "the browser was not started";
        EXPECT_EQ(browser.Addresses()[i], qv::Utf8(cases[i].url));
        qv::Settle(200);
        EXPECT_TRUE(IsWindow(box.hwnd) && IsWindowVisible(box.hwnd)) << "the About box closed";
    }
    qv::Settle(500);
    EXPECT_EQ(browser.Addresses().size(), 3u);

    qv::PressButton(box.hwnd, IDOK);
    EXPECT_TRUE(qv::WaitUntil([&] { return !IsWindow(box.hwnd); })) << "OK does not close the About box";
}

// comctl32 is loaded for the About box alone, in its version 6 (the one
// with the task dialog, picked by the manifest), and released after it.
TEST_F(TrayMenuTest, CommonControlsAreLoadedOnlyWhileTheAboutBoxIsOpen)
{
    EXPECT_FALSE(qv::ModuleLoaded(prog->pid, L"comctl32.dll")) << "comctl32 loaded at rest";

    Choose(kAbout);
    qv::BoxInfo box;
    ASSERT_TRUE(qv::WaitForBox(prog->pid, L"About", &box)) << "no About box";
    std::wstring path;
    for (const qv::ModuleInfo& m : qv::Modules(prog->pid))
        if (m.name == L"comctl32.dll")
            path = m.path;
    EXPECT_NE(path.find(L"common-controls"), std::wstring::npos)
        << "comctl32 not from the side-by-side store: " << qv::Utf8(path);
    EXPECT_NE(path.find(L"_6.0."), std::wstring::npos) << "not version 6: " << qv::Utf8(path);

    qv::PressButton(box.hwnd, IDOK);
    ASSERT_TRUE(qv::WaitUntil([&] { return !IsWindow(box.hwnd); })) << "OK does not close the About box";
    EXPECT_TRUE(qv::WaitUntil([&] { return !qv::ModuleLoaded(prog->pid, L"comctl32.dll"); }, 2000))
        << "comctl32 still loaded after the About box";
}

TEST_F(TrayMenuTest, ExitEndsTheProgramWithCodeZeroAfterTheTeardown)
{
    Choose(kExit);
    ASSERT_EQ(qv::WaitExit(*prog), 0u);
    EXPECT_TRUE(qv::WaitTrayIcon(kTip, false)) << "the icon outlived the program";
    const std::vector<std::string> lines = qv::Messages(*prog);
    ASSERT_FALSE(lines.empty());
    const int press = qv::FindLineWith(lines, "Pressed the 'Exit' menuitem");
    const int destroy = qv::FindLineWith(lines, "Recieved the WM_DESTROY message", press);
    const int exit = qv::FindLineWith(lines, "Exit from the wWinMain() function, msg.wParam = 0x0000000000000000", destroy);
    EXPECT_GE(press, 0);
    EXPECT_GT(destroy, press);
    EXPECT_GT(exit, destroy);
    EXPECT_EQ(lines.back(), "Stop log.");
}

}  // namespace
