// The texts a user sees, read from tests/resources/texts.txt, the file
// the resource check reads too.
#include "tests/helpers/harness.h"

#include <map>

namespace qv {

namespace {

// Turns \r and \n into the control characters; any other escaped character stands for itself, so a
// doubled backslash gives one. A lone backslash at the very end is kept.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::map<std::string, std::string> ReadTexts()
{
    std::map<std::string, std::string> texts;
    std::string last;
    for (const std::string& line : SplitLines(ReadBytes(std::wstring(QV_SOURCE_DIR_W) +
                                                        L"\\tests\\resources\\texts.txt"))) {
        // Skipping leaves `last` as it is, so a text can go on after a blank line or a comment.
        if (line.empty() || line[0] == '#')
            continue;
        // The continuation is joined without a line break; a break has to be written as \n.
        if (line.compare(0, 2, "  ") == 0 && !last.empty()) {
            texts[last] += Unescape(line.substr(2));
            continue;
        }
        // Splits at the first ": " only, so the text itself may contain more of them.
        const size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        last = line.substr(0, colon);
        texts[last] = Unescape(line.substr(colon + 2));
    }
    return texts;
}

}  // namespace

std::wstring UserText(const std::string& name)
{
    // The file is read once, on the first call.
    static const std::map<std::string, std::string> texts = ReadTexts();
    const auto it = texts.find(name);
    if (it == texts.end()) {
        ADD_FAILURE() << "no text \"" << name << "\" in tests/resources/texts.txt";
        return std::wstring();
    }
    return Wide(it->second);
}

}  // namespace qv
