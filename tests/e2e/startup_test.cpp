// Start-up as the real Quorvane.exe does it: its log from the first line
// to the last, the single instance, and the end of a session.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StartUp, LogsEveryStepInOrderAndEndsCleanly)
{
    auto p = qv::StartProgram(L"");
    ASSERT_TRUE(qv::WaitReady(*p));
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    EXPECT_EQ(qv::CloseProgram(*p), 0u);

    const std::vector<std::string> lines = qv::Messages(*p);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "[ Quorvane v1.3.10.179 (x64) ] Start log.");
    EXPECT_EQ(lines.back(), "Stop log.");
    const char* const steps[] = {
        R"(^Entering the wWinMain\(\) function$)",
        R"(^Arguments count: 0$)",
        R"(^WndProc\(\d+\): Recived WM_CREATE message$)",
        R"(^WndProc\(\d+\): The 'TaskbarCreated' message successfully registered$)",
        R"(^wWinMain\(\d+\): The mouse hook was successfully installed$)",
        R"(^wWinMain\(\d+\): The keyboard hook was successfully installed$)",
        R"(^wWinMain\(\d+\): Context menu successfully loaded$)",
        R"(^wWinMain\(\d+\): Popup menu successfully created$)",
        R"(^Entering the HandlingTrayIcon\(\) function, fShowIcon = True$)",
        R"(^HandlingTrayIcon\(\d+\): Shell_NotifyIconW\(NIM_ADD\) returned True$)",
        R"(^HandlingTrayIcon\(\d+\): Shell_NotifyIconW\(NIM_SETVERSION\) returned True$)",
        R"(^Exit from the HandlingTrayIcon\(\) function$)",
        R"(^WndProc\(\d+\): Recieved the WM_DESTROY message$)",
        R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)",
        R"(^Stop log\.$)",
    };
    int at = 0;
    for (const char* step : steps) {
        const int found = qv::FindLine(lines, step, at);
        EXPECT_GE(found, 0) << "missing or out of order: " << step;
        if (found >= 0)
            at = found + 1;
    }
    EXPECT_FALSE((qv::FindLineWith(lines, "Argument 1") >= 0));
}

TEST(StartUp, SecondInstanceIsRefusedAndLeavesTheFirstAlone)
{
    auto first = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*first));
    ASSERT_TRUE(qv::WaitForLog(*first, "Exit from the HandlingTrayIcon() function"));
    const std::string firstLog = qv::ReadBytes(first->log);

    // Started beside the first: its old log is held open by the running instance.
    auto second = qv::StartProgram(L"/noupdate", L"Quorvane.exe", first->dir);
    ASSERT_NE(second, nullptr);
    qv::BoxInfo box;
    ASSERT_TRUE(qv::WaitForBox(second->pid, L"Quorvane", &box));
    EXPECT_EQ(box.text, L"The program already running!");
    EXPECT_EQ(box.owner, nullptr);
    qv::PressButton(box.hwnd, IDOK);
    EXPECT_EQ(static_cast<int>(qv::WaitExit(*second)), -10);

    EXPECT_EQ(qv::ReadBytes(first->log), firstLog) << "the running instance's log was touched";
    EXPECT_FALSE(qv::FileExists(first->dir + L"\\Quorvane.bak"));
    EXPECT_NE(qv::MainWindow(), nullptr);
    EXPECT_EQ(qv::WaitExit(*first, 200), static_cast<DWORD>(STILL_ACTIVE));

    // A second start from a folder of its own also gets no window, no hook
    // and no icon; its own log shows nothing past the start lines.
    auto third = qv::StartProgram(L"");
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(qv::WaitForBox(third->pid, L"Quorvane", &box));
    qv::PressButton(box.hwnd, IDOK);
    EXPECT_EQ(static_cast<int>(qv::WaitExit(*third)), -10);
    const std::vector<std::string> thirdLines = qv::Messages(*third);
    EXPECT_FALSE((qv::FindLineWith(thirdLines, "Entering the wWinMain() function") >= 0));
    EXPECT_FALSE((qv::FindLineWith(thirdLines, "hook") >= 0));
    EXPECT_EQ(qv::CloseProgram(*first), 0u);
}

TEST(StartUp, EndsCleanlyWhenTheSessionEnds)
{
    auto p = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    const HWND hMain = qv::MainWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(hMain, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, 1u) << "the program must let Windows end the session";
    EXPECT_EQ(qv::WaitExit(*p), 0u);
    const std::vector<std::string> lines = qv::Messages(*p);
    EXPECT_GE(qv::FindLine(lines, R"(^WndProc\(\d+\): Recieved the WM_QUERYENDSESSION message, lParam = 0x0000000080000000$)"), 0);
    EXPECT_GE(qv::FindLine(lines, R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)"), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Stop log.");
    EXPECT_FALSE(qv::TrayIconPresent(hMain));
}

}  // namespace
