// The kit itself: target windows, input and the box watcher do what the
// other tests rely on.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace qv;

namespace {

TEST(Harness, TargetWindowHasTheGivenShapeAndRecordsMessages)
{
    TargetShape shape;
    shape.x = 140;
    shape.y = 120;
    shape.width = 640;
    shape.height = 480;
    shape.title = L"harness target \u00E9";
    TargetWindow w(shape);
    ASSERT_NE(nullptr, w.hwnd());
    const RECT rc = w.Rect();
    EXPECT_EQ(140, rc.left);
    EXPECT_EQ(120, rc.top);
    EXPECT_EQ(640, rc.right - rc.left);
    EXPECT_EQ(480, rc.bottom - rc.top);
    wchar_t title[64] = {};
    GetWindowTextW(w.hwnd(), title, 64);
    EXPECT_EQ(shape.title, title);
    EXPECT_EQ(1, w.Count(WM_CREATE));
    EXPECT_EQ(0, w.Count(WM_DESTROY));

    w.Activate();
    EXPECT_EQ(w.hwnd(), GetForegroundWindow());
    Tap('Q');
    WaitUntil([&] { return !w.KeyDowns().empty(); }, 1000);
    const std::vector<WPARAM> keys = w.KeyDowns();
    EXPECT_NE(keys.end(), std::find(keys.begin(), keys.end(), static_cast<WPARAM>('Q')));
}

TEST(Harness, TargetWindowShowStates)
{
    TargetShape shape;
    shape.showCmd = SW_SHOWMINIMIZED;
    TargetWindow minimized(shape);
    EXPECT_TRUE(IsIconic(minimized.hwnd()));
    shape.showCmd = SW_SHOWMAXIMIZED;
    shape.className = L"QvHarnessOtherClass";
    TargetWindow maximized(shape);
    EXPECT_TRUE(IsZoomed(maximized.hwnd()));
    EXPECT_EQ(L"QvHarnessOtherClass", WindowClass(maximized.hwnd()));
}

TEST(Harness, MouseMoveReachesThePosition)
{
    const POINT targets[] = {{300, 200}, {0, 0}, {1000, 700}};
    for (const POINT& t : targets) {
        MouseMove(t.x, t.y);
        POINT pt = {};
        WaitUntil([&] {
            GetCursorPos(&pt);
            return pt.x == t.x && pt.y == t.y;
        }, 500);
        EXPECT_EQ(t.x, pt.x);
        EXPECT_EQ(t.y, pt.y);
    }
}

TEST(Harness, BoxWatcherReadsAndAnswersAMessageBox)
{
    TargetShape shape;
    TargetWindow owner(shape);
    int answer = 0;
    std::thread shower([&] {
        answer = MessageBoxW(owner.hwnd(), L"First line\nsecond line", L"Harness box",
                             MB_OKCANCEL | MB_ICONWARNING);
    });
    BoxInfo box;
    const bool found = WaitForBox(GetCurrentProcessId(), L"Harness box", &box, 5000);
    if (found) {
        EXPECT_EQ(L"First line\nsecond line", box.text);
        EXPECT_TRUE(box.isMessageBox);
        EXPECT_EQ(owner.hwnd(), box.owner);
        EXPECT_EQ((std::vector<std::wstring>{L"OK", L"Cancel"}), box.buttons);
        EXPECT_EQ((std::vector<int>{IDOK, IDCANCEL}), box.buttonIds);
        EXPECT_TRUE(box.style & WS_VISIBLE);
        PressButton(box.hwnd, IDCANCEL);
    } else {
        CloseAllBoxes(GetCurrentProcessId());
    }
    shower.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(IDCANCEL, answer);
    EXPECT_TRUE(Boxes(GetCurrentProcessId()).empty());
}

// The watcher reads each box once, in order, and answers it by its rule:
// Cancel where the box has one, OK where OK is its only button.
TEST(Harness, BoxWatcherReadsAndAnswersEveryBoxOnce)
{
    const DWORD self = GetCurrentProcessId();
    int answers[2] = {0, 0};
    BoxWatcher watcher(self, AnswerToClose);
    std::thread shower([&] {
        answers[0] = MessageBoxW(nullptr, L"first box", L"Harness watcher", MB_OKCANCEL);
        answers[1] = MessageBoxW(nullptr, L"second box", L"Harness watcher", MB_OK);
    });
    const bool both = watcher.WaitFor(2, 5000);
    if (!both)
        CloseAllBoxes(self);
    shower.join();
    ASSERT_TRUE(both) << DescribeBoxes(self);
    EXPECT_EQ(IDCANCEL, answers[0]);
    EXPECT_EQ(IDOK, answers[1]);
    const std::vector<BoxInfo> seen = watcher.Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(L"first box", seen[0].text);
    EXPECT_EQ(L"second box", seen[1].text);
    EXPECT_EQ((std::vector<std::wstring>{L"OK"}), seen[1].buttons);
}

}  // namespace
