// The command line: the two switches, case-blind, and every argument
// logged in order.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ArgsCase {
    const wchar_t* args;
    int count;
    bool iconShown;
    bool updates;
};

// Names the case in test listings (and so in ctest) instead of its bytes.
void PrintTo(const ArgsCase& c, std::ostream* os)
{
    *os << qv::Utf8(c.args);
}

class CommandLine : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLine, SwitchesAreCaseBlindAndOthersAreOnlyLogged)
{
    const ArgsCase& c = GetParam();
    auto p = qv::StartProgram(c.args);
    ASSERT_TRUE(qv::WaitReady(*p));
    ASSERT_TRUE(qv::WaitForLog(*p, "Exit from the HandlingTrayIcon() function"));
    const HWND hMain = qv::MainWindow();
    EXPECT_EQ(qv::TrayIconPresent(hMain), c.iconShown);
    EXPECT_EQ(qv::CloseProgram(*p), 0u);

    const std::vector<std::string> lines = qv::Messages(*p);
    EXPECT_TRUE((qv::FindLineWith(lines, "Arguments count: " + std::to_string(c.count)) >= 0));
    EXPECT_EQ(qv::CountLinesWith(lines, "Argument "), c.count);  // "Argument 1: ..." lines
    EXPECT_EQ((qv::FindLineWith(lines, "Shell_NotifyIconW(NIM_ADD)") >= 0), c.iconShown);
    EXPECT_TRUE((qv::FindLineWith(lines, std::string("fShowIcon = ") + (c.iconShown ? "True" : "False")) >= 0));
    EXPECT_EQ((qv::FindLineWith(lines, "Timer successfully created (50 sec)") >= 0), c.updates);
}

const ArgsCase kArgs[] = {
    {L"/HIDE", 1, false, true},
    {L"/NoUpdate", 1, true, false},
    {L"/noupdate /Hide", 2, false, false},
    {L"/hide /NOUPDATE /hide /noupdate", 4, false, false},
    {L"-hide hide /hidden \\hide /no-update", 5, true, true},
};
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(kArgs));

TEST(StartUp, ArgumentsAreLoggedInOrder)
{
    auto p = qv::StartProgram(L"/Hide \"two words\" /noupdate");
    ASSERT_TRUE(qv::WaitReady(*p));
    EXPECT_EQ(qv::CloseProgram(*p), 0u);
    const std::vector<std::string> lines = qv::Messages(*p);
    const int a = qv::FindLine(lines, R"(^Argument 1: /Hide$)");
    const int b = qv::FindLine(lines, R"(^Argument 2: two words$)");
    const int c = qv::FindLine(lines, R"(^Argument 3: /noupdate$)");
    EXPECT_GE(a, 0);
    EXPECT_GT(b, a);
    EXPECT_GT(c, b);
}

}  // namespace
