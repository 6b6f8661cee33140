// Where the log and its backup live, from the executable's path.
#include "log/log_paths.h"

#include <gtest/gtest.h>

namespace {

// Checks how the log path is derived from the executable's path, and the backup path from that log
// path. The test feeds the result of LogPathFromExe into BackupPathFromLog, so a wrong log path
// can make the backup check fail too. The rows fix that only the last dot of the file name starts
// an extension; a dot in a folder name or at the start of the file name does not.
struct PathCase {
    const char* what;
    const wchar_t* exe;
    const wchar_t* log;
    const wchar_t* bak;
};

const PathCase kPathCases[] = {
    {"plain exe", L"Z:\\tools\\app.exe", L"Z:\\tools\\app.log", L"Z:\\tools\\app.bak"},
    {"no extension", L"Z:\\tools\\app", L"Z:\\tools\\app.log", L"Z:\\tools\\app.bak"},
    {"two dots", L"Z:\\tools\\app.beta.exe", L"Z:\\tools\\app.beta.log", L"Z:\\tools\\app.beta.bak"},
    {"leading dot only", L"Z:\\tools\\.hidden", L"Z:\\tools\\.hidden.log", L"Z:\\tools\\.hidden.bak"},
    {"leading dot and extension", L"Z:\\tools\\.hidden.exe", L"Z:\\tools\\.hidden.log", L"Z:\\tools\\.hidden.bak"},
    {"dot in the folder, none in the file", L"C:\\my.tools\\app", L"C:\\my.tools\\app.log", L"C:\\my.tools\\app.bak"},
    {"dot in the folder and the file", L"C:\\my.tools\\app.exe", L"C:\\my.tools\\app.log", L"C:\\my.tools\\app.bak"},
    {"non-ASCII folder", L"C:\\Program Files\\\u00DCber \u65E5\u672C\\Quorvane.exe",
     L"C:\\Program Files\\\u00DCber \u65E5\u672C\\Quorvane.log",
     L"C:\\Program Files\\\u00DCber \u65E5\u672C\\Quorvane.bak"},
    {"upper-case extension", L"C:\\x\\APP.EXE", L"C:\\x\\APP.log", L"C:\\x\\APP.bak"},
    {"forward slash", L"Z:/tools/app.exe", L"Z:/tools/app.log", L"Z:/tools/app.bak"},
};

TEST(LogPaths, FromExecutablePath)
{
    for (const PathCase& c : kPathCases) {
        // All rows share one test, so this trace is what names the failing row.
        SCOPED_TRACE(c.what);
        const std::wstring log = LogPathFromExe(c.exe);
        EXPECT_EQ(std::wstring(c.log), log);
        EXPECT_EQ(std::wstring(c.bak), BackupPathFromLog(log));
    }
}

}  // namespace
