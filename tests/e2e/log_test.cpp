// The log file as the real log code writes it: copies of logprobe.exe in
// fresh folders, real files, real boxes.
#include "tests/helpers/harness.h"
#include "tests/helpers/session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace qv;

namespace {

const wchar_t kProbe[] = L"logprobe.exe";
const char kBom[] = "\xEF\xBB\xBF";

// The message of a raw line, or false when the line has no prefix.
bool SplitPrefix(const std::string& line, std::string* message)
{
    const LogLine parsed = ParseLogLine(line);
    if (parsed.stamp.empty())
        return false;
    *message = parsed.body;
    return true;
}

// The local time now, in the units of the kit's StampMs.
long long NowMs()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    FILETIME ft = {};
    SystemTimeToFileTime(&st, &ft);
    return static_cast<long long>(((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000);
}

std::wstring Quote(const std::wstring& arg)
{
    return L"\"" + arg + L"\"";
}

std::string Letters(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

std::wstring Bak(const Program& p)
{
    return p.log.substr(0, p.log.size() - 4) + L".bak";
}

struct RunResult {
    DWORD exitCode = STILL_ACTIVE;
    std::vector<BoxInfo> boxes;  // every box seen while it ran
};

// Waits for the probe to end. Boxes are recorded and, when fAnswer, answered
// with OK; the probe is killed if it does not end in time.
RunResult RunToEnd(Program& p, bool fAnswer, DWORD timeoutMs = 30000)
{
    RunResult r;
    {
        BoxWatcher watcher(p.pid, fAnswer ? AnswerOk : LeaveOpen);
        r.exitCode = WaitExit(p, timeoutMs);
        r.boxes = watcher.Seen();
    }
    if (r.exitCode == STILL_ACTIVE) {
        CloseAllBoxes(p.pid);
        Kill(p);
    }
    return r;
}

// Starts the probe with args in dir (a fresh folder when empty) and waits for its end.
RunResult RunProbe(const std::wstring& args, std::unique_ptr<Program>* out,
                   const std::wstring& dir = L"", bool fAnswer = false)
{
    std::unique_ptr<Program> p = StartProgram(args, kProbe, dir);
    RunResult r;
    if (p)
        r = RunToEnd(*p, fAnswer);
    *out = std::move(p);
    return r;
}

// The two lines every opened log starts with, checked against the file.
void ExpectStartLines(const Program& p, const std::vector<std::string>& lines)
{
    ASSERT_GE(lines.size(), 2u);
    std::string msg;
    ASSERT_TRUE(SplitPrefix(lines[0], &msg)) << lines[0];
    EXPECT_EQ(kStartLine, msg);
    ASSERT_TRUE(SplitPrefix(lines[1], &msg)) << lines[1];
    EXPECT_EQ("Logfile: \"" + Utf8(p.log) + "\"", msg);
}

std::set<std::wstring> NamesIn(const std::wstring& dir)
{
    const std::vector<std::wstring> v = ListDir(dir);
    return std::set<std::wstring>(v.begin(), v.end());
}

// ---- Files and rotation ---------------------------------------------------------

TEST(LogFile, FirstStartInEmptyFolderWritesExactBytes)
{
    std::unique_ptr<Program> p;
    const long long before = NowMs();
    const RunResult r = RunProbe(L"write " + Quote(L"first line") + L" write second", &p);
    const long long after = NowMs();
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_TRUE(r.boxes.empty());

    const std::string bytes = ReadBytes(p->log);
    ASSERT_EQ(0u, bytes.compare(0, 3, kBom)) << "no byte-order mark";
    const std::vector<std::string> lines = LogLines(p->log);
    ASSERT_EQ(5u, lines.size());
    const std::string messages[] = {kStartLine, "Logfile: \"" + Utf8(p->log) + "\"", "first line",
                                    "second", kStopLine};
    std::string expected = kBom;
    long long last = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const LogLine line = ParseLogLine(lines[i]);
        ASSERT_FALSE(line.stamp.empty());
        const size_t prefix = lines[i].size() - line.body.size();
        EXPECT_EQ(26u, prefix);
        expected += lines[i].substr(0, prefix) + messages[i] + "\r\n";
        // Local time, in order, while the probe ran (stamps have milliseconds,
        // the clock may be coarser: allow a second either side).
        const long long t = StampMs(line);
        EXPECT_GE(t, last);
        EXPECT_GE(t + 1000, before);
        EXPECT_LE(t, after + 1000);
        last = t;
    }
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ((std::set<std::wstring>{L"logprobe.exe", L"logprobe.log"}), NamesIn(p->dir));
}

TEST(LogFile, LaterStartsMoveThePreviousLogToTheBackup)
{
    const std::wstring dir = FreshDir(L"log-rotate");
    const std::string oldLog = "an old log\r\nwith two lines\r\n";
    ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.log", oldLog));
    ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.bak", "an older backup"));

    std::unique_ptr<Program> p;
    RunResult r = RunProbe(L"write run-one", &p, dir);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(oldLog, ReadBytes(Bak(*p)));
    const std::string firstRun = ReadBytes(p->log);
    EXPECT_EQ(0u, firstRun.compare(0, 3, kBom));
    ExpectStartLines(*p, LogLines(p->log));
    EXPECT_EQ((std::vector<std::string>{kStartLine, "Logfile: \"" + Utf8(p->log) + "\"", "run-one",
                                        kStopLine}),
              Messages(*p));

    r = RunProbe(L"write run-two", &p, dir);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(firstRun, ReadBytes(Bak(*p)));
    EXPECT_EQ(0u, ReadBytes(p->log).compare(0, 3, kBom));
    ExpectStartLines(*p, LogLines(p->log));
    EXPECT_EQ((std::vector<std::string>{kStartLine, "Logfile: \"" + Utf8(p->log) + "\"", "run-two",
                                        kStopLine}),
              Messages(*p));
    EXPECT_EQ((std::set<std::wstring>{L"logprobe.exe", L"logprobe.log", L"logprobe.bak"}), NamesIn(dir));
}

TEST(LogFile, BackupWithoutLogStaysUntouched)
{
    const std::wstring dir = FreshDir(L"log-bak-only");
    const std::string backup = "a backup from an earlier run\r\n";
    ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.bak", backup));

    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(L"write alone", &p, dir);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(backup, ReadBytes(Bak(*p)));
    ExpectStartLines(*p, LogLines(p->log));
    EXPECT_EQ("alone", Messages(*p).at(2));
}

TEST(LogFile, NonAsciiFolderIsWrittenAsUtf8)
{
    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(L"write x", &p, FreshDir(L"log-\u00E9t\u00E9-\u65E5\u672C-\u0416"));
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    const std::vector<std::string> lines = LogLines(p->log);
    ExpectStartLines(*p, lines);
    // The UTF-8 of the folder name, spelled out.
    EXPECT_NE(std::string::npos, lines.at(1).find("log-\xC3\xA9t\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC-\xD0\x96-"));
}

// ---- Line contents ------------------------------------------------------------------

struct LineCase {
    const char* what;
    std::wstring args;                // probe commands that write the line(s)
    std::vector<std::string> lines;   // the raw lines they give; the first has a prefix
};

TEST(LogLine, MessagesReachTheFileAsWritten)
{
    const LineCase cases[] = {
        {"511 characters stay whole", L"long 511", {Letters(511)}},
        {"600 characters are cut to 511", L"long 600", {Letters(511)}},
        {"a cut surrogate pair becomes U+FFFD", L"surrogate-cut", {std::string(510, 'a') + "\xEF\xBF\xBD"}},
        {"a line feed starts a line without prefix", L"write " + Quote(L"one\\ntwo"), {"one", "two"}},
        {"two line feeds", L"write " + Quote(L"a\\n\\nb"), {"a", "", "b"}},
        {"an empty message leaves the prefix", L"format \"\" \"\"", {""}},
        {"%s with non-ASCII text", L"format " + Quote(L"name=%s!") + L" " + Quote(L"Gr\\u00FC\\u00DFe \\u65E5\\u672C \\uD83D\\uDE00"),
         {"name=Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80!"}},
        {"%p gives 16 upper-case digits", L"pointer 1234abcd5678ef90", {"1234ABCD5678EF90"}},
        {"%p pads with zeros", L"pointer ab", {"00000000000000AB"}},
        {"%d", L"number -42", {"-42"}},
    };
    std::wstring args;
    for (const LineCase& c : cases)
        args += L" " + c.args;

    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(args, &p);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    const std::vector<std::string> lines = LogLines(p->log);
    ExpectStartLines(*p, lines);

    size_t at = 2;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(at + c.lines.size(), lines.size());
        std::string msg;
        ASSERT_TRUE(SplitPrefix(lines[at], &msg)) << lines[at];
        EXPECT_EQ(c.lines[0], msg);
        for (size_t k = 1; k < c.lines.size(); ++k)
            EXPECT_EQ(c.lines[k], lines[at + k]);  // no prefix of its own
        at += c.lines.size();
    }
    ASSERT_EQ(at + 1, lines.size());
    std::string msg;
    ASSERT_TRUE(SplitPrefix(lines[at], &msg));
    EXPECT_EQ(kStopLine, msg);

    // Every line feed in the file belongs to a CR LF.
    const std::string bytes = ReadBytes(p->log);
    size_t lf = 0, crlf = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++lf;
            if (i > 0 && bytes[i - 1] == '\r')
                ++crlf;
        }
    }
    EXPECT_EQ(lf, crlf);
    // The empty message's line is the bare 26-character prefix, blank included.
    for (const std::string& line : lines) {
        if (line.size() == 26) {
            EXPECT_EQ(' ', line.back());
        }
    }
}

