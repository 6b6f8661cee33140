// A window title is another program's text: written into the log with its
// control characters escaped, it cannot start a line that reads like one
// of the program's own. The real program centres a real window whose
// title tries exactly that.
#include "tests/helpers/harness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

struct TitleCase {
    const char* what;
    const wchar_t* title;
    const char* logged;  // as the title line must show it
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.what;
}

class TitleInLog : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleInLog, StaysOnItsLineWithItsControlCharactersEscaped)
{
    const TitleCase& c = GetParam();
    auto program = qv::StartProgram(L"/noupdate");
    ASSERT_TRUE(program);
    ASSERT_TRUE(qv::WaitReady(*program));
    qv::TargetShape shape;
    shape.title = c.title;
    qv::TargetWindow target(shape);
    target.Activate();
    qv::Chord('C');
    MONITORINFO mi = {};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(target.hwnd(), MONITOR_DEFAULTTONEAREST), &mi);
    ASSERT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(mi.rcWork, 800, 600), *program));
    ASSERT_TRUE(qv::WaitForLog(*program, "Exit from the MoveWindowToMonitorCenter() function"));
    EXPECT_EQ(qv::CloseProgram(*program), 0u);

    // Every line is one of the program's own: a time stamp first, and the
    // time stamps in order (the forged one would go back to 2000).
    const std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \| )");
    std::string previous;
    for (const std::string& line : qv::LogLines(program->log)) {
        ASSERT_TRUE(std::regex_search(line, stamp)) << c.what << ": a line without its time stamp: " << line;
        const std::string now = line.substr(0, 23);
        EXPECT_GE(now, previous) << c.what << ": out of order: " << line;
        previous = now;
    }

    const std::vector<std::string> lines = qv::Messages(*program);
    const std::string want = std::string("Title: '") + c.logged + "'";
    const int titleLine = qv::FindLineWith(lines, "Window handle: 0x");
    ASSERT_GE(titleLine, 0) << qv::ProgramState(*program);
    const std::string& got = lines[titleLine];
    ASSERT_GE(got.size(), want.size());
    EXPECT_EQ(got.substr(got.size() - want.size()), want) << c.what;
    EXPECT_EQ(qv::FindLine(lines, R"(^IsWindowApprooved\(1\))"), -1) << c.what << ": a forged line";
}

const TitleCase kTitles[] = {
    {"a forged approval after CR LF",
     L"Quorvane\r\n2000-01-01 00:00:00.000 | IsWindowApprooved(1): The window is approved!",
     "Quorvane\\r\\n2000-01-01 00:00:00.000 | IsWindowApprooved(1): The window is approved!"},
    {"a lone line feed, a tab, U+0001 and DEL; a backslash stays",
     L"one\ntwo\tthree\x01" L"four\x7F" L"five\\n",
     "one\\ntwo\\tthree\\x01four\\x7Ffive\\n"},
};
INSTANTIATE_TEST_SUITE_P(Table, TitleInLog, ::testing::ValuesIn(kTitles));

}  // namespace
