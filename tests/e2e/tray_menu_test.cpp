// The tray icon's menu and its five commands, driven as a person would:
// real clicks on the icon in the shell desktop's taskbar, real clicks on
// the menu's items and on the About box's links, on the real Quorvane.exe.
#include "tests/helpers/program_test.h"
#include "tests/helpers/screenshot.h"
#include "tests/helpers/tray.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;
using qv::MenuItem;
using qv::MenuLayout;

// Positions of the items in the menu.
enum { kHideIcon = 0, kUseWorkarea = 1, kAutoCenter = 2, kBringBack = 3, kHelp = 5, kAbout = 6, kExit = 8 };

std::vector<MenuItem> TrayMenu(bool useWorkareaChecked, bool autoCenterChecked = false)
{
    return {
        {IDM_HIDEICON, qv::UserText("menu_hide_icon"), false},
        {IDM_USEWORKAREA, qv::UserText("menu_use_workarea"), useWorkareaChecked},
        {IDM_AUTOCENTER, qv::UserText("menu_autocenter"), autoCenterChecked},
        {IDM_BRINGBACK, qv::UserText("menu_bringback"), false},
        {0, L"", false},
        {IDM_HELP, qv::UserText("menu_help"), false},
        {IDM_ABOUT, qv::UserText("menu_about"), false},
        {0, L"", false},
        {IDM_EXIT, qv::UserText("menu_exit"), false},
    };
}

// The icon's tip: the program's name.
std::wstring Tip()
{
    // The Help test also uses this text as the caption of the box it waits for.
    return qv::UserText("app_name");
}