TEST(LogLine, TwoThreadsWritingAtOnceKeepEveryLineWhole)
{
    const int kLines = 5000;
    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(L"threads 2 " + std::to_wstring(kLines), &p);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    const std::vector<std::string> lines = LogLines(p->log);
    ExpectStartLines(*p, lines);
    ASSERT_EQ(static_cast<size_t>(2 * kLines + 3), lines.size());

    const std::regex body("thread ([01]) line ([0-9]+) " + Letters(120) + " end");
    int next[2] = {0, 0};
    int switches = 0, lastThread = -1;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        std::string msg;
        ASSERT_TRUE(SplitPrefix(lines[i], &msg)) << "line " << i << ": " << lines[i];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(msg, m, body)) << "line " << i << ": " << lines[i];
        const int t = std::stoi(m[1]);
        // Each thread's lines arrive whole and in its own order, none lost.
        ASSERT_EQ(next[t], std::stoi(m[2])) << "thread " << t << " at line " << i;
        ++next[t];
        if (lastThread >= 0 && t != lastThread)
            ++switches;
        lastThread = t;
    }
    EXPECT_EQ(kLines, next[0]);
    EXPECT_EQ(kLines, next[1]);
    std::string msg;
    ASSERT_TRUE(SplitPrefix(lines.back(), &msg));
    EXPECT_EQ(kStopLine, msg);
    // The threads really ran at the same time (otherwise the test proves nothing).
    EXPECT_GT(switches, 0);
}

