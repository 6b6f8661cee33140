#include "log/escape.h"

namespace {

const wchar_t kHex[] = L"0123456789ABCDEF";

// Characters beyond U+007F that a viewer shows as a line break (NEL and
// the line and paragraph separators) or that reorder the text around them
// (the bidirectional embeddings, overrides and isolates): either way a
// title holding one would make a line read other than it was written.
bool BreaksOrReorders(wchar_t ch)
{
    return ch == 0x0085 || ch == 0x2028 || ch == 0x2029 || (ch >= 0x202A && ch <= 0x202E) ||
           (ch >= 0x2066 && ch <= 0x2069);
}

}  // namespace

std::wstring EscapeControls(const std::wstring& ws)
{
    std::wstring out;
    out.reserve(ws.size());
    for (const wchar_t ch : ws) {
        if (BreaksOrReorders(ch)) {
            // Four digits under their own letter: "\x" followed by two
            // digits is already taken, and "\x1B41" would read both ways.
            out += L"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHex[(ch >> shift) & 0xF];
            continue;
        }
        if (ch >= 0x20 && ch != 0x7F) {
            out += ch;
            continue;
        }
        out += L'\\';
        switch (ch) {
        case L'\n': out += L'n'; break;
        case L'\r': out += L'r'; break;
        case L'\t': out += L't'; break;
        default:
            out += L'x';
            out += kHex[(ch >> 4) & 0xF];
            out += kHex[ch & 0xF];
            break;
        }
    }
    return out;
}
