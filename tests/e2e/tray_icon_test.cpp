// The tray icon's comings and goings without its menu: the hot key that
// hides and shows it, and the shell's restart that must bring it back.
#include "tests/helpers/session.h"

#include <shellapi.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;

TEST(TrayIcon, HotKeyHidesAndShowsIt)
{
    qv::Session session;
    const HWND hMain = session.MainWindow();
    ASSERT_TRUE(qv::TrayIconPresent(hMain)) << session.State();

    qv::WithChord('I');
    ASSERT_TRUE(session.WaitForLine(Holding("fShowIcon = False")));
    qv::Settle(200);
    EXPECT_FALSE(qv::TrayIconPresent(hMain));

    qv::WithChord('I');
    const qv::LineMatch added = Line("HandlingTrayIcon", "Shell_NotifyIconW(NIM_ADD) returned True");
    ASSERT_TRUE(session.WaitForLine(added, 2));
    qv::Settle(300);
    EXPECT_TRUE(qv::TrayIconPresent(hMain));
    const qv::Log log = session.ReadLog();
    EXPECT_TRUE(qv::HasLines(log, Line("KeyboardHookProc", "Pressed LCTRL + LWIN + I"), 2));
    EXPECT_TRUE(qv::HasLines(log, added, 2));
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
    qv::Session session(GetParam().args);
    const HWND hMain = session.MainWindow();
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = hMain;
    nid.uID = IDI_APPICON;
    Shell_NotifyIconW(NIM_DELETE, &nid);
    ASSERT_FALSE(qv::TrayIconPresent(hMain));

    const UINT uTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(HWND_BROADCAST, uTaskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 3000, &ignored);
    ASSERT_TRUE(session.WaitForLine(Holding("Recieved the 'TaskbarCreated' message")));
    qv::Settle(300);
    EXPECT_EQ(qv::TrayIconPresent(hMain), GetParam().comesBack);
    EXPECT_TRUE(qv::Boxes(session.pid()).empty()) << "no error box after a shell restart";
}
const RestartCase kRestarts[] = {{L"/noupdate", true}, {L"/noupdate /hide", false}};
INSTANTIATE_TEST_SUITE_P(Table, ShellRestart, ::testing::ValuesIn(kRestarts));

}  // namespace
