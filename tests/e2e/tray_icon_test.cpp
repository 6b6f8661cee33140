// The tray icon's comings and goings without its menu: the hot key that
// hides and shows it, and the shell's restart that must bring it back.
#include "tests/helpers/harness.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(TrayIcon, HotKeyHidesAndShowsIt)
{
    auto p = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    const HWND hMain = qv::MainWindow();
    ASSERT_TRUE(qv::TrayIconPresent(hMain));

    qv::Chord('I');
    ASSERT_TRUE(qv::WaitForLog(*p, "fShowIcon = False"));
    qv::Settle(200);
    EXPECT_FALSE(qv::TrayIconPresent(hMain));

    qv::Chord('I');
    ASSERT_TRUE(qv::WaitUntil([&] { return qv::CountLinesWith(qv::Messages(*p), "Shell_NotifyIconW(NIM_ADD) returned True") == 2; }));
    qv::Settle(300);
    EXPECT_TRUE(qv::TrayIconPresent(hMain));
    const std::vector<std::string> lines = qv::Messages(*p);
    EXPECT_EQ(qv::CountLinesWith(lines, "Pressed LCTRL + LWIN + I"), 2);
    EXPECT_EQ(qv::CountLinesWith(lines, "Shell_NotifyIconW(NIM_ADD) returned True"), 2);
    EXPECT_EQ(qv::CloseProgram(*p), 0u);
}

// A restarted shell has lost every icon and announces "TaskbarCreated".
// The icon is taken away behind the program's back, then the broadcast
// must bring it back only when it is meant to be shown.
struct RestartCase {
    const wchar_t* args;
    bool comesBack;
};
// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const RestartCase& c, std::ostream* os)
{
    *os << (*c.args ? qv::Utf8(c.args) : std::string("no arguments"));
}

class ShellRestart : public ::testing::TestWithParam<RestartCase> {};

TEST_P(ShellRestart, IconComesBackOnlyWhenShown)
{
    auto p = qv::StartProgram(GetParam().args);
    ASSERT_TRUE(qv::WaitReady(*p));
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    const HWND hMain = qv::MainWindow();
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    nid.uID = 102;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    ASSERT_FALSE(qv::TrayIconPresent(hMain));

    const UINT uTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, uTaskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 3000, &ignored);
    ASSERT_TRUE(qv::WaitForLog(*p, "Recieved the 'TaskbarCreated' message"));
    qv::Settle(300);
    EXPECT_EQ(qv::TrayIconPresent(hMain), GetParam().comesBack);
    EXPECT_TRUE(qv::Boxes(p->pid).empty()) << "no error box after a shell restart";
    EXPECT_EQ(qv::CloseProgram(*p), 0u);
}
const RestartCase kRestarts[] = {{L"/noupdate", true}, {L"/noupdate /hide", false}};
INSTANTIATE_TEST_SUITE_P(Table, ShellRestart, ::testing::ValuesIn(kRestarts));

}  // namespace