// Counts the pixels that differ, so 0 means that the pictures are identical.
size_t Differences(const qv::Picture& a, const qv::Picture& b)
{
    // Pictures of different sizes get the largest size_t, which no caller can take for a match.
    // Leaving early also keeps the loop from indexing b by the size of a.
    if (a.width != b.width || a.height != b.height)
        return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

// Before each test the fixture renders the menus it expects, in three states of the check marks,
// at the place where the real one should open. Tests then open the real menu by a click, compare
// it with one of these pixel by pixel, and use the same layout to find the item to click.
class TrayMenuTest : public qv::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        RECT rc;
        ASSERT_TRUE(qv::WaitTrayIcon(Tip(), true, &rc)) << "no tray icon with the tip \"Quorvane\"";
        icon = qv::Centre(rc);

        // The menu opens at the cursor's position as the shell reports it.
        qv::MouseMove(icon.x, icon.y);
        qv::Settle(50);
        // The position is read back instead of reusing icon, so the expected menus are anchored
        // where the cursor really ended up.
        POINT anchor;
        GetCursorPos(&anchor);
        // Rendered away from the icon, so that its tooltip stays hidden.
        park = POINT{anchor.x - 600, anchor.y - 500};
        qv::MouseMove(park.x, park.y);
        qv::Settle(50);
        // The first argument is the "Use workarea" mark, the second the "Center new windows" mark.
        // A fresh session is expected to show checkedMenu: the first ticked, the second not.
        ASSERT_TRUE(qv::RenderMenu(TrayMenu(true), anchor, qv::TrayMenuFlags(), &checkedMenu));
        ASSERT_TRUE(qv::RenderMenu(TrayMenu(false), anchor, qv::TrayMenuFlags(), &uncheckedMenu));
        ASSERT_TRUE(qv::RenderMenu(TrayMenu(true, true), anchor, qv::TrayMenuFlags(), &autoCenterMenu));
        // If both pictures were equal, comparing the open menu with them could not tell whether
        // the option is on, and the toggle tests would prove nothing.
        ASSERT_NE(checkedMenu.picture, uncheckedMenu.picture) << "a check mark makes no difference";
    }

    // A test that stops at a failed ASSERT can leave its menu open, so it is closed before the
    // base class tears down. The session is tested first because SetUp may have failed before
    // there was one.
    void TearDown() override
    {
        if (session && qv::PopupMenuOf(session->pid()))
            qv::Tap(VK_ESCAPE);
        ProgramTest::TearDown();
    }

    DWORD pid() const { return session->pid(); }
    qv::Log Log() const { return session->ReadLog(); }

    // Right-clicks the icon and waits for the menu to be drawn.
    HWND OpenMenu()
    {
        qv::RightClickAt(icon);
        const HWND menu = qv::WaitPopupMenu(pid());
        // The picture is captured right after this returns, so a menu still being drawn would
        // differ from the expected one.
        if (menu)
            qv::WaitPainted(menu);
        return menu;
    }

    // The open menu looks exactly like the expected one.
    ::testing::AssertionResult Shows(HWND menu, const MenuLayout& expected)
    {
        // The place is compared before the pixels: a menu that opened elsewhere is reported with
        // both rectangles instead of a meaningless pixel count. After this check the captured area
        // has the expected size as well.
        const RECT rc = qv::WindowRect(menu);
        if (!EqualRect(&rc, &expected.rect))
            return ::testing::AssertionFailure()
                   << "menu at " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom
                   << ", expected " << expected.rect.left << "," << expected.rect.top << ","
                   << expected.rect.right << "," << expected.rect.bottom;
        // There is no tolerance: a single differing pixel fails the comparison.
        const size_t diff = Differences(qv::Capture(rc), expected.picture);
        if (diff != 0)
            return ::testing::AssertionFailure() << diff << " pixels differ from the expected menu";
        return ::testing::AssertionSuccess();
    }

    // Opens the menu, checks that it is the expected one, clicks item pos.
    void Choose(int pos, bool useWorkareaChecked = true)
    {
        Choose(pos, useWorkareaChecked ? checkedMenu : uncheckedMenu);
    }
    // The layout serves twice, as the picture to compare and as the source of the click point. The
    // click is valid only because Shows has just proved that the real menu lies exactly where the
    // layout was rendered. The function returns void because the ASSERT macros need that.
    void Choose(int pos, const MenuLayout& layout)
    {
        const HWND menu = OpenMenu();
        ASSERT_TRUE(menu) << "the right click opened no menu";
        ASSERT_TRUE(Shows(menu, layout));
        qv::LeftClickAt(qv::Centre(layout.items[static_cast<size_t>(pos)]));
        // Waiting for the menu to go keeps a following OpenMenu from finding this one again.
        ASSERT_TRUE(qv::WaitNoPopupMenu(pid())) << "the menu stayed open";
    }

    void CloseMenuWithEscape()
    {
        qv::Tap(VK_ESCAPE);
        EXPECT_TRUE(qv::WaitNoPopupMenu(pid()));
        // A cursor resting on the icon would bring up its tooltip, over
        // where the next menu opens.
        qv::MouseMove(park.x, park.y);
    }

    POINT icon = {};
    // A resting place for the cursor, 600 pixels left of and 500 above the menu's anchor: an
    // anchor at 1700, 1070 gives 1100, 570.
    POINT park = {};
    MenuLayout checkedMenu, uncheckedMenu;
    MenuLayout autoCenterMenu;  // "Center new windows" ticked too
};

TEST_F(TrayMenuTest, OnlyARightClickOpensTheMenuWithItsSixItems)
{
    qv::LeftClickAt(icon);
    // That no menu appears cannot be waited for, only given time. 700 ms is also longer than
    // Windows' default double-click time of 500 ms, so this click does not join the ones that
    // follow.
    qv::Settle(700);
    EXPECT_EQ(qv::PopupMenuOf(pid()), nullptr) << "a left click opened a menu";
    qv::DoubleClickAt(icon);
    qv::Settle(700);
    EXPECT_EQ(qv::PopupMenuOf(pid()), nullptr) << "a double click opened a menu";
    EXPECT_TRUE(qv::LacksLine(Log(), Holding("Recived WM_CONTEXTMENU message")));

    const HWND menu = OpenMenu();
    ASSERT_TRUE(menu) << "the right click opened no menu";
    EXPECT_TRUE(Shows(menu, checkedMenu));
    // The counterpart of the line above: the comparison must also reject the menu without the
    // mark.
    EXPECT_FALSE(Shows(menu, uncheckedMenu)) << "Use workarea carries no check mark";
    qv::SaveScreenshot(L"tray-menu");
    ASSERT_TRUE(session->WaitForLine(Line("WndProc", "Recived WM_CONTEXTMENU message")));
    EXPECT_TRUE(qv::HasLines(Log(), Holding("Recived WM_CONTEXTMENU message"), 1));

    CloseMenuWithEscape();
    // Each of the six commands logs a line of the form "Pressed the '...' menuitem", so this one
    // word covers them all.
    EXPECT_TRUE(qv::LacksLine(Log(), Holding("menuitem"))) << "closing the menu ran a command";
}

