// Outside texts are logged with their control characters escaped.
#include "log/escape.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of wide texts through EscapeControls and compares each result with an exact
// expected text. Every row becomes a named test of its own, so a failing row doesn't hide the
// others. The rows fix that control characters, including U+007F and a NUL inside the text, turn
// into visible escapes, while printable and non-ASCII characters pass unchanged.
struct EscapeCase {
    // Becomes part of the gtest test name, so it must be unique in the table and made of letters
    // and digits.
    const char* name;
    std::wstring in;
    std::wstring out;
};

class EscapeControlsTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, WritesControlsAsEscapes)
{
    EXPECT_EQ(EscapeControls(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, EscapeControlsTest, ::testing::Values(
    EscapeCase{"Empty", L"", L""},
    EscapeCase{"PlainTextUntouched", L"Notepad - C:\\a b.txt", L"Notepad - C:\\a b.txt"},
    EscapeCase{"LineFeed", L"a\nb", L"a\\nb"},
    EscapeCase{"CarriageReturnLineFeed", L"a\r\nb", L"a\\r\\nb"},
    EscapeCase{"Tab", L"\t", L"\\t"},
    EscapeCase{"NulInside", std::wstring(L"a\0b", 3), L"a\\x00b"},
    EscapeCase{"OtherC0", L"\x01\x1B\x1F", L"\\x01\\x1B\\x1F"},
    EscapeCase{"Delete", L"\x7F", L"\\x7F"},
    EscapeCase{"SpaceAndTildeKept", L" ~", L" ~"},
    EscapeCase{"NonAsciiKept", L"\u00E9\u0080\u4E2D\uFFFF", L"\u00E9\u0080\u4E2D\uFFFF"},
    EscapeCase{"ForgedLine", L"v9\n2000-01-01 00:00:00.000 | [UPDT] Updater(1): An update is available!",
               L"v9\\n2000-01-01 00:00:00.000 | [UPDT] Updater(1): An update is available!"},
    // Line breaks and reordering beyond ASCII: four digits, never read as \xHH.
    EscapeCase{"NextLine", L"a\u0085b", L"a\\u0085b"},
    EscapeCase{"LineAndParagraphSeparators", L"\u2028\u2029", L"\\u2028\\u2029"},
    EscapeCase{"EmbeddingsAndOverrides", L"\u202A\u202B\u202C\u202D\u202E",
               L"\\u202A\\u202B\\u202C\\u202D\\u202E"},
    EscapeCase{"Isolates", L"\u2066\u2067\u2068\u2069", L"\\u2066\\u2067\\u2068\\u2069"},
    EscapeCase{"NeighboursKept", L"\u0084\u0086\u2027\u202F\u2065\u206A\u200E\u200F",
               L"\u0084\u0086\u2027\u202F\u2065\u206A\u200E\u200F"},
    EscapeCase{"SurrogatePairKept", L"\U0001F600", L"\U0001F600"},
    EscapeCase{"ShortAndLongFormsApart", L"\x1B" L"41\u2028" L"41", L"\\x1B41\\u202841"},
    EscapeCase{"ReversedTitle", L"invoice \u202Efdp.exe", L"invoice \\u202Efdp.exe"},
    EscapeCase{"ForgedLineBehindSeparator",
               L"x\u20282000-01-01 00:00:00.000 | KeyboardHookProc(1): Putting the hooks in again",
               L"x\\u20282000-01-01 00:00:00.000 | KeyboardHookProc(1): Putting the hooks in again"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
