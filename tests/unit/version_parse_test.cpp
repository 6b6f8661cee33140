// Version texts of the update check: splitting, reading, comparing, and
// the release version taken from a tag.
#include "update/version_parse.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateSplitVersion, PiecesBetweenDots)
{
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L"1.3.10.179", {L"1", L"3", L"10", L"179"}},
        {L"1..3", {L"1", L"", L"3"}},         // two dots: an empty piece
        {L"1.3.", {L"1", L"3"}},              // final dot: no extra piece
        {L"", {}},                            // empty text: no piece
        {L".", {L""}},
        {L"1.4.0-beta", {L"1", L"4", L"0-beta"}},
        {L"7", {L"7"}},
        {L"1.\uFFFF5.6.7", {L"1", L"\uFFFF5", L"6", L"7"}},  // U+FFFF is a character, not the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitVersion(c.text), c.pieces) << "text: \"" << c.text << "\"";
}

TEST(UpdateParseVersion, TagTableAgainstRunningVersion)
{
    VersionFault faultApp = VERSION_NO_DIGITS;
    const Version app = ParseVersion(L"1.3.10.179", &faultApp);
    ASSERT_EQ(faultApp, VERSION_OK);
    ASSERT_EQ(app.Major, 1u);
    ASSERT_EQ(app.Minor, 3u);
    ASSERT_EQ(app.Build, 10u);
    ASSERT_EQ(app.Revision, 179u);

    const struct {
        const wchar_t* tag;
        const wchar_t* text;  // release version text
        Version ver;
        int cmp;              // sign of CompareVersion(release, app)
    } cases[] = {
        {L"1.3.10.179", L"1.3.10.179", {1, 3, 10, 179}, 0},
        {L"1.3.11", L"1.3.11", {1, 3, 11, 0}, 1},
        {L"1.3.9.200", L"1.3.9.200", {1, 3, 9, 200}, -1},   // the third number decides
        {L"V2", L"2", {2, 0, 0, 0}, 1},
        {L"V1.4.0-beta", L"1.4.0-beta", {1, 4, 0, 0}, 1},
        {L"1.3.10.179.5", L"1.3.10.179.5", {1, 3, 10, 179}, 0},  // fifth piece ignored
        {L"1.3.10.179.", L"1.3.10.179.", {1, 3, 10, 179}, 0},
        {L"release-1.3.11.0", L"1.3.11.0", {1, 3, 11, 0}, 1},
        {L"v1.3.10.180", L"1.3.10.180", {1, 3, 10, 180}, 1},
        {L"0.9", L"0.9", {0, 9, 0, 0}, -1},
        {L"1.3.10.4294967295", L"1.3.10.4294967295", {1, 3, 10, 4294967295u}, 1},
    };
    for (const auto& c : cases) {
        const std::wstring text = ReleaseVersionText(c.tag);
        EXPECT_EQ(text, c.text) << "tag: " << c.tag;
        VersionFault fault = VERSION_NO_DIGITS;
        const Version v = ParseVersion(text, &fault);
        EXPECT_EQ(fault, VERSION_OK) << "tag: " << c.tag;
        EXPECT_EQ(v.Major, c.ver.Major) << "tag: " << c.tag;
        EXPECT_EQ(v.Minor, c.ver.Minor) << "tag: " << c.tag;
        EXPECT_EQ(v.Build, c.ver.Build) << "tag: " << c.tag;
        EXPECT_EQ(v.Revision, c.ver.Revision) << "tag: " << c.tag;
        const int cmp = CompareVersion(v, app);
        EXPECT_EQ((cmp > 0) - (cmp < 0), c.cmp) << "tag: " << c.tag;
        // The comparison is antisymmetric.
        const int back = CompareVersion(app, v);
        EXPECT_EQ((back > 0) - (back < 0), -c.cmp) << "tag: " << c.tag;
    }
}

TEST(UpdateParseVersion, UnreadableTexts)
{
    const struct {
        const wchar_t* text;
        VersionFault fault;
    } cases[] = {
        {L"1.3.10.4294967296", VERSION_OUT_OF_RANGE},   // one past 32 bits
        {L"99999999999999999999", VERSION_OUT_OF_RANGE},
        {L"1..3", VERSION_NO_DIGITS},                   // empty piece
        {L"1.x.3", VERSION_NO_DIGITS},
        {L"1.-3", VERSION_NO_DIGITS},                   // a sign is not a digit
        {L"beta", VERSION_NO_DIGITS},
        {L"1.\uFFFF5.6.7", VERSION_NO_DIGITS},          // a piece that begins with U+FFFF
    };
    for (const auto& c : cases) {
        VersionFault fault = VERSION_OK;
        ParseVersion(c.text, &fault);
        EXPECT_EQ(fault, c.fault) << "text: " << c.text;
    }
    // Pieces after the fourth are not read at all.
    VersionFault fault = VERSION_NO_DIGITS;
    ParseVersion(L"1.2.3.4.x.99999999999999", &fault);
    EXPECT_EQ(fault, VERSION_OK);
}

TEST(UpdateParseVersion, LeadingWhiteSpaceAndTrailingText)
{
    VersionFault fault = VERSION_NO_DIGITS;
    const Version v = ParseVersion(L" 1.\t3. 12abc.7 ", &fault);
    EXPECT_EQ(fault, VERSION_OK);
    EXPECT_EQ(v.Major, 1u);
    EXPECT_EQ(v.Minor, 3u);
    EXPECT_EQ(v.Build, 12u);
    EXPECT_EQ(v.Revision, 7u);
    // The fault pointer may be left out.
    EXPECT_EQ(ParseVersion(L"4.5").Minor, 5u);
}

TEST(UpdateReleaseVersionText, TagsWithoutDigits)
{
    EXPECT_EQ(ReleaseVersionText(L""), L"");
    EXPECT_EQ(ReleaseVersionText(L"latest"), L"");
    EXPECT_EQ(ReleaseVersionText(L"v"), L"");
    // An empty release version reads as 0.0.0.0 without a fault, which is
    // why the check tests for the empty text itself.
    VersionFault fault = VERSION_NO_DIGITS;
    const Version v = ParseVersion(ReleaseVersionText(L"latest"), &fault);
    EXPECT_EQ(fault, VERSION_OK);
    EXPECT_EQ(v.Major + v.Minor + v.Build + v.Revision, 0u);
}

TEST(UpdateCompareVersion, EachFieldDecidesInOrder)
{
    const Version base = {5, 5, 5, 5};
    const Version cases[] = {{6, 0, 0, 0}, {5, 6, 0, 0}, {5, 5, 6, 0}, {5, 5, 5, 6}};
    for (const Version& newer : cases) {
        EXPECT_GT(CompareVersion(newer, base), 0);
        EXPECT_LT(CompareVersion(base, newer), 0);
    }
    EXPECT_EQ(CompareVersion(base, base), 0);
    // Unsigned: the top of the range is the greatest value, not -1.
    EXPECT_GT(CompareVersion({0xFFFFFFFFu, 0, 0, 0}, {1, 0, 0, 0}), 0);
}

}  // namespace
