// Start-up as the real Quorvane.exe does it: its log from the first line
// to the last, and the end of a session.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;

// The session is ended before its log is read, so the expected list can run from the start line
// through the teardown to the stop line.
TEST(StartUp, LogsEveryStepInOrderAndEndsCleanly)
{
    // The argument string is given explicitly because the list below expects "Arguments count: 0";
    // the next test takes the constructor's default instead.
    qv::Session session(L"");
    session.End();

    // Every line of the run, and no other: an error or a step twice fails.
    const qv::Log log = session.ReadLog();
    EXPECT_TRUE(qv::StartsAndStops(log));
    // The texts must match the program's own spelling, "Recived" and "Recieved" included;
    // correcting one here alone breaks the match.
    EXPECT_TRUE(qv::WholeLog(log, {
        Line(qv::kStartLine),
        Line("Logfile: \"" + qv::Utf8(session.program().log) + "\""),
        Line("Entering the wWinMain() function"),
        Line("Arguments count: 0"),
        Line("WndProc", "Recived WM_CREATE message"),
        Line("WndProc", "The 'TaskbarCreated' message successfully registered"),
        Line("WndProc", "Timer successfully created (50 sec)"),
        Line("wWinMain", "The mouse hook was successfully installed"),
        Line("wWinMain", "The keyboard hook was successfully installed"),
        Line("wWinMain", "Context menu successfully loaded"),
        Line("wWinMain", "Popup menu successfully created"),
        Line("Entering the HandlingTrayIcon() function, fShowIcon = True"),
        Line("HandlingTrayIcon", "Shell_NotifyIconW(NIM_ADD) returned True"),
        Line("HandlingTrayIcon", "Shell_NotifyIconW(NIM_SETVERSION) returned True"),
        Line("Exit from the HandlingTrayIcon() function"),
        Line("WndProc", "Pressed the 'Exit' menuitem"),
        Line("WndProc", "Recieved the WM_DESTROY message"),
        Line("Exit from the wWinMain() function, msg.wParam = 0x0000000000000000"),
        Line(qv::kStopLine),
    }));
    EXPECT_TRUE(qv::LacksLine(log, Holding("Argument 1")));
}

// Only the question is sent, with no WM_ENDSESSION after it: the program has to agree and then
// leave by itself with code 0.
TEST(StartUp, EndsCleanlyWhenTheSessionEnds)
{
    qv::Session session;
    const HWND hMain = session.MainWindow();
    DWORD_PTR answer = 0;
    // A hung program makes the call fail instead of blocking the test. ENDSESSION_LOGOFF is
    // 0x80000000, which is the lParam the log line below must show, widened to 16 digits.
    ASSERT_TRUE(SendMessageTimeoutW(hMain, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                    SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, 1u) << "the program must let Windows end the session";
    // Waiting for the exit first lets the log reach its stop line before it is read.
    EXPECT_EQ(session.WaitExit(), 0u);
    const qv::Log log = session.ReadLog();
    // From the question to the last line, nothing else.
    EXPECT_TRUE(qv::Exactly(log, {
        Line("WndProc", "Recieved the WM_QUERYENDSESSION message, lParam = 0x0000000080000000"),
        Line("Exit from the wWinMain() function, msg.wParam = 0x0000000000000000"),
        Line(qv::kStopLine),
    }));
    EXPECT_TRUE(qv::StartsAndStops(log));
    EXPECT_FALSE(qv::TrayIconPresent(hMain));
}

}  // namespace
