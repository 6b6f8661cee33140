// The command line: the switches, case-blind, and every argument logged,
// in order; of the action switches the first one runs, once.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::Holding;
using qv::Line;

struct ArgsCase {
    const wchar_t* args;
    std::vector<std::string> logged;  // each argument as logged, in order
    bool iconShown;
    bool updates;
    bool autoCenter = false;  // a window opened after the start is centred
    const char* action = nullptr;  // the action switch that runs, as the log names it
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << qv::Utf8(c.args);
}

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, SwitchesAreCaseBlindAndEveryArgumentIsLoggedInOrder)
{
    const ArgsCase& c = GetParam();
    qv::Session session(c.args);
    const qv::LineMatch asked = Line("wWinMain", std::string("Asked by the command line: ") + (c.action ? c.action : ""));
    if (c.action) {
        // It runs from the message loop, right after the start-up.
        ASSERT_TRUE(session.WaitForLine(asked));
        qv::WaitUntil([&] { return qv::TrayIconPresent(session.MainWindow()) == c.iconShown; });
    }
    EXPECT_EQ(qv::TrayIconPresent(session.MainWindow()), c.iconShown);
    {
        qv::TargetWindow opened(qv::TargetShape{});
        qv::Settle(600);
        const POINT centre = qv::CentreIn(qv::MonitorOf(opened.hwnd()).rcWork, 800, 600);
        EXPECT_EQ(opened.Rect().left == centre.x && opened.Rect().top == centre.y, c.autoCenter)
            << qv::Describe(opened.Rect());
    }
    session.End();

    const qv::Log log = session.ReadLog();
    EXPECT_TRUE(qv::HasLine(log, Line("Arguments count: " + std::to_string(c.logged.size()))));
    EXPECT_TRUE(qv::HasLines(log, Holding("Argument "), static_cast<int>(c.logged.size())));
    std::vector<qv::LineMatch> arguments;
    for (size_t i = 0; i < c.logged.size(); ++i)
        arguments.push_back(Line("Argument " + std::to_string(i + 1) + ": " + c.logged[i]));
    EXPECT_TRUE(qv::InOrder(log, arguments));
    EXPECT_EQ(qv::FindLine(log, Holding("Shell_NotifyIconW(NIM_ADD)")) >= 0, c.iconShown) << qv::LastLines(log);
    EXPECT_TRUE(qv::HasLine(log, Holding(std::string("fShowIcon = ") + (c.iconShown ? "True" : "False"))));
    EXPECT_EQ(qv::FindLine(log, Holding("Timer successfully created (50 sec)")) >= 0, c.updates)
        << qv::LastLines(log);
    EXPECT_TRUE(qv::HasLines(log, Holding("Asked by"), c.action ? 1 : 0));
    if (c.action) {
        EXPECT_TRUE(qv::HasLine(log, asked));
    }
}

const ArgsCase kArgs[] = {
    {L"/HIDE", {"/HIDE"}, false, true},
    {L"/NoUpdate", {"/NoUpdate"}, true, false},
    {L"/noupdate /Hide", {"/noupdate", "/Hide"}, false, false},
    {L"/hide /NOUPDATE /hide /noupdate", {"/hide", "/NOUPDATE", "/hide", "/noupdate"}, false, false},
    {L"-hide hide /hidden \\hide /no-update", {"-hide", "hide", "/hidden", "\\hide", "/no-update"}, true, true},
    {L"/Hide \"two words\" /noupdate", {"/Hide", "two words", "/noupdate"}, false, false},
    {L"/AutoCenter", {"/AutoCenter"}, true, true, true},
    {L"/autocenter /NOUPDATE /AUTOCENTER", {"/autocenter", "/NOUPDATE", "/AUTOCENTER"}, true, false, true},
    {L"-autocenter autocenter /auto-center", {"-autocenter", "autocenter", "/auto-center"}, true, true, false},
    {L"/ToggleIcon /HIDE", {"/ToggleIcon", "/HIDE"}, true, true, false, "/toggleicon"},
    {L"/hide /TOGGLEICON /toggleicon", {"/hide", "/TOGGLEICON", "/toggleicon"}, true, true, false, "/toggleicon"},
    {L"/BringBack /noupdate /center", {"/BringBack", "/noupdate", "/center"}, true, false, false, "/bringback"},
    {L"-center center /centre /toggle-icon \\exit exit", {"-center", "center", "/centre", "/toggle-icon", "\\exit", "exit"},
     true, true, false},
};
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kArgs));

// Whoever starts the program chooses its arguments: one that holds a line
// break (a line feed, or U+2028, which viewers break at too) followed by
// something shaped like a line stays one "Argument" line, escaped.
TEST(CommandLineForged, AnArgumentThatLooksLikeLinesIsOneEscapedLine)
{
    qv::Session session(L"/noupdate \"x\n2027-01-02 10:00:00.000 | WndProc(76): Putting the hooks in again after a key\u2028"
                        L"2027-01-02 10:00:00.001 | WndProc(77): Forged too\"");
    session.End();

    const qv::Log log = session.ReadLog();
    EXPECT_TRUE(qv::HasLine(log, Line("Arguments count: 2")));
    EXPECT_TRUE(qv::HasLines(log, Holding("Argument "), 2));
    EXPECT_TRUE(qv::HasLine(log, Line("Argument 2: x\\n2027-01-02 10:00:00.000 | WndProc(76): Putting the hooks in "
                                      "again after a key\\u20282027-01-02 10:00:00.001 | WndProc(77): Forged too")));
    EXPECT_TRUE(qv::LacksLine(log, Line("WndProc", "Putting the hooks in again after a key")));
    EXPECT_TRUE(qv::LacksLine(log, Line("WndProc", "Forged too")));
    // No U+2028 reaches the file, where a viewer would break the line.
    EXPECT_EQ(qv::ReadBytes(session.program().log).find("\xE2\x80\xA8"), std::string::npos);
}

}  // namespace
