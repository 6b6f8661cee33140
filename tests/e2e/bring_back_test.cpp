// "Bring back lost windows" on the one monitor of the shell desktop: the
// windows wholly off it, on each side, come to its middle by the chord's
// move, each with its lines; a window partly on it, a minimized and a
// maximized one stay; one that does not answer and one that goes during
// its move are refused in the log, with no box; and Z puts one back.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;

struct Placed {
    const char* title;
    POINT at;
    int showCmd;
};

TEST(BringBack, CentresTheWindowsOffTheMonitorAndLeavesTheRest)
{
    qv::Session session(L"/noupdate");
    const MONITORINFO mi = qv::PrimaryMonitor();
    const POINT centre = qv::CentreIn(mi.rcWork, 800, 600);

    // Off each edge of the 1920x1080 monitor (its work area ends at the
    // taskbar); the last three are no lost windows.
    const Placed kLost[] = {
        {"right", {2300, 200}, SW_SHOWNORMAL},
        {"left", {-1500, 300}, SW_SHOWNORMAL},
        {"above", {400, -900}, SW_SHOWNORMAL},
        {"below", {500, 1300}, SW_SHOWNORMAL},
        // Its top edge on the taskbar: outside the work area, if not the monitor.
        {"on the taskbar", {600, mi.rcWork.bottom}, SW_SHOWNORMAL},
    };
    const Placed kStaying[] = {
        {"partly on", {1700, 200}, SW_SHOWNORMAL},
        {"minimized", {2300, 700}, SW_SHOWMINNOACTIVE},
        {"maximized", {100, 100}, SW_SHOWMAXIMIZED},
    };
    std::vector<std::unique_ptr<qv::TargetWindow>> lost, staying;
    for (const Placed& w : kLost)
        lost.emplace_back(new qv::TargetWindow(qv::TargetShape().At(w.at.x, w.at.y).Titled(qv::Wide(w.title))));
    for (const Placed& w : kStaying)
        staying.emplace_back(
            new qv::TargetWindow(qv::TargetShape().At(w.at.x, w.at.y).Titled(qv::Wide(w.title)).Shown(w.showCmd)));
    // Lost too, and refused: one that does not answer, one that goes as its move begins.
    qv::TargetWindow hung(qv::TargetShape().At(2500, 400).Titled(L"hung"));
    qv::TargetWindow going(qv::TargetShape().At(-1200, 600).Titled(L"going"));
    going.DestroyOnEnterSizeMove();
    std::vector<RECT> stayingBefore;
    for (const auto& w : staying)
        stayingBefore.push_back(w->Rect());
    ASSERT_TRUE(IsIconic(staying[1]->hwnd()));
    ASSERT_TRUE(IsZoomed(staying[2]->hwnd()));
    ASSERT_TRUE(hung.Hang(4000));

    PostMessageW(session.MainWindow(), WM_COMMAND, IDM_BRINGBACK, 0);
    ASSERT_TRUE(session.WaitForLine(Line("BringBackLostWindows", "Brought back 5 windows"), 1, 10000));
    for (const auto& w : lost)
        EXPECT_TRUE(qv::WaitMovedTo(*w, centre, session.program()));
    for (size_t i = 0; i < staying.size(); ++i) {
        SCOPED_TRACE(kStaying[i].title);
        EXPECT_EQ(qv::Describe(staying[i]->Rect()), qv::Describe(stayingBefore[i]));
        EXPECT_EQ(staying[i]->Count(WM_ENTERSIZEMOVE), 0);
    }
    EXPECT_TRUE(IsIconic(staying[1]->hwnd()));
    EXPECT_TRUE(IsZoomed(staying[2]->hwnd()));
    EXPECT_TRUE(hung.WaitAwake(8000));
    EXPECT_EQ(hung.Rect().left, 2500) << "the window that did not answer was moved when it woke";

    const qv::Log log = session.ReadLog();
    const auto titled = [](HWND hwnd, const std::string& title) {
        return Line("BringBackLostWindows", "Window handle: " + qv::HandleText(hwnd) + ". Title: '" + title + "'");
    };
    for (size_t i = 0; i < lost.size(); ++i) {
        SCOPED_TRACE(kLost[i].title);
        EXPECT_TRUE(qv::Exactly(log, qv::Sequence({{titled(lost[i]->hwnd(), kLost[i].title)},
                                                   qv::MoveLines(kLost[i].at, centre)})));
    }
    const std::string move = "MoveWindowToMonitorCenter";
    EXPECT_TRUE(qv::Exactly(log, {titled(hung.hwnd(), "hung"), Line("Entering the " + move + "() function"),
                                  Line(move, "Moving the window from 2500, 400"), Holding("Moving the window to"),
                                  Line(move, "The window does not respond!"), Line("Exit from the " + move + "() function")}));
    EXPECT_TRUE(qv::Exactly(log, {titled(going.hwnd(), "going"), Line("Entering the " + move + "() function"),
                                  Line(move, "Moving the window from -1200, 600"), Holding("Moving the window to"),
                                  Line(move, "The window could not be moved, error 1400"),
                                  Line("Exit from the " + move + "() function")}));
    EXPECT_TRUE(qv::HasLines(log, Holding("BringBackLostWindows(") , 8));
    for (const Placed& w : kStaying)
        EXPECT_TRUE(qv::LacksLine(log, Holding(std::string("Title: '") + w.title + "'")));
    EXPECT_TRUE(qv::LacksLine(log, Holding("IsWindowApprooved")));

    // Each one moved can be put back where it was lost.
    lost[0]->Activate();
    qv::WithChord('Z');
    EXPECT_TRUE(qv::WaitMovedTo(*lost[0], kLost[0].at, session.program()));
    EXPECT_TRUE(session.WaitForLine(Line("PutWindowBack", "Moving the window back from " + std::to_string(centre.x) +
                                                              ", " + std::to_string(centre.y) +
                                                              " (800 x 600) to 2300, 200 (800 x 600)")));
}

// With nothing lost, it says so and moves nothing.
TEST(BringBack, WithNothingLostMovesNothing)
{
    qv::Session session(L"/noupdate");
    qv::TargetWindow target(qv::TargetShape{});
    PostMessageW(session.MainWindow(), WM_COMMAND, IDM_BRINGBACK, 0);
    ASSERT_TRUE(session.WaitForLine(Line("BringBackLostWindows", "Brought back 0 windows")));
    qv::Settle(300);
    EXPECT_EQ(target.Count(WM_ENTERSIZEMOVE), 0);
    EXPECT_TRUE(qv::Exactly(session.ReadLog(), {Line("WndProc", "Pressed the 'Bring back lost windows' menuitem"),
                                                Line("BringBackLostWindows", "Brought back 0 windows")}));
}

}  // namespace
