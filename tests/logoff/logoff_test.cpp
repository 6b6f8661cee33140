// A real end of session on the desktop of this test alone: wineboot -e
// asks every program on the desktop whether the session may end and then
// tells it that it does, which ends every process there.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

TEST(LogOff, EndsCleanlyWithTheTeardown)
{
    qv::Session session;
    const HWND hMain = session.MainWindow();
    WCHAR szCmd[] = L"wineboot.exe -e";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, szCmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 15000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_EQ(session.WaitExit(), 0u);
    const qv::Log log = session.ReadLog();
    EXPECT_TRUE(qv::InOrder(log, {
        qv::Matching("WndProc", "Recieved the WM_QUERYENDSESSION message, lParam = 0x[0-9A-F]{16}"),
        qv::Line("Exit from the wWinMain() function, msg.wParam = 0x0000000000000000"),
    }));
    EXPECT_TRUE(qv::StartsAndStops(log));
    EXPECT_FALSE(qv::TrayIconPresent(hMain)) << "the teardown removes the tray icon";
}

}  // namespace
