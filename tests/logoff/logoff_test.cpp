// A real end of session on the desktop of this test alone: wineboot -e
// asks every program on the desktop whether the session may end and then
// tells it that it does, which ends every process there.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <regex>
#include <string>
#include <vector>

namespace {

TEST(LogOff, EndsCleanlyWithTheTeardown)
{
    auto p = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    const HWND hMain = qv::MainWindow();
    WCHAR szCmd[] = L"wineboot.exe -e";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, szCmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 15000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_EQ(qv::WaitExit(*p), 0u);
    const std::vector<std::string> lines = qv::Messages(*p);
    const int query = qv::FindLine(lines, R"(^WndProc\(\d+\): Recieved the WM_QUERYENDSESSION message, lParam = 0x[0-9A-F]{16}$)");
    EXPECT_GE(query, 0);
    EXPECT_GT(qv::FindLine(lines, R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)"), query);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Stop log.");
    EXPECT_FALSE(qv::TrayIconPresent(hMain)) << "the teardown removes the tray icon";
}

}  // namespace
