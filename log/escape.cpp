/*
 * Copies text one character at a time, spelling out control characters as backslash forms.
 */
#include "log/escape.h"

std::wstring EscapeControls(const std::wstring& ws)
{
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(ws.size());
    for (const wchar_t ch : ws) {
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
            // Two digits are enough: what gets here is below 0x20 or is 0x7F, so 0x1B becomes
            // \x1B.
            out += kHex[(ch >> 4) & 0xF];
            out += kHex[ch & 0xF];
            break;
        }
    }
    return out;
}
