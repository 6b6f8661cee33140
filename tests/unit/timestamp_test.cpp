// The time-stamp prefix of every log line.
#include "log/timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StampCase {
    const char* what;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
    const wchar_t* expected;
};

const StampCase kStampCases[] = {
    {"padded fields", {2024, 3, 4, 7, 9, 5, 2, 45}, L"2024-03-07 09:05:02.045 | "},
    {"widest values", {2099, 12, 4, 31, 23, 59, 59, 999}, L"2099-12-31 23:59:59.999 | "},
    {"five-digit year", {30827, 12, 0, 31, 23, 59, 59, 999}, L"30827-12-31 23:59:59.999 | "},
    {"one-digit year", {7, 1, 0, 1, 0, 0, 0, 0}, L"7-01-01 00:00:00.000 | "},
};

TEST(LogTimeStamp, Format)
{
    for (const StampCase& c : kStampCases) {
        SCOPED_TRACE(c.what);
        // The prefix buffer of a line holds 28 characters.
        WCHAR buf[28];
        wmemset(buf, L'#', 28);
        FormatTimeStamp(c.st, buf, 28);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(buf));
    }
}

}  // namespace
