// Version texts of the update check: splitting, reading, comparing, and
// the release version taken from a tag.
#include "update/version_parse.h"
#include "version.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The version the tag table compares against: a sample, not the
// program's own (that one is the build's, and may change).
const wchar_t kRunning[] = L"1.3.10.179";

std::array<unsigned, 4> Fields(const Version& v)
{
    return {v.Major, v.Minor, v.Build, v.Revision};
}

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

TEST(UpdateParseVersion, ReadsTheFourNumbers)
{
    const struct {
        const wchar_t* text;
        Version ver;
    } cases[] = {
        {kRunning, {1, 3, 10, 179}},
        {L" 1.\t3. 12abc.7 ", {1, 3, 12, 7}},  // white space before a number, text after it
        {L"4.5", {4, 5, 0, 0}},                 // missing numbers are 0
    };
    for (const auto& c : cases) {
        VersionFault fault = VERSION_NO_DIGITS;
        EXPECT_EQ(Fields(ParseVersion(c.text, &fault)), Fields(c.ver)) << "text: \"" << c.text << "\"";
        EXPECT_EQ(fault, VERSION_OK) << "text: \"" << c.text << "\"";
        // The fault pointer may be left out.
        EXPECT_EQ(Fields(ParseVersion(c.text)), Fields(c.ver)) << "text: \"" << c.text << "\"";
    }
}

TEST(UpdateParseVersion, TagTableAgainstRunningVersion)
{
    VersionFault faultApp = VERSION_NO_DIGITS;
    const Version app = ParseVersion(kRunning, &faultApp);
    ASSERT_EQ(faultApp, VERSION_OK);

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
        EXPECT_EQ(Fields(v), Fields(c.ver)) << "tag: " << c.tag;
        const int cmp = CompareVersion(v, app);
        EXPECT_EQ((cmp > 0) - (cmp < 0), c.cmp) << "tag: " << c.tag;
        // The comparison is antisymmetric.
        const int back = CompareVersion(app, v);
        EXPECT_EQ((back > 0) - (back < 0), -c.cmp) << "tag: " << c.tag;
    }
}

// What the daily check decides from a running version and a release's tag,
// as it decides it: the tag's version text, both read without a fault, and
// the release offered only when it is newer.
bool Offered(const std::wstring& running, const std::wstring& tag)
{
    const std::wstring text = ReleaseVersionText(tag);
    VersionFault faultApp = VERSION_NO_DIGITS, faultGit = VERSION_NO_DIGITS;
    const Version app = ParseVersion(running, &faultApp);
    const Version git = ParseVersion(text, &faultGit);
    EXPECT_EQ(faultApp, VERSION_OK) << "running: " << running;
    return !text.empty() && faultGit == VERSION_OK && CompareVersion(git, app) > 0;
}

TEST(UpdateParseVersion, ReleasesOfferedBetweenTheLastTwo)
{
    const struct {
        const wchar_t* running;
        const wchar_t* tag;
        bool offered;
    } cases[] = {
        {L"1.3.10.179", L"v1.4.0.180", true},    // the previous release is offered this one
        {L"1.4.0.180", L"v1.3.10.179", false},   // and this one is never offered the previous
        {L"1.4.0.180", L"v1.4.0.180", false},
        {L"1.3.10.179", L"v1.3.10.179", false},  // what two builds of one number did to each other
        {L"1.4.0.180", L"v1.4.0.181", true},
        {L"1.4.0.180", L"v1.3.11.999", false},   // the minor decides before the build number
    };
    for (const auto& c : cases)
        EXPECT_EQ(Offered(c.running, c.tag), c.offered) << "running " << c.running << ", tag " << c.tag;

    // This build, whatever its number: newer than the previous release and
    // than this one, so neither is offered to it.
    EXPECT_FALSE(Offered(QV_VERSION_WSTR, L"v1.3.10.179")) << "build " << QV_VERSION_WSTR;
    EXPECT_FALSE(Offered(QV_VERSION_WSTR, L"v1.4.0.180")) << "build " << QV_VERSION_WSTR;
    EXPECT_TRUE(Offered(L"1.3.10.179", std::wstring(L"v") + QV_VERSION_WSTR)) << "build " << QV_VERSION_WSTR;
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
