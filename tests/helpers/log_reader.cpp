// Reading the program's log as a test sees it: lines parsed into stamp,
// routine, source line and message; the checks on them, which print the
// log's last lines when they fail; and waiting for a line.
#include "tests/helpers/harness.h"

#include <algorithm>
#include <regex>

namespace qv {

// It has no anchor and no group of its own, so PrefixPattern can wrap it and still find the stamp
// as group 1.
const char kStampPattern[] = R"(\d{1,5}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

namespace {

// Built on first use and then shared. The anchor lets regex_search match at the start only, so the
// length of the match is the number of characters to cut.
const std::regex& PrefixPattern()
{
    static const std::regex re(std::string("^(") + kStampPattern + R"() \| )");
    return re;
}

// "[UPDT] ": the tag the update worker puts before its lines.
const std::regex& TagPattern()
{
    // Capitals alone count as a tag: "[x1] text" stays part of the message.
    static const std::regex re(R"(^\[([A-Z]+)\] )");
    return re;
}

// "Routine(123): text": a C++ name, the source line, then the message.
const std::regex& RoutinePattern()
{
    // Colons are allowed in the name, so "Foo::Bar(12): text" gives the routine "Foo::Bar". The
    // "): " must follow the digits directly, so a message such as "size(3) ok" is left whole.
    static const std::regex re(R"(^([A-Za-z_][A-Za-z0-9_:]*)\((\d+)\): )");
    return re;
}

std::string Quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

LineMatch Match(LineMatch::How how, const std::string& routine, const std::string& text)
{
    LineMatch m;
    m.how = how;
    m.routine = routine;
    m.text = text;
    return m;
}

::testing::AssertionResult Fail(const Log& log, const std::string& what)
{
    return ::testing::AssertionFailure() << what << "\n" << LastLines(log);
}

}  // namespace

LogLine ParseLogLine(const std::string& raw)
{
    LogLine l;
    l.raw = raw;
    std::smatch m;
    if (std::regex_search(raw, m, PrefixPattern())) {
        l.stamp = m.str(1);
        l.body = raw.substr(static_cast<size_t>(m.length(0)));
    } else {
        l.body = raw;
    }
    l.message = l.body;
    if (std::regex_search(l.message, m, TagPattern())) {
        // The match points into l.message, so the tag must be copied out before the next line
        // replaces that string. The same holds for the routine and source line below.
        l.tag = m.str(1);
        l.message = l.message.substr(static_cast<size_t>(m.length(0)));
    }
    if (std::regex_search(l.message, m, RoutinePattern())) {
        l.routine = m.str(1);
        l.sourceLine = std::stoi(m.str(2));
        l.message = l.message.substr(static_cast<size_t>(m.length(0)));
    }
    return l;
}

bool ParseStamp(const std::string& stamp, SYSTEMTIME* out)
{
    // Unlike kStampPattern this one captures each part. It checks the shape, not the ranges: a
    // month of 13 passes here, and StampMs returns -1 because SystemTimeToFileTime refuses it.
    static const std::regex re(R"(^(\d{1,5})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3})$)");
    std::smatch m;
    if (!std::regex_match(stamp, m, re))
        return false;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(std::stoi(m[1]));
    st.wMonth = static_cast<WORD>(std::stoi(m[2]));
    st.wDay = static_cast<WORD>(std::stoi(m[3]));
    st.wHour = static_cast<WORD>(std::stoi(m[4]));
    st.wMinute = static_cast<WORD>(std::stoi(m[5]));
    st.wSecond = static_cast<WORD>(std::stoi(m[6]));
    st.wMilliseconds = static_cast<WORD>(std::stoi(m[7]));
    *out = st;
    return true;
}

long long StampMs(const LogLine& line)
{
    SYSTEMTIME st = {};
    FILETIME ft = {};
    if (!ParseStamp(line.stamp, &st) || !SystemTimeToFileTime(&st, &ft))
        return -1;
    // A FILETIME counts units of 100 ns in two 32-bit halves, so 10000 of them make a millisecond.
    // The local time is converted as it stands, with no time zone applied, so the result serves
    // for differences: 23:59:59.900 and 00:00:00.100 on the next day are 200 apart.
    return static_cast<long long>(((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000);
}

std::vector<std::string> Log::Bodies() const
{
    std::vector<std::string> out;
    for (const LogLine& l : lines)
        out.push_back(l.body);
    return out;
}

Log ReadLog(const std::wstring& path)
{
    Log log;
    log.path = path;
    // Blank lines stay as entries, so index i is line i + 1 of the file, the number that failure
    // messages print.
    for (const std::string& raw : LogLines(path))
        log.lines.push_back(ParseLogLine(raw));
    return log;
}

Log ReadLog(const Program& p)
{
    return ReadLog(p.log);
}

// An empty routine or tag lets every line through. Is and Matches then look at the message with
// its prefixes removed, while Holds searches the body, where tag and routine are still present.
bool LineMatch::operator()(const LogLine& line) const
{
    if (!routine.empty() && line.routine != routine)
        return false;
    if (!tag.empty() && line.tag != tag)
        return false;
    switch (how) {
    case Is:
        return line.message == text;
    case Holds:
        return line.body.find(text) != std::string::npos;
    case Matches:
        // The whole message must fit: "abc" does not match "abcd". The pattern is compiled anew
        // for each line tested, and a malformed one throws std::regex_error.
        return std::regex_match(line.message, std::regex(text));
    }
    return false;
}

std::string LineMatch::Describe() const
{
    // The "#" stands for the source line number, which no match compares, so a shift of lines in
    // the program's source does not break a check.
    const std::string from = (tag.empty() ? "" : "[" + tag + "] ") + (routine.empty() ? "" : routine + "(#): ");
    switch (how) {
    case Is:
        return Quoted(from + text);
    case Holds:
        return "a line holding " + Quoted(text);
    case Matches:
        return "a line matching " + Quoted(from + text);
    }
    return text;
}

LineMatch Line(const std::string& message)
{
    return Match(LineMatch::Is, "", message);
}

LineMatch Line(const std::string& routine, const std::string& message)
{
    return Match(LineMatch::Is, routine, message);
}

LineMatch Holding(const std::string& part)
{
    return Match(LineMatch::Holds, "", part);
}

LineMatch Matching(const std::string& regex)
{
    return Match(LineMatch::Matches, "", regex);
}

LineMatch Matching(const std::string& routine, const std::string& regex)
{
    return Match(LineMatch::Matches, routine, regex);
}

// Works on a copy, so the caller's match stays as it was. The flag counts only in exact runs;
// searches, counts and InOrder ignore it.
LineMatch Optional(LineMatch m)
{
    m.optional = true;
    return m;
}

LineMatch Tagged(const std::string& tag, LineMatch m)
{
    m.tag = tag;
    return m;
}

int FindLine(const Log& log, const LineMatch& m, int from)
{
    // A negative start is taken as 0, and one past the end finds nothing. InOrder relies on the
    // latter after a match on the last line.
    for (int i = std::max(from, 0); i < static_cast<int>(log.lines.size()); ++i)
        if (m(log.lines[static_cast<size_t>(i)]))
            return i;
    return -1;
}

int CountLines(const Log& log, const LineMatch& m)
{
    return static_cast<int>(std::count_if(log.lines.begin(), log.lines.end(), m));
}

int FindLastLine(const Log& log, const LineMatch& m)
{
    for (int i = static_cast<int>(log.lines.size()) - 1; i >= 0; --i)
        if (m(log.lines[static_cast<size_t>(i)]))
            return i;
    return -1;
}

Log Only(const Log& log, const std::function<bool(const LogLine&)>& keep)
{
    Log out;
    out.path = log.path;
    // Kept lines are numbered afresh: a line number in a later failure message counts within this
    // result, not within the file.
    for (const LogLine& l : log.lines)
        if (keep(l))
            out.lines.push_back(l);
    return out;
}

std::vector<Log> Split(const Log& log, const LineMatch& first)
{
    std::vector<Log> out;
    for (const LogLine& l : log.lines) {
        if (out.empty() || first(l)) {
            out.emplace_back();
            out.back().path = log.path;
        }
        out.back().lines.push_back(l);
    }
    return out;
}

::testing::AssertionResult HasLine(const Log& log, const LineMatch& m)
{
    if (FindLine(log, m) >= 0)
        return ::testing::AssertionSuccess();
    return Fail(log, "no line " + m.Describe());
}

::testing::AssertionResult LacksLine(const Log& log, const LineMatch& m)
{
    const int at = FindLine(log, m);
    if (at < 0)
        return ::testing::AssertionSuccess();
    return Fail(log, "unwanted line " + m.Describe() + " at line " + std::to_string(at + 1) + ": " +
                         log.lines[static_cast<size_t>(at)].body);
}

::testing::AssertionResult HasLines(const Log& log, const LineMatch& m, int count)
{
    std::string at;
    int found = 0;
    for (size_t i = 0; i < log.lines.size(); ++i) {
        if (m(log.lines[i])) {
            ++found;
            at += (at.empty() ? "" : ", ") + std::to_string(i + 1);
        }
    }
    if (found == count)
        return ::testing::AssertionSuccess();
    return Fail(log, std::to_string(count) + " lines " + m.Describe() + " wanted, " + std::to_string(found) +
                         " found" + (at.empty() ? "" : " (at lines " + at + ")"));
}

::testing::AssertionResult InOrder(const Log& log, const std::vector<LineMatch>& ms)
{
    // As an index this is the next line to search; read as a line number it is the last line
    // matched, which is how the failure message uses it. Taking the earliest match each time
    // leaves the most lines for the entries that follow.
    int from = 0;
    std::string found;
    for (const LineMatch& m : ms) {
        const int at = FindLine(log, m, from);
        if (at < 0) {
            // A second search over the whole log tells a line that came too early from one that is
            // missing.
            const bool anywhere = FindLine(log, m) >= 0;
            return Fail(log, found + "then no line " + m.Describe() +
                                 (anywhere ? " after line " + std::to_string(from) + " (it comes earlier)"
                                           : ""));
        }
        found += "line " + std::to_string(at + 1) + ": " + m.Describe() + "\n";
        // One past the match, so that a single line cannot serve two entries.
        from = at + 1;
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The lines from `start` on against the entries, with no other line
// between them; `toEnd`: the last entry must meet the log's last line.
// An optional entry may match or be skipped, so the entries are tried
// against the lines as a small search (states: line i, entry j) rather
// than greedily, and a failure is told at the furthest line any way of
// reading the entries reached.
::testing::AssertionResult MatchRun(const Log& log, const std::vector<LineMatch>& ms, size_t start, bool toEnd)
{
    const size_t lines = log.lines.size(), n = ms.size();
    // reach[i * (n + 1) + j]: line i can be the next to read while entry j is the next wanted.
    std::vector<char> reach((lines + 1) * (n + 1), 0);
    // Row i = lines means that all lines are read, and column j = n that all entries are used;
    // hence the extra row and column in the table.
    const auto at = [&](size_t i, size_t j) -> char& { return reach[i * (n + 1) + j]; };
    at(start, 0) = 1;
    bool done = false;
    // Marks are set only further right in the same row or in the next row, so a single pass meets
    // each state after those that lead to it. Entries A, optional B, C against lines A, C: A leads
    // from (0,0) to (1,1), skipping B marks (1,2), and C leads to (2,3), where the entries are
    // used up.
    for (size_t i = start; i <= lines && !done; ++i) {
        for (size_t j = 0; j <= n; ++j) {
            if (!at(i, j))
                continue;
            if (j == n) {
                // Without toEnd the run may end at any line; with it, lines left over mean that
                // this reading has failed.
                if (!toEnd || i == lines)
                    done = true;
                continue;
            }
            // Skipping uses up no line, and the next column is still to come in this pass, so
            // several optional entries in a row can be skipped one after another.
            if (ms[j].optional)
                at(i, j + 1) = 1;
            // In the last row there is no line to read, so only skips are possible there.
            if (i < lines && ms[j](log.lines[i]))
                at(i + 1, j + 1) = 1;
        }
    }
    if (done)
        return ::testing::AssertionSuccess();

    // The furthest line reached, and what was wanted there.
    size_t furthest = start;
    // Rows are visited in rising order, so the last one with a mark wins.
    for (size_t i = start; i <= lines; ++i)
        for (size_t j = 0; j <= n; ++j)
            if (at(i, j))
                furthest = i;
    std::string wanted;
    // Several entries can be wanted at one line: an optional B before C gives "B or C". Nothing is
    // wanted when all entries are used and lines remain, which is a failure only with toEnd.
    for (size_t j = 0; j < n; ++j)
        if (at(furthest, j))
            wanted += (wanted.empty() ? "" : " or ") + ms[j].Describe();
    std::string what;
    if (furthest == lines)
        what = "the log ends after line " + std::to_string(furthest) + " where " + wanted + " was wanted";
    else if (wanted.empty())
        what = "line " + std::to_string(furthest + 1) + " comes after the last entry: " + log.lines[furthest].body;
    else
        what = "line " + std::to_string(furthest + 1) + " is " + Quoted(log.lines[furthest].body) + " where " + wanted +
               " was wanted";
    std::string run = "the run from line " + std::to_string(start + 1) + " of " + Utf8(log.path) + ":\n";
    // Shows up to two lines beyond the furthest one, which carries the ">". If the log ended too
    // soon, no line is marked.
    for (size_t i = start; i < lines && i <= furthest + 2; ++i)
        run += (i == furthest ? "> | " : "  | ") + log.lines[i].body + "\n";
    return ::testing::AssertionFailure() << "not exactly these lines: " << what << "\n" << run;
}

}  // namespace

::testing::AssertionResult Exactly(const Log& log, const std::vector<LineMatch>& ms, int from)
{
    // The first entry fixes where the run starts, so it cannot be one that may be absent.
    if (ms.empty() || ms.front().optional)
        return ::testing::AssertionFailure() << "an exact run starts with a line it must have";
    const int start = FindLine(log, ms.front(), from);
    if (start < 0)
        return Fail(log, "no line " + ms.front().Describe() +
                             (from > 0 ? " from line " + std::to_string(from + 1) + " on" : "") +
                             " to start the exact run");
    // The start is not moved on failure: a later line that also matches the first entry is not
    // tried. Pass `from` to begin beyond an earlier one.
    return MatchRun(log, ms, static_cast<size_t>(start), false);
}

::testing::AssertionResult WholeLog(const Log& log, const std::vector<LineMatch>& ms)
{
    if (log.lines.empty())
        return Fail(log, "the log " + Utf8(log.path) + " is empty or missing");
    return MatchRun(log, ms, 0, true);
}

::testing::AssertionResult StartsAndStops(const Log& log)
{
    if (log.lines.empty())
        return Fail(log, "the log " + Utf8(log.path) + " is empty or missing");
    if (log.lines.front().message != kStartLine)
        return Fail(log, "the first line is not " + Quoted(kStartLine) + ": " + log.lines.front().body);
    if (log.lines.back().message != kStopLine)
        return Fail(log, "the last line is not " + Quoted(kStopLine) + ": " + log.lines.back().body);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult WaitForLine(const Program& p, const LineMatch& m, int count, DWORD timeoutMs)
{
    // Each poll reads and parses the file anew, as the program may still be writing to it.
    if (WaitUntil([&] { return CountLines(ReadLog(p), m) >= count; }, timeoutMs))
        return ::testing::AssertionSuccess();
    // One last snapshot, so that the count and the lines in the message agree with each other.
    const Log log = ReadLog(p);
    return ::testing::AssertionFailure() << (count == 1 ? std::string("no line ")
                                                        : std::to_string(count) + " lines ")
                                         << m.Describe() << " within " << timeoutMs << " ms ("
                                         << CountLines(log, m) << " found)\n"
                                         << LastLines(log) << DescribeBoxes(p.pid);
}

std::string LastLines(const Log& log, size_t count)
{
    const size_t n = log.lines.size();
    std::string s = "last " + std::to_string(std::min(n, count)) + " of " + std::to_string(n) + " lines of " +
                    Utf8(log.path) + ":\n";
    // The comparison comes before the subtraction because size_t would wrap below zero: 3 lines
    // with a count of 20 start at 0, and 50 lines start at 30.
    for (size_t i = n > count ? n - count : 0; i < n; ++i)
        s += "  | " + log.lines[i].body + "\n";
    return s;
}

// ---- Bare lines -------------------------------------------------------------

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        std::string::size_type end = text.find('\n', pos);
        // A last piece without a newline is kept as a line, together with a trailing CR if it has
        // one. "a\r\nb" gives "a" and "b"; "a\r\n" gives just "a", with no empty line after it.
        const bool finished = end != std::string::npos;
        if (!finished)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (finished && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

std::vector<std::string> LogLines(const std::wstring& logPath)
{
    std::string bytes = ReadBytes(logPath);
    // A BOM left in place would keep the first line's stamp from matching at the start of the
    // line. On fewer than three bytes the comparison simply fails.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return SplitLines(bytes);
}

std::vector<std::string> Messages(const Program& p)
{
    return ReadLog(p).Bodies();
}

}  // namespace qv