TEST_F(TrayMenuTest, UseWorkareaTogglesItsCheckMarkAndTheCentringArea)
{
    qv::TargetShape shape;
    qv::TargetWindow target(shape);
    const MONITORINFO mi = qv::MonitorOf(target.hwnd());
    ASSERT_FALSE(EqualRect(&mi.rcMonitor, &mi.rcWork)) << "no panel: work area and monitor agree";
    const POINT inWork = qv::CentreIn(mi.rcWork, shape.width, shape.height);       // 560, 230 on 1920x1080 over a 20-pixel panel
    const POINT inMonitor = qv::CentreIn(mi.rcMonitor, shape.width, shape.height); // 560, 240

    const auto centreTarget = [&](POINT expected) {
        SetWindowPos(target.hwnd(), nullptr, shape.x, shape.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        target.Activate();
        qv::WithChord('C');
        EXPECT_TRUE(qv::WaitMovedTo(target, expected, session->program(), 5000));
        const RECT r = target.Rect();
        EXPECT_EQ(r.right - r.left, shape.width);
        EXPECT_EQ(r.bottom - r.top, shape.height);
    };

    centreTarget(inWork);

    // Off, then on again: the check mark and the centring area follow.
    const struct {
        bool checkedBefore;
        const char* changedTo;
        const MenuLayout* after;
        POINT centre;
        const char* failure;
    } steps[] = {
        {true, "False", &uncheckedMenu, inMonitor, "the check mark did not go"},
        {false, "True", &checkedMenu, inWork, "the check mark did not come back"},
    };
    for (const auto& step : steps) {
        Choose(kUseWorkarea, step.checkedBefore);
        ASSERT_TRUE(session->WaitForLine(Line(std::string("Changed 'Use workarea' option to ") + step.changedTo)));
        const HWND menu = OpenMenu();
        ASSERT_TRUE(menu);
        EXPECT_TRUE(Shows(menu, *step.after)) << step.failure;
        CloseMenuWithEscape();
        centreTarget(step.centre);
    }

    const qv::Log log = Log();
    const qv::LineMatch pressed = Line("Pressed the 'Use workarea' menuitem");
    EXPECT_TRUE(qv::HasLines(log, pressed, 2));
    EXPECT_TRUE(qv::InOrder(log, {pressed, Line("Changed 'Use workarea' option to False"), pressed,
                                  Line("Changed 'Use workarea' option to True")}));
}

// Off at start without "/autocenter"; the item turns it on and off, with
// its check mark, and new windows follow.
TEST_F(TrayMenuTest, CenterNewWindowsTogglesItsCheckMarkAndTheCentringOfNewWindows)
{
    Choose(kAutoCenter);
    ASSERT_TRUE(session->WaitForLine(Line("WndProc", "Changed 'Center new windows' option to True")));
    HWND menu = OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Shows(menu, autoCenterMenu)) << "the check mark did not come";
    CloseMenuWithEscape();
    {
        // No chord is pressed here: the window must be centred merely because it opened. The block
        // ends its life before the option is turned off again.
        qv::TargetWindow opened(qv::TargetShape{});
        EXPECT_TRUE(qv::WaitMovedTo(opened, qv::CentreIn(qv::MonitorOf(opened.hwnd()).rcWork, 800, 600),
                                    session->program()));
    }

    // Both options are ticked now, a state the bool overload cannot express, so the layout is
    // passed directly.
    Choose(kAutoCenter, autoCenterMenu);
    ASSERT_TRUE(session->WaitForLine(Line("WndProc", "Changed 'Center new windows' option to False")));
    menu = OpenMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(Shows(menu, checkedMenu)) << "the check mark did not go";
    CloseMenuWithEscape();
    qv::TargetWindow later(qv::TargetShape{});
    // Nothing should happen to this window, so there is no event to wait for; the pause gives a
    // wrong centring time to show. An unmoved window keeps its left edge at 100.
    qv::Settle(600);
    EXPECT_EQ(later.Rect().left, 100) << "a new window was centred with the item off";

    const qv::LineMatch pressed = Line("WndProc", "Pressed the 'Center new windows' menuitem");
    EXPECT_TRUE(qv::InOrder(Log(), {pressed, Line("WndProc", "Changed 'Center new windows' option to True"), pressed,
                                    Line("WndProc", "Changed 'Center new windows' option to False")}));
}

