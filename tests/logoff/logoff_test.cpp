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

int Find(const std::vector<std::string>& lines, const std::string& pattern)
{
    const std::regex re(pattern);
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (std::regex_search(lines[i], re))
            return i;
    return -1;
}

bool TrayIconPresent(HWND hMain)
{
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    nid.uID = 102;
    return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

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
    const int query = Find(lines, R"(^WndProc\(\d+\): Recieved the WM_QUERYENDSESSION message, lParam = 0x[0-9A-F]{16}$)");
    EXPECT_GE(query, 0);
    EXPECT_GT(Find(lines, R"(^Exit from the wWinMain\(\) function, msg\.wParam = 0x0000000000000000$)"), query);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Stop log.");
    EXPECT_FALSE(TrayIconPresent(hMain)) << "the teardown removes the tray icon";
}

}  // namespace
