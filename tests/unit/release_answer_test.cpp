// Reading the latest-release answer: parse failures, the service's error
// object, the release members, and the page address test.
#include "update/release_answer.h"

#include <gtest/gtest.h>

namespace {

// Pins down how a latest-release answer is read and which addresses are accepted. InterpretAnswer
// parses a body into a picojson value and sorts it into parse error, service error or release;
// ReadReleaseFields then takes the tag and page out of a release object as wide text. Reading the
// fields needs a successful parse, so those tests assert the kind before they take the object out.
// IsSafeReleasePage and IsAddressOf are tested on their own with tables of addresses.
TEST(UpdateInterpretAnswer, KindsAndDetails)
{
    // An object with a message or a status is a service error; one with neither, such as {},
    // counts as a release. A missing member drops its label but the comma stays, so a lone status
    // of 500 gives ", status: 500". A parse error gives the line and the rest of its text, without
    // leading white space.
    const struct {
        const char* body;
        AnswerKind kind;
        const char* detail;  // nullptr: only checked to be empty
    } cases[] = {
        {R"({"message":"Not Found","documentation_url":"https://docs.github.com","status":"404"})",
         ANSWER_SERVICE_ERROR, "message: Not Found, status: 404"},
        {R"({"message":"API rate limit exceeded"})", ANSWER_SERVICE_ERROR,
         "message: API rate limit exceeded, "},
        {R"({"status":"500"})", ANSWER_SERVICE_ERROR, ", status: 500"},
        // Values of another kind are written in their JSON form.
        {R"({"message":404,"status":null})", ANSWER_SERVICE_ERROR, "message: 404, status: null"},
        {R"({"message":{"a":[1,true]},"status":false})", ANSWER_SERVICE_ERROR,
         R"(message: {"a":[1,true]}, status: false)"},
        {R"({"message":"\u00fcber"})", ANSWER_SERVICE_ERROR, "message: \xC3\xBC" "ber, "},
        {R"({"tag_name":"v1.3.11","html_url":"https://github.com/x"})", ANSWER_RELEASE, ""},
        {R"([{"message":"x"}])", ANSWER_RELEASE, ""},   // an array is no error object
        {R"("just text")", ANSWER_RELEASE, ""},
        {"{}", ANSWER_RELEASE, ""},
        {"", ANSWER_PARSE_ERROR, "syntax error at line 1 near: "},
        {"<html>\n<body>Proxy</body>\n</html>", ANSWER_PARSE_ERROR, "syntax error at line 1 near: <html>"},
        {"{\"tag_name\": \"v1\",\n oops}", ANSWER_PARSE_ERROR, "syntax error at line 2 near: oops}"},
    };
    for (const auto& c : cases) {
        picojson::value jv;
        // Starts non-empty so that the release rows, which expect an empty detail, show that
        // InterpretAnswer clears it.
        std::string detail = "stale";
        EXPECT_EQ(InterpretAnswer(c.body, &jv, &detail), c.kind) << "body: " << c.body;
        EXPECT_EQ(detail, c.detail) << "body: " << c.body;
    }
}

TEST(UpdateInterpretAnswer, ReplacesTheEarlierValueEntirely)
{
    picojson::value jv;
    std::string detail;
    ASSERT_EQ(InterpretAnswer(R"({"tag_name":"v9","extra":1})", &jv, &detail), ANSWER_RELEASE);
    ASSERT_TRUE(jv.is<picojson::object>());
    ASSERT_EQ(InterpretAnswer(R"({"html_url":"https://github.com/a"})", &jv, &detail), ANSWER_RELEASE);
    // Refers into jv, so it must not be used once the next InterpretAnswer call has replaced that
    // value.
    const picojson::object& obj = jv.get<picojson::object>();
    EXPECT_EQ(obj.count("tag_name"), 0u);
    EXPECT_EQ(obj.count("extra"), 0u);
    EXPECT_EQ(obj.count("html_url"), 1u);
    ASSERT_EQ(InterpretAnswer("[1,2]", &jv, &detail), ANSWER_RELEASE);
    EXPECT_TRUE(jv.is<picojson::array>());
}

TEST(UpdateInterpretAnswer, LongBodyParsesAsOneDocument)
{
    // The text member is left open here, filled with 5000 characters and closed below. html_url
    // comes after it, so the page is right only if the parser reads past the long text.
    std::string body = R"({"tag_name":"v1.3.11","body":")";
    body.append(5000, 'x');
    body += R"(","html_url":"https://github.com/Tarnbrook/Quorvane/releases/tag/v1.3.11"})";
    picojson::value jv;
    std::string detail;
    ASSERT_EQ(InterpretAnswer(body, &jv, &detail), ANSWER_RELEASE) << detail;
    std::wstring tag, page;
    ReadReleaseFields(jv.get<picojson::object>(), &tag, &page);
    EXPECT_EQ(tag, L"v1.3.11");
    EXPECT_EQ(page, L"https://github.com/Tarnbrook/Quorvane/releases/tag/v1.3.11");
}

TEST(UpdateReadReleaseFields, TextFormsOfMembers)
{
    // A member that is no string is taken in its JSON form, so 2 reads as "2" and null as "null",
    // while an absent member gives an empty text.
    const struct {
        const char* body;
        const wchar_t* tag;
        const wchar_t* page;
    } cases[] = {
        {R"({"tag_name":"v1.3.11","html_url":"https://github.com/r"})", L"v1.3.11", L"https://github.com/r"},
        {R"({"tag_name":2,"html_url":null})", L"2", L"null"},
        {R"({"tag_name":true})", L"true", L""},
        {R"({"other":"x"})", L"", L""},
        {R"({"tag_name":"v\u00e9\u20ac1"})", L"v\u00e9\u20ac1", L""},
    };
    for (const auto& c : cases) {
        picojson::value jv;
        std::string detail;
        // Has to stop the test on failure, because get<picojson::object>() below requires that jv
        // holds an object.
        ASSERT_EQ(InterpretAnswer(c.body, &jv, &detail), ANSWER_RELEASE) << c.body;
        std::wstring tag = L"stale", page = L"stale";
        ReadReleaseFields(jv.get<picojson::object>(), &tag, &page);
        EXPECT_EQ(tag, c.tag) << c.body;
        EXPECT_EQ(page, c.page) << c.body;
    }
}

TEST(UpdateUtf8ToWide, Conversions)
{
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(Utf8ToWide("abc"), L"abc");
    // Three bytes make U+20AC and four make U+1F600. With the 16-bit wchar_t of Windows the second
    // needs a surrogate pair, so the result is three units long.
    EXPECT_EQ(Utf8ToWide("\xE2\x82\xAC\xF0\x9F\x98\x80"), L"\u20ac\U0001F600");
    // The explicit length keeps the NUL and the b after it; built from the bare literal, both
    // strings would end at the a.
    EXPECT_EQ(Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(UpdateIsSafeReleasePage, OnlyHttpsOnGithubCom)
{
    const struct {
        const wchar_t* page;
        bool safe;
    } cases[] = {
        {L"https://github.com/Tarnbrook/Quorvane/releases/tag/v1", true},
        {L"HTTPS://GitHub.com/Tarnbrook/Quorvane/releases/tag/v1", true},
        {L"https://github.com", true},
        {L"https://github.com:443/Tarnbrook/Quorvane/releases", true},
        {L"https://github.com/Tarnbrook/Quorvane/releases?q=a&b=%20c#x", true},
        {L"http://github.com/Tarnbrook/Quorvane/releases/tag/v1", false},
        {L"file:///C:/windows/system32/calc.exe", false},
        {L"file://github.com/share/x.exe", false},
        {L"C:\\x.exe", false},
        {L"calc.exe", false},
        {L"https://github.com.evil.example/", false},
        {L"https://evil.example/github.com", false},
        {L"https://evil.example/?https://github.com/", false},
        {L"https://user@github.com/", false},
        {L"https://github.com@evil.example/", false},
        {L"https://user:pw@github.com/", false},
        {L"https://github.com:8443/Tarnbrook", false},
        {L"https://www.github.com/Tarnbrook", false},
        {L"https://api.github.com/repos", false},
        {L"https:github.com/Tarnbrook", false},
        {L"https:///github.com", false},
        {L"https://github.com\\@evil.example/", false},
        {L"https://github.com/\" --new-window file:///c:/", false},
        {L"https://github.com/a b", false},
        {L" https://github.com/", false},
        {L"https://github.com/\n", false},
        {L"https://g\u0131thub.com/", false},
        {L"ftp://github.com/", false},
        {L"javascript:alert(1)", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeReleasePage(c.page), c.safe) << "page: " << c.page;
}

TEST(UpdateIsAddressOf, HttpsOnTheConfiguredHostAndPort)
{
    const struct {
        const wchar_t* address;
        const wchar_t* host;
        unsigned port;
        bool same;
    } cases[] = {
        {L"https://api.github.com/repos/Tarnbrook/Quorvane/releases/latest", L"api.github.com", 443, true},
        {L"https://API.GitHub.com:443/repos", L"api.github.com", 443, true},
        {L"https://localhost:48443/repos?x=1#y", L"localhost", 48443, true},
        {L"https://localhost:48443", L"localhost", 48443, true},
        {L"http://api.github.com/repos", L"api.github.com", 443, false},        // plain http
        {L"http://localhost:48443/repos", L"localhost", 48443, false},
        {L"https://127.0.0.1:48443/repos", L"localhost", 48443, false},         // another host
        {L"https://api.github.com.evil.example/repos", L"api.github.com", 443, false},
        {L"https://evil.example/https://api.github.com/", L"api.github.com", 443, false},
        {L"https://localhost/repos", L"localhost", 48443, false},               // the default port
        {L"https://api.github.com:8443/repos", L"api.github.com", 443, false},
        {L"https://api.github.com:/repos", L"api.github.com", 443, false},
        {L"https://api.github.com:99999/repos", L"api.github.com", 443, false},
        {L"https://api.github.com:44x/repos", L"api.github.com", 443, false},
        {L"https://user@api.github.com/repos", L"api.github.com", 443, false},
        {L"https://api.github.com@evil.example/", L"api.github.com", 443, false},
        {L"https:api.github.com/repos", L"api.github.com", 443, false},
        {L"https:///repos", L"api.github.com", 443, false},
        {L"ftp://api.github.com/", L"api.github.com", 443, false},
        {L"", L"api.github.com", 443, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAddressOf(c.address, c.host, c.port), c.same) << "address: " << c.address;
}

}  // namespace
