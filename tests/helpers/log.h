// The program's log as a test reads it: each line parsed into its time
// stamp, the routine and source line that wrote it, and its message; and
// the checks on it (HasLine, LacksLine, HasLines, InOrder, Exactly), which
// on failure say what was wanted and print the log's last lines, so that a
// failing check shows what the program did instead.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct Program;

// The time stamp that starts every line the log writes: local time with
// milliseconds, the year as wide as it is ("2024-03-07 09:05:02.045"),
// then " | " before the message. The one pattern of it in the tests.
extern const char kStampPattern[];

// One line of the log file.
struct LogLine {
    std::string raw;      // the line as in the file, without its CR LF
    std::string stamp;    // "2024-03-07 09:05:02.045"; "" on a line without one
    std::string body;     // everything after the stamp's " | " (the whole line when it has none)
    std::string tag;      // "UPDT" of "[UPDT] Updater(123): text", the update worker's lines; "" when none
    std::string routine;  // "WndProc" of "WndProc(123): text"; "" when the line names none
    int sourceLine = -1;  // 123 there; -1 when no routine
    std::string message;  // "text" there; the body after the tag when no routine
};
LogLine ParseLogLine(const std::string& raw);
// The local time of a stamp; false when the text is not one.
bool ParseStamp(const std::string& stamp, SYSTEMTIME* out);
// A line's time stamp in milliseconds (since 1601, so differences hold
// across midnight); -1 on a line without one.
long long StampMs(const LogLine& line);

// A snapshot of a log file, read once.
struct Log {
    std::wstring path;
    std::vector<LogLine> lines;
    std::vector<std::string> Bodies() const;  // each line's body, in order
};
Log ReadLog(const std::wstring& path);  // BOM dropped; no file: no lines
Log ReadLog(const Program& p);

// Which line a check looks for.
struct LineMatch {
    enum How { Is, Holds, Matches };
    How how = Is;
    std::string routine;  // "" : any routine, or none
    std::string text;
    bool optional = false;  // in an exact run: may be missing (see Optional)
    std::string tag;        // "" : any tag, or none; else the line's tag must be this one
    bool operator()(const LogLine& line) const;
    std::string Describe() const;  // e.g. "WndProc(#): Recived WM_CREATE message"
};
// The message is exactly this, whatever routine wrote it (or none).
LineMatch Line(const std::string& message);
// Written by that routine ("routine(<n>): message"), the message exactly this.
LineMatch Line(const std::string& routine, const std::string& message);
// The body holds this text anywhere (the routine's name included).
LineMatch Holding(const std::string& part);
// The message matches this regular expression as a whole (ECMAScript);
// for the parts a test cannot know, such as a window handle.
LineMatch Matching(const std::string& regex);
LineMatch Matching(const std::string& routine, const std::string& regex);
// The same line, which an exact run may also lack: a line the platform
// gives on some systems and not on others.
LineMatch Optional(LineMatch m);
// The same line, carrying that tag ("UPDT": "[UPDT] routine(<n>): message").
LineMatch Tagged(const std::string& tag, LineMatch m);

// Index of the first line from `from` on that matches; -1 when none.
int FindLine(const Log& log, const LineMatch& m, int from = 0);
int CountLines(const Log& log, const LineMatch& m);
int FindLastLine(const Log& log, const LineMatch& m);  // -1 when none

// The lines that match, as a log of their own: one thread's lines, say,
// out of a log that several threads write at once.
Log Only(const Log& log, const std::function<bool(const LogLine&)>& keep);
// The log cut before every line that matches `first`, each piece a log
// starting with such a line; lines before the first one form a piece of
// their own, so that they show.
std::vector<Log> Split(const Log& log, const LineMatch& first);

// The checks. Each passes or says what it wanted and what the log held.
::testing::AssertionResult HasLine(const Log& log, const LineMatch& m);
::testing::AssertionResult LacksLine(const Log& log, const LineMatch& m);
::testing::AssertionResult HasLines(const Log& log, const LineMatch& m, int count);  // exactly count
// Each match found after the one before it (other lines may come between).
::testing::AssertionResult InOrder(const Log& log, const std::vector<LineMatch>& ms);
// The lines one after the other with no other line between them, where
// the log is fully determined: the run starts at the first line from
// `from` on that matches the first entry, and from there every line
// matches the next entry (one marked Optional may be skipped) until the
// entries end; what follows the run is not looked at. A line that belongs
// to none of them (an error, a second move) fails the check, named.
::testing::AssertionResult Exactly(const Log& log, const std::vector<LineMatch>& ms, int from = 0);
// The same over the whole log: its first line starts the run and its last ends it.
::testing::AssertionResult WholeLog(const Log& log, const std::vector<LineMatch>& ms);
// The first line is the program's start line and the last "Stop log.".
::testing::AssertionResult StartsAndStops(const Log& log);

// Waits until the program's log holds at least count lines that match.
::testing::AssertionResult WaitForLine(const Program& p, const LineMatch& m, int count = 1,
                                       DWORD timeoutMs = 5000);

// The last lines of a log, one "  | body" a line, for failure messages.
std::string LastLines(const Log& log, size_t count = 20);

}  // namespace qv