// A window right of the only monitor comes back to its middle; one partly
// on the monitor stays.
TEST_F(TrayMenuTest, BringBackLostWindowsCentresTheWindowsOffTheMonitor)
{
    qv::TargetWindow lost(qv::TargetShape().At(2300, 200).Titled(L"lost"));
    qv::TargetWindow partly(qv::TargetShape().At(1700, 200).Titled(L"partly"));
    Choose(kBringBack);
    const POINT centre = qv::CentreIn(work, 800, 600);
    EXPECT_TRUE(qv::WaitMovedTo(lost, centre, session->program()));
    ASSERT_TRUE(session->WaitForLine(Line("BringBackLostWindows", "Brought back 1 windows")));
    EXPECT_EQ(partly.Rect().left, 1700);
    EXPECT_EQ(partly.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(qv::Exactly(Log(), qv::Sequence({{Line("WndProc", "Pressed the 'Bring back lost windows' menuitem"),
                                                  Line("BringBackLostWindows", "Window handle: " +
                                                                                   qv::HandleText(lost.hwnd()) +
                                                                                   ". Title: 'lost'")},
                                                 qv::MoveLines({2300, 200}, centre),
                                                 {Line("BringBackLostWindows", "Brought back 1 windows")}})));
}

TEST_F(TrayMenuTest, HideIconRemovesTheIconAndTheHotKeyBringsItBack)
{
    RECT slot;
    ASSERT_TRUE(qv::TrayIconRect(Tip(), &slot));
    // Wine 10 gives each icon a window of its own on the taskbar, whose tip
    // is known before the window is first painted: until then the slot is
    // the taskbar's plain colour, as it is once the icon is gone. The icon
    // is drawn when the slot holds more than one colour, twice alike.
    qv::Picture shown;
    ASSERT_TRUE(qv::WaitUntil([&] {
        qv::Picture now = qv::Capture(slot);
        const bool drawn = std::set<DWORD>(now.pixels.begin(), now.pixels.end()).size() > 1 && now == shown;
        shown = std::move(now);
        return drawn;
    })) << "the icon is not drawn on the taskbar";
    // Wine 8 draws every icon on the tray's own window; Wine 10's icon
    // window must go with the icon.
    const HWND iconWindow = WindowFromPoint(qv::Centre(slot));
    const bool ownWindow = qv::WindowClass(iconWindow) != L"Shell_TrayWnd";

    Choose(kHideIcon);
    EXPECT_TRUE(qv::WaitTrayIcon(Tip(), false)) << "the icon is still in the tray";
    qv::Settle(200);
    EXPECT_NE(qv::Capture(slot), shown) << "the icon is still drawn on the taskbar";
    if (ownWindow) {
        EXPECT_FALSE(IsWindow(iconWindow) && IsWindowVisible(iconWindow))
            << "the icon's window (" << qv::Utf8(qv::WindowClass(iconWindow)) << ") is still shown";
    }
    const qv::LineMatch hidden = Line("Entering the HandlingTrayIcon() function, fShowIcon = False");
    ASSERT_TRUE(session->WaitForLine(hidden));
    EXPECT_TRUE(qv::InOrder(Log(), {Line("Pressed the 'Hide icon' menuitem"), hidden}));

    qv::WithChord('I');
    RECT back;
    ASSERT_TRUE(qv::WaitTrayIcon(Tip(), true, &back)) << "Ctrl+Win+I did not bring the icon back";
    EXPECT_TRUE(EqualRect(&back, &slot));
    ASSERT_TRUE(session->WaitForLine(Line("Shell_NotifyIconW(NIM_SETVERSION) returned True")));
    qv::Settle(200);
    EXPECT_EQ(qv::Capture(back), shown) << "the icon is not drawn again";
    EXPECT_TRUE(qv::InOrder(Log(), {hidden, Line("KeyboardHookProc", "Pressed LCTRL + LWIN + I"),
                                    Line("Entering the HandlingTrayIcon() function, fShowIcon = True"),
                                    Line("Shell_NotifyIconW(NIM_ADD) returned True")}));

    // It is the working icon again: it opens the menu.
    ASSERT_TRUE(OpenMenu());
    CloseMenuWithEscape();
}

TEST_F(TrayMenuTest, HelpShowsItsTextOnceOwnedByTheMainWindow)
{
    Choose(kHelp);
    qv::BoxInfo box;
    ASSERT_TRUE(session->WaitBox(Tip(), &box)) << "no Help box";
    EXPECT_TRUE(box.isMessageBox);
    EXPECT_EQ(box.text, qv::UserText("help"));
    EXPECT_EQ(box.owner, session->MainWindow());
    // Rules out the case in which the comparison above passes because both handles are null.
    EXPECT_NE(box.owner, nullptr);
    qv::Settle(300);
    qv::SaveScreenshot(L"help-box");
    EXPECT_TRUE(qv::HasLines(Log(), Line("Pressed the 'Help' menuitem"), 1));

    // While the box is open and no key has been released, Help is refused.
    const HWND menu = OpenMenu();
    ASSERT_TRUE(menu) << "the menu does not open while the Help box is open";
    // The second context menu line must be in the log before the snapshot below is taken; arriving
    // later, it would look like a line written by the refused Help.
    ASSERT_TRUE(session->WaitForLine(Line("Recived WM_CONTEXTMENU message"), 2));
    const std::vector<std::string> before = Log().Bodies();
    EXPECT_TRUE(Shows(menu, checkedMenu));
    // Clicked directly, since Choose would open the menu itself and so add lines after the
    // snapshot.
    qv::LeftClickAt(qv::Centre(checkedMenu.items[kHelp]));
    ASSERT_TRUE(qv::WaitNoPopupMenu(pid()));
    qv::Settle(700);
    EXPECT_EQ(Log().Bodies(), before) << "the refused Help wrote a line";
    const std::vector<qv::BoxInfo> boxes = qv::Boxes(pid());
    ASSERT_EQ(boxes.size(), 1u) << "a second box opened";
    EXPECT_EQ(boxes[0].hwnd, box.hwnd);

    qv::PressButton(box.hwnd, IDOK);
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::Boxes(pid()).empty(); }));
    // Once closed, Help opens again.
    Choose(kHelp);
    qv::BoxInfo again;
    EXPECT_TRUE(session->WaitBox(Tip(), &again));
    // Help was clicked three times but is logged twice, as the click made while the box was open
    // does not count.
    EXPECT_TRUE(qv::HasLines(Log(), Line("Pressed the 'Help' menuitem"), 2));
}

