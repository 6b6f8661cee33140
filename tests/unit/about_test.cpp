// The About box's content: its five lines, its three links, and that it
// fits the box's buffer whole.
#include "app/about.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace {

// An overrun is noticed only if it changes one of these 16 characters.
const size_t kGuard = 16;

// The buffer as FormatAboutContent leaves it, with a guard of '#' behind
// its cch characters.
std::vector<wchar_t> Formatted(size_t cch)
{
    std::vector<wchar_t> buf(cch + kGuard, L'#');
    FormatAboutContent(buf.data(), cch);
    return buf;
}

std::wstring Content(size_t cch)
{
    // Reading stops at the first null, which has to come from FormatAboutContent because the
    // buffer was filled with '#'.
    return std::wstring(Formatted(cch).data());
}

// What was written past the first cch characters: the guard, if nothing.
std::wstring PastTheEnd(size_t cch)
{
    const std::vector<wchar_t> buf = Formatted(cch);
    return std::wstring(buf.begin() + static_cast<std::ptrdiff_t>(cch), buf.end());
}

// Splits at each '\n' and keeps empty pieces, so n breaks give n + 1 lines: "a\n\nb" gives "a",
// "", "b", and an empty string gives one empty line.
std::vector<std::wstring> Lines(const std::wstring& s)
{
    std::vector<std::wstring> out;
    std::wstring::size_type pos = 0;
    for (;;) {
        const std::wstring::size_type nl = s.find(L'\n', pos);
        out.push_back(s.substr(pos, nl == std::wstring::npos ? std::wstring::npos : nl - pos));
        if (nl == std::wstring::npos)
            return out;
        pos = nl + 1;
    }
}

struct Anchor {
    std::wstring href, text;
};

std::vector<Anchor> Anchors(const std::wstring& s)
{
    std::vector<Anchor> out;
    // The raw string needs its own delimiter, "re", because the pattern itself contains )" and
    // would end a plain one there. Matching is case-sensitive and allows no other attribute, so a
    // link spelled differently is not found.
    const std::wregex re(LR"re(<A HREF="([^"]*)">([^<]*)</A>)re");
    // The matches point into s, so the texts are copied out with str() before s can go away.
    for (std::wsregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it)
        out.push_back(Anchor{(*it)[1].str(), (*it)[2].str()});
    return out;
}

TEST(AboutContent, FitsTheBoxBufferWhole)
{
    const std::wstring inBox = Content(kAboutBufferChars);
    const std::wstring roomy = Content(4096);
    EXPECT_EQ(PastTheEnd(kAboutBufferChars), std::wstring(kGuard, L'#')) << "written past the box's buffer";
    // One character of the buffer is kept for the terminating null.
    EXPECT_LE(roomy.size(), kAboutBufferChars - 1);
    EXPECT_EQ(inBox, roomy) << "the box's buffer cuts the content";
    // With fewer than four characters, size() - 4 below would wrap round and substr would throw.
    ASSERT_GE(inBox.size(), 4u);
    EXPECT_EQ(inBox.substr(inBox.size() - 4), L"</A>") << "the donation link is not the last thing";
}

TEST(AboutContent, HasFiveLinesWithBlankLinesBeforeLicenceAndDonation)
{
    // "%s\n%s\n\n%s\n%s\n%s" with the donation line bringing its own "\n".
    const std::vector<std::wstring> lines = Lines(Content(kAboutBufferChars));
    // Five breaks in the format and one from the donation line make six, hence seven pieces: five
    // texts and the empty ones at 2 and 5. The indices below depend on this, so a mismatch ends
    // the test.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_TRUE(lines[2].empty());
    EXPECT_TRUE(lines[5].empty());
    for (size_t i : {0u, 1u, 3u, 4u, 6u})
        EXPECT_FALSE(lines[i].empty()) << "line " << i;

    EXPECT_NE(lines[0].find(L"Tarnbrook"), std::wstring::npos) << "rights notice names no holder";
    EXPECT_TRUE(std::regex_search(lines[0], std::wregex(L"\\b20[0-9]{2}\\b"))) << "rights notice names no year";
    EXPECT_NE(lines[1].find(L"Icon"), std::wstring::npos);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(lines[4].rfind(L"This software uses the <A HREF=\"", 0), 0u) << "library line starts otherwise";
    EXPECT_NE(lines[4].find(L"JSON parser and serializer"), std::wstring::npos);
}

TEST(AboutContent, LinksEachLineToItsTarget)
{
    const std::vector<std::wstring> lines = Lines(Content(kAboutBufferChars));
    ASSERT_EQ(lines.size(), 7u);
    struct Case {
        size_t line;
        const wchar_t* text;
        const wchar_t* hrefPattern;
        bool wholeLine;
    };
    const Case cases[] = {
        {3, L"MIT License", L"^https://.*LICENSE$", false},
        {4, L"PicoJSON", L"^https://github\\.com/kazuho/picojson$", false},
        {6, L"Donate via PayPal", L"^https://www\\.paypal\\.com/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
        const std::vector<Anchor> anchors = Anchors(lines[c.line]);
        ASSERT_EQ(anchors.size(), 1u);
        EXPECT_EQ(anchors[0].text, c.text);
        EXPECT_TRUE(std::regex_search(anchors[0].href, std::wregex(c.hrefPattern)));
        if (c.wholeLine) {
            // Rebuilding the line from the captured href shows that nothing stands before or after
            // the link.
            EXPECT_EQ(lines[c.line], L"<A HREF=\"" + anchors[0].href + L"\">" + c.text + L"</A>");
        }
    }
    EXPECT_TRUE(Anchors(lines[0] + lines[1]).empty());
}

TEST(AboutContent, IsCutAndTerminatedInASmallerBuffer)
{
    // The bound is honoured: a short buffer gets the start of the content.
    const std::wstring whole = Content(4096);
    const std::wstring cut = Content(20);
    // Of the 20 characters, 19 hold text and the last holds the terminating null.
    EXPECT_EQ(cut, whole.substr(0, 19));
    EXPECT_EQ(PastTheEnd(20), std::wstring(kGuard, L'#')) << "written past a 20-character buffer";
}

}  // namespace