// ---- When the log cannot be set up ----------------------------------------------------

TEST(LogFile, LogHeldByAnotherProcessIsLeftAsItIs)
{
    const std::wstring dir = FreshDir(L"log-held");
    const std::wstring log = dir + L"\\logprobe.log";
    const std::string heldLog = std::string(kBom) + "the running instance's log\r\n";
    const std::string backup = "the backup\r\n";
    ASSERT_TRUE(WriteBytes(log, heldLog));
    ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.bak", backup));
    // As a running instance holds its log: shared for reading and writing, not deletion.
    HANDLE hHeld = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, hHeld);

    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(L"write " + Quote(L"must not appear"), &p, dir);
    CloseHandle(hHeld);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_TRUE(r.boxes.empty()) << "a box appeared: " << Utf8(r.boxes.empty() ? L"" : r.boxes[0].text);
    EXPECT_EQ(heldLog, ReadBytes(log));
    EXPECT_EQ(backup, ReadBytes(dir + L"\\logprobe.bak"));
    EXPECT_EQ((std::set<std::wstring>{L"logprobe.exe", L"logprobe.log", L"logprobe.bak"}), NamesIn(dir));
}

// A regular expression that matches text exactly.
std::string Literal(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The line that opens a run added to the old log, with the backup's path
// and the error of the move.
std::string BackupFailedLine(const std::wstring& bak)
{
    return Literal("Can't move the log to the backup \"" + Utf8(bak) + "\"") + ", error [1-9][0-9]*\\. This run goes on in the same log\\.";
}

bool MatchesWhole(const std::string& text, const std::string& pattern)
{
    return std::regex_match(text, std::regex(pattern));
}

struct BackupBlockedCase {
    const char* what;
    std::string oldLog;
    // Makes the backup impossible in dir; returns what undoes it (a handle to close, or null).
    std::function<HANDLE(const std::wstring& bak)> block;
    std::function<void(const std::wstring& bak)> expectUntouched;
};

const std::string kEarlierRun = std::string(kBom) +
                                "2027-01-02 10:00:00.000 | an earlier run\r\n"
                                "2027-01-02 10:00:01.000 | Stop log.\r\n";

HANDLE BakFolder(const std::wstring& bak)
{
    if (!CreateDirectoryW(bak.c_str(), nullptr) || !WriteBytes(bak + L"\\inside.txt", "kept"))
        ADD_FAILURE() << "the folder " << Utf8(bak) << " could not be made";
    return nullptr;
}

void BakFolderKept(const std::wstring& bak)
{
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(bak.c_str()));
    EXPECT_TRUE(GetFileAttributesW(bak.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ("kept", ReadBytes(bak + L"\\inside.txt"));
}

const BackupBlockedCase kBackupBlocked[] = {
    {"the backup's name is a folder", kEarlierRun, BakFolder, BakFolderKept},
    {"the old log is empty and the backup's name is a folder", "", BakFolder, BakFolderKept},
    {"the backup is held open by another program", kEarlierRun,
     [](const std::wstring& bak) {
         if (!WriteBytes(bak, "the held backup\r\n"))
             ADD_FAILURE() << "no backup file";
         // A viewer that shares the file for reading and writing only:
         // the old log cannot replace it.
         return CreateFileW(bak.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
     },
     [](const std::wstring& bak) { EXPECT_EQ("the held backup\r\n", ReadBytes(bak)); }},
};

TEST(LogFile, BackupThatCannotBeMadeKeepsTheOldLogAndTheRunIsAddedToIt)
{
    for (const BackupBlockedCase& c : kBackupBlocked) {
        SCOPED_TRACE(c.what);
        const std::wstring dir = FreshDir(L"log-bak-blocked");
        const std::wstring log = dir + L"\\logprobe.log", bak = dir + L"\\logprobe.bak";
        ASSERT_TRUE(WriteBytes(log, c.oldLog));
        const HANDLE hBlock = c.block(bak);
        ASSERT_NE(INVALID_HANDLE_VALUE, hBlock) << GetLastError();

        std::unique_ptr<Program> p;
        const RunResult r = RunProbe(L"write " + Quote(L"this run"), &p, dir);
        if (hBlock)
            CloseHandle(hBlock);
        ASSERT_TRUE(p);
        EXPECT_EQ(0u, r.exitCode);
        EXPECT_TRUE(r.boxes.empty()) << "a box appeared: " << Utf8(r.boxes.empty() ? L"" : r.boxes[0].text);
        c.expectUntouched(bak);

        // The old log byte for byte, then this run, the byte-order mark
        // only at the very start of the file.
        const std::string bytes = ReadBytes(log);
        ASSERT_EQ(0u, bytes.compare(0, c.oldLog.size(), c.oldLog)) << bytes;
        const std::string added = bytes.substr(c.oldLog.size());
        if (c.oldLog.empty()) {
            ASSERT_EQ(0u, added.compare(0, 3, kBom)) << "no byte-order mark";
        }
        EXPECT_EQ(bytes.find(kBom, 1), std::string::npos) << "a second byte-order mark";

        const std::vector<std::string> lines = LogLines(log);
        const size_t earlier = c.oldLog.empty() ? 0 : 2;
        ASSERT_EQ(earlier + 5, lines.size()) << bytes;
        const std::string expected[] = {BackupFailedLine(bak), Literal(kStartLine),
                                        Literal("Logfile: \"" + Utf8(log) + "\""), "this run", Literal(kStopLine)};
        for (size_t i = 0; i < 5; ++i) {
            std::string msg;
            ASSERT_TRUE(SplitPrefix(lines[earlier + i], &msg)) << lines[earlier + i];
            EXPECT_TRUE(MatchesWhole(msg, expected[i])) << msg;
        }
        EXPECT_EQ((std::set<std::wstring>{L"logprobe.exe", L"logprobe.log", L"logprobe.bak"}), NamesIn(dir));
    }
}

// The program itself, with its backup's name taken by a folder: it logs
// on in the old log and its chords work.
TEST(LogFile, ProgramWhoseBackupIsAFolderLogsOnInTheOldLog)
{
    const std::wstring dir = FreshDir(L"log-bak-folder-app");
    const std::wstring log = dir + L"\\Quorvane.log", bak = dir + L"\\Quorvane.bak";
    ASSERT_TRUE(WriteBytes(log, kEarlierRun));
    BakFolder(bak);

    SessionOptions options;
    options.dir = dir;
    Session session(options);
    EXPECT_TRUE(session.SeenBoxes().empty());
    {
        TargetWindow target(TargetShape{});
        target.Activate();
        WithChord('C');
        EXPECT_TRUE(WaitMovedTo(target, CentreIn(PrimaryMonitor().rcWork, 800, 600), session.program()));
    }
    // A second start finds the log held by the running copy: it leaves the
    // log to it, writes nothing, and is refused.
    {
        std::unique_ptr<Program> second = StartProgram(L"/noupdate", L"Quorvane.exe", dir);
        ASSERT_TRUE(second);
        const RunResult r = RunToEnd(*second, true);
        EXPECT_EQ(static_cast<DWORD>(-10), r.exitCode);
        ASSERT_EQ(1u, r.boxes.size());
        EXPECT_EQ(UserText("err_running"), r.boxes[0].text);
    }
    session.End();
    BakFolderKept(bak);

    const std::string bytes = ReadBytes(log);
    ASSERT_EQ(0u, bytes.compare(0, kEarlierRun.size(), kEarlierRun)) << bytes;
    const std::vector<std::string> messages = Messages(session.program());
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ("an earlier run", messages[0]);
    EXPECT_EQ(kStopLine, messages[1]);
    EXPECT_TRUE(MatchesWhole(messages[2], BackupFailedLine(bak))) << messages[2];
    EXPECT_EQ(kStartLine, messages[3]);
    EXPECT_EQ("Logfile: \"" + Utf8(log) + "\"", messages[4]);
    // This run's lines follow: the chord's among them, the closing line last.
    EXPECT_TRUE(InOrder(session.ReadLog(), {Line(kStartLine), Line("KeyboardHookProc", "Pressed LCTRL + LWIN + C"),
                                            Line("Exit from the MoveWindowToMonitorCenter() function")}));
    EXPECT_EQ(kStopLine, messages.back());
    EXPECT_TRUE(HasLines(session.ReadLog(), Line(kStartLine), 1));
    EXPECT_TRUE(HasLines(session.ReadLog(), Matching(BackupFailedLine(bak)), 1));
}

TEST(LogFile, OpenLogCanBeReadAndWrittenButNotMovedOrDeleted)
{
    std::unique_ptr<Program> p = StartProgram(L"write opened wait-for go write closing", kProbe);
    ASSERT_TRUE(p);
    ASSERT_TRUE(WaitForLine(*p, Line("opened"), 1, 10000));

    HANDLE hRead = CreateFileW(p->log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, hRead) << GetLastError();
    if (hRead != INVALID_HANDLE_VALUE)
        CloseHandle(hRead);
    HANDLE hWrite = CreateFileW(p->log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, hWrite) << GetLastError();
    if (hWrite != INVALID_HANDLE_VALUE)
        CloseHandle(hWrite);
    // Nobody may take the file away while the program writes it.
    EXPECT_FALSE(DeleteFileW(p->log.c_str()));
    EXPECT_FALSE(MoveFileExW(p->log.c_str(), (p->dir + L"\\moved.log").c_str(), MOVEFILE_REPLACE_EXISTING));
    HANDLE hDelete = CreateFileW(p->log.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(INVALID_HANDLE_VALUE, hDelete);
    if (hDelete != INVALID_HANDLE_VALUE)
        CloseHandle(hDelete);

    ASSERT_TRUE(WriteBytes(p->dir + L"\\go", ""));
    const RunResult r = RunToEnd(*p, false);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ((std::vector<std::string>{kStartLine, "Logfile: \"" + Utf8(p->log) + "\"", "opened", "closing",
                                        kStopLine}),
              Messages(*p));
    EXPECT_EQ((std::set<std::wstring>{L"go", L"logprobe.exe", L"logprobe.log"}), NamesIn(p->dir));
}

// A folder under a fresh one whose exe copy "\logprobe.exe" has exeLength characters.
std::wstring DeepDir(size_t exeLength)
{
    std::wstring dir = FreshDir(L"log-deep");
    const size_t tail = wcslen(L"\\logprobe.exe");
    // The last folder gets at least one character, whatever the length
    // of the build folder's path: an empty one would be a doubled "\\".
    while (dir.size() + tail + 42 < exeLength)
        dir += L"\\" + std::wstring(40, L'd');
    const size_t rest = exeLength - tail - dir.size() - 1;
    dir += L"\\" + std::wstring(rest, L'e');
    return dir;
}

TEST(LogFile, ExePathOfMaxPathCharactersWarnsAndTouchesNothing)
{
    struct Case {
        size_t exeLength;
        bool fWarns;
    };
    // 259 characters still fit beside the terminating zero; 260 do not.
    const Case cases[] = {{259, false}, {260, true}, {300, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("exe path of " + std::to_string(c.exeLength) + " characters");
        const std::wstring dir = DeepDir(c.exeLength);
        ASSERT_TRUE(MakeDirs(dir));
        ASSERT_EQ(c.exeLength, (dir + L"\\logprobe.exe").size());
        const std::string oldLog = "the old log\r\n", oldBak = "the old backup\r\n";
        ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.log", oldLog));
        ASSERT_TRUE(WriteBytes(dir + L"\\logprobe.bak", oldBak));

        std::unique_ptr<Program> p;
        const RunResult r = RunProbe(L"write " + Quote(L"after the box"), &p, dir, true);
        ASSERT_TRUE(p);
        EXPECT_EQ(0u, r.exitCode) << "the program did not run on after the box";
        if (c.fWarns) {
            ASSERT_EQ(1u, r.boxes.size());
            const BoxInfo& b = r.boxes[0];
            EXPECT_EQ(kAppTitleW, b.caption);
            EXPECT_EQ(UserText("log_path_too_long"), b.text);
            EXPECT_TRUE(b.isMessageBox);
            EXPECT_EQ(std::vector<std::wstring>{L"OK"}, b.buttons);
            EXPECT_EQ(nullptr, b.owner);
            EXPECT_EQ(oldLog, ReadBytes(dir + L"\\logprobe.log"));
            EXPECT_EQ(oldBak, ReadBytes(dir + L"\\logprobe.bak"));
        } else {
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_EQ(oldLog, ReadBytes(dir + L"\\logprobe.bak"));
            EXPECT_EQ((std::vector<std::string>{kStartLine, "Logfile: \"" + Utf8(p->log) + "\"",
                                                "after the box", kStopLine}),
                      Messages(*p));
        }
        EXPECT_EQ((std::set<std::wstring>{L"logprobe.exe", L"logprobe.log", L"logprobe.bak"}), NamesIn(dir));
    }
}

TEST(LogFile, LogThatCannotBeCreatedWarns)
{
    // The exe has no extension and a name of 84 three-byte characters: its
    // own name fits the Unix limit of 255 bytes, the log's name ("... .log",
    // 256 bytes) cannot be created.
    const std::wstring dir = FreshDir(L"log-nocreate");
    const std::wstring name(84, L'\u4E2D');
    ASSERT_TRUE(CopyFileW(ProgramPath(kProbe).c_str(), (dir + L"\\" + name).c_str(), FALSE));

    std::wstring cmd = Quote(dir + L"\\" + name) + L" write " + Quote(L"nowhere");
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW((dir + L"\\" + name).c_str(), buf.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, dir.c_str(), &si, &pi));
    CloseHandle(pi.hThread);
    Program p;
    p.hProcess = pi.hProcess;
    p.pid = pi.dwProcessId;
    p.dir = dir;
    const RunResult r = RunToEnd(p, true);
    EXPECT_EQ(0u, r.exitCode);
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_EQ(kAppTitleW, r.boxes[0].caption);
    EXPECT_EQ(UserText("log_cannot_create"), r.boxes[0].text);
    EXPECT_EQ(std::vector<std::wstring>{L"OK"}, r.boxes[0].buttons);
    EXPECT_EQ(std::set<std::wstring>{name}, NamesIn(dir));
}

// ---- A failed write --------------------------------------------------------------------

// A small file system prepared by the test run (see tests/logprobe), given
// by QV_SMALLFS as a Windows path.
std::wstring SmallFileSystem()
{
    const wchar_t* env = _wgetenv(L"QV_SMALLFS");
    return env ? env : L"";
}

TEST(LogFile, FailedWriteEndsTheLogQuietly)
{
    const std::wstring fs = SmallFileSystem();
    if (fs.empty())
        GTEST_SKIP() << "QV_SMALLFS is not set: run through ctest, whose fixture mounts a small file system";
    ULARGE_INTEGER freeBytes = {}, total = {};
    ASSERT_TRUE(GetDiskFreeSpaceExW((fs + L"\\").c_str(), &freeBytes, &total, nullptr)) << Utf8(fs);
    ASSERT_LT(total.QuadPart, 64ull << 20) << "QV_SMALLFS is not a small file system";

    const std::wstring dir = fs + L"\\failed-write-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    DeleteFileW((dir + L"\\logprobe.log").c_str());
    DeleteFileW((dir + L"\\logprobe.bak").c_str());

    std::unique_ptr<Program> p;
    const RunResult r = RunProbe(L"fill-disk", &p, dir);
    ASSERT_TRUE(p);
    EXPECT_EQ(0u, r.exitCode) << "the probe crashed or hung";
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(FileExists(dir + L"\\filler.bin"));

    const std::vector<std::string> lines = LogLines(p->log);
    ExpectStartLines(*p, lines);
    std::string msg;
    ASSERT_GE(lines.size(), 3u);
    ASSERT_TRUE(SplitPrefix(lines[2], &msg));
    EXPECT_EQ("before fill", msg);
    const std::string bytes = ReadBytes(p->log);
    // Some of the lines written on the full disk were lost: the write failed.
    EXPECT_EQ(std::string::npos, bytes.find("after fill 39 ")) << "the disk never filled up";
    // Once failed, nothing more reaches the file, even with space again.
    EXPECT_EQ(std::string::npos, bytes.find("after free"));
    EXPECT_EQ(std::string::npos, bytes.find(kStopLine));

    DeleteFileW(p->log.c_str());
    DeleteFileW(p->exe.c_str());
    RemoveDirectoryW(dir.c_str());
}

}  // namespace