TEST_F(TrayMenuTest, AboutShowsTheTaskDialogAndOpensEachLinkInTheBrowser)
{
    // Set up before any link is clicked, because the addresses that the clicks open are read back
    // from it.
    qv::BrowserRecorder browser(qv::FreshDir(L"browser"));
    ASSERT_TRUE(browser.Ready());

    Choose(kAbout);
    qv::BoxInfo box;
    ASSERT_TRUE(session->WaitBox(L"About", &box)) << "no About box";
    // Unlike the Help box, which belongs to the main window.
    EXPECT_EQ(box.owner, nullptr) << "the About box has an owner";
    ASSERT_TRUE(session->WaitForLine(Line("Pressed the 'About' menuitem")));
    qv::Settle(300);
    qv::SaveScreenshot(L"about-box");

    // The main instruction, then the content as the link control holds
    // it, mark-up included: five lines with blank lines before the licence
    // line and before the donation line.
    const std::wstring expected = std::wstring(qv::kAppTitleW) + L"\n" + qv::UserText("about_rights") + L"\n" +
                                  qv::UserText("about_icon") + L"\n\n" + qv::UserText("about_licence") + L"\n" +
                                  qv::UserText("about_library") + L"\n\n" + qv::UserText("about_donate");
    EXPECT_EQ(qv::Utf8(box.text), qv::Utf8(expected));

    // The links, in order, as the lines' mark-up gives them.
    struct LinkCase {
        std::wstring text;
        std::wstring url;
    };
    // The expected links come from the same texts the box shows. The pattern's first group is the
    // address and the second the visible text, so <A HREF="u">t</A> yields text t and url u. The
    // lines are read in their order in the box, because the links are compared by index below.
    std::vector<LinkCase> cases;
    const std::wregex anchorPattern(L"<A HREF=\"([^\"]+)\">([^<]+)</A>");
    for (const char* line : {"about_licence", "about_library", "about_donate"}) {
        // The text needs a named variable: the regex iterator keeps pointing into the string while
        // the loop runs.
        const std::wstring text = qv::UserText(line);
        for (std::wsregex_iterator it(text.begin(), text.end(), anchorPattern), end; it != end; ++it)
            cases.push_back({(*it)[2].str(), (*it)[1].str()});
    }
    ASSERT_EQ(cases.size(), 3u) << "links in the About lines of texts.txt";
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttonIds[0], IDOK);

    const std::vector<qv::Link> links = qv::LinksOf(box.hwnd);
    ASSERT_EQ(links.size(), 3u) << "links found in the About box";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(qv::Utf8(cases[i].text));
        EXPECT_EQ(links[i].url, cases[i].url);
        qv::LeftClickAt(links[i].point);
        // Addresses add up over the loop, so after the click on link i there must be i + 1 of
        // them, the newest at index i.
        ASSERT_TRUE(browser.WaitAddresses(i + 1)) << "the browser was not started";
        EXPECT_EQ(browser.Addresses()[i], qv::Utf8(cases[i].url));
        qv::Settle(200);
        EXPECT_TRUE(IsWindow(box.hwnd) && IsWindowVisible(box.hwnd)) << "the About box closed";
    }
    // Leaves time for a late extra start of the browser, which would raise the total above one per
    // click.
    qv::Settle(500);
    EXPECT_EQ(browser.Addresses().size(), 3u);

    qv::PressButton(box.hwnd, IDOK);
    EXPECT_TRUE(qv::WaitUntil([&] { return !IsWindow(box.hwnd); })) << "OK does not close the About box";
}

