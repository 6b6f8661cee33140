// Reading the program's log as a test sees it: lines, messages without
// their time stamps, searches, and waiting for a line.
#include "tests/helpers/harness.h"

#include <algorithm>
#include <regex>

namespace qv {

namespace {

const std::regex& PrefixPattern()
{
    static const std::regex re(R"(^\d{4,5}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \| )");
    return re;
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string::size_type pos = 0;
    while (pos < text.size()) {
        std::string::size_type end = text.find('\n', pos);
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
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    return SplitLines(bytes);
}

std::vector<std::string> LogMessages(const std::wstring& logPath)
{
    std::vector<std::string> out;
    for (const std::string& line : LogLines(logPath)) {
        std::smatch m;
        if (std::regex_search(line, m, PrefixPattern()))
            out.push_back(line.substr(static_cast<size_t>(m.length(0))));
        else
            out.push_back(line);
    }
    return out;
}

std::vector<std::string> Messages(const Program& p)
{
    return LogMessages(p.log);
}

::testing::AssertionResult WaitForLog(const Program& p, const std::string& needle, DWORD timeoutMs)
{
    if (WaitUntil([&] { return ReadBytes(p.log).find(needle) != std::string::npos; }, timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no log line holding \"" << needle << "\" within " << timeoutMs
                                         << " ms\n" << ProgramState(p);
}

int FindLine(const std::vector<std::string>& lines, const std::string& pattern, int from)
{
    const std::regex re(pattern);
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (std::regex_search(lines[i], re))
            return i;
    return -1;
}

int FindLineWith(const std::vector<std::string>& lines, const std::string& text, int from)
{
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (lines[i].find(text) != std::string::npos)
            return i;
    return -1;
}

int CountLinesWith(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

}  // namespace qv
