// A window's title in the log, as the real program writes it when it
// centres a real window: another program's text, so its control
// characters are escaped and it cannot start a line that reads like one
// of the program's own; cut with the line when it is long; and no title
// line at all for a window without one.
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct TitleCase {
    const char* what;
    std::wstring title;
    bool titled;         // false: no title line at all
    std::string logged;  // as the title line must show it
    bool cut;            // the line is cut at 511 characters, and the title with it
};

using qv::table::operator<<;

class TitleInLog : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleInLog, IsLoggedOnItsOwnLineEscapedAndCut)
{
    const TitleCase& c = GetParam();
    qv::Session session;
    qv::TargetWindow target(qv::TargetShape().Titled(c.title));
    target.Activate();
    qv::WithChord('C');
    ASSERT_TRUE(qv::WaitMovedTo(target, qv::CentreIn(qv::MonitorOf(target.hwnd()).rcWork, 800, 600),
                                session.program()));
    ASSERT_TRUE(session.WaitForLine(qv::Line("Exit from the MoveWindowToMonitorCenter() function")));
    session.End();

    // Every line is one of the program's own: a time stamp first, and the
    // time stamps in order (the forged one would go back to 2000).
    const qv::Log log = session.ReadLog();
    std::string previous;
    for (const qv::LogLine& line : log.lines) {
        ASSERT_FALSE(line.stamp.empty()) << c.what << ": a line without its time stamp: " << line.raw;
        EXPECT_GE(line.stamp, previous) << c.what << ": out of order: " << line.raw;
        previous = line.stamp;
        EXPECT_FALSE(line.routine == "IsWindowApprooved" && line.sourceLine == 1) << c.what << ": a forged line";
    }

    const qv::LineMatch titleLine = qv::Matching("IsWindowApprooved", "Window handle: 0x[0-9A-F]{16}\\..*");
    if (!c.titled) {
        EXPECT_TRUE(qv::LacksLine(log, titleLine)) << c.what;
        EXPECT_TRUE(qv::LacksLine(log, qv::Holding("Title:"))) << c.what;
        return;
    }
    const int at = qv::FindLine(log, titleLine);
    ASSERT_GE(at, 0) << qv::LastLines(log);
    const std::string& body = log.lines[static_cast<size_t>(at)].body;
    const std::string want = "Title: '" + c.logged + "'";
    const size_t title = body.find("Title: '");
    ASSERT_NE(title, std::string::npos) << body;
    if (c.cut) {
        EXPECT_EQ(body.size(), 511u) << c.what;
        EXPECT_EQ(want.compare(0, body.size() - title, body, title, std::string::npos), 0) << body;
    } else {
        EXPECT_EQ(body.substr(title), want) << c.what;
    }
}

const TitleCase kTitles[] = {
    {"a forged approval after CR LF",
     L"Quorvane\r\n2000-01-01 00:00:00.000 | IsWindowApprooved(1): The window is approved!", true,
     "Quorvane\\r\\n2000-01-01 00:00:00.000 | IsWindowApprooved(1): The window is approved!", false},
    {"a lone line feed, a tab, U+0001 and DEL; a backslash stays",
     L"one\ntwo\tthree\x01" L"four\x7F" L"five\\n", true,
     "one\\ntwo\\tthree\\x01four\\x7Ffive\\n", false},
    {"an empty title writes no title line", L"", false, "", false},
    {"a long title is cut with its line", std::wstring(600, L'T'), true, std::string(600, 'T'), true},
};
INSTANTIATE_TEST_SUITE_P(Table, TitleInLog, ::testing::ValuesIn(kTitles));

}  // namespace