// comctl32 is loaded for the About box alone, in its version 6 (the one
// with the task dialog, picked by the manifest), and released after it.
TEST_F(TrayMenuTest, CommonControlsAreLoadedOnlyWhileTheAboutBoxIsOpen)
{
    EXPECT_FALSE(qv::ModuleLoaded(pid(), L"comctl32.dll")) << "comctl32 loaded at rest";

    Choose(kAbout);
    qv::BoxInfo box;
    ASSERT_TRUE(session->WaitBox(L"About", &box)) << "no About box";
    // Stays empty if the module is not loaded, and then both searches below fail.
    std::wstring path;
    for (const qv::ModuleInfo& m : qv::Modules(pid()))
        if (m.name == L"comctl32.dll")
            path = m.path;
    EXPECT_NE(path.find(L"common-controls"), std::wstring::npos)
        << "comctl32 not from the side-by-side store: " << qv::Utf8(path);
    EXPECT_NE(path.find(L"_6.0."), std::wstring::npos) << "not version 6: " << qv::Utf8(path);

    qv::PressButton(box.hwnd, IDOK);
    ASSERT_TRUE(qv::WaitUntil([&] { return !IsWindow(box.hwnd); })) << "OK does not close the About box";
    // The box's window can be gone before the library is released, so the unloading gets a wait of
    // its own.
    EXPECT_TRUE(qv::WaitUntil([&] { return !qv::ModuleLoaded(pid(), L"comctl32.dll"); }, 2000))
        << "comctl32 still loaded after the About box";
}

TEST_F(TrayMenuTest, ExitEndsTheProgramWithCodeZeroAfterTheTeardown)
{
    Choose(kExit);
    // The exit comes first: after it the log is complete, and an icon still in the tray has
    // outlived its program.
    ASSERT_EQ(session->WaitExit(), 0u);
    EXPECT_TRUE(qv::WaitTrayIcon(Tip(), false)) << "the icon outlived the program";
    const qv::Log log = Log();
    EXPECT_TRUE(qv::InOrder(log, {Line("Pressed the 'Exit' menuitem"), Line("WndProc", "Recieved the WM_DESTROY message"),
                                  Line("Exit from the wWinMain() function, msg.wParam = 0x0000000000000000")}));
    EXPECT_TRUE(qv::StartsAndStops(log));
}

}  // namespace
