#include "update/release_answer.h"

#include <wininet.h>

std::wstring Utf8ToWide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int cch = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (cch <= 0)
        return std::wstring();
    std::wstring ws(static_cast<size_t>(cch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &ws[0], cch);
    return ws;
}

namespace {

// A member of the error object as it goes into the log: a string as its
// text, any other value as its JSON form, so "404" and 404 stay apart.
std::string ErrorPart(const picojson::object& obj, const char* pszName)
{
    const auto it = obj.find(pszName);
    if (it == obj.end())
        return std::string();
    const std::string sValue = it->second.is<std::string>() ? it->second.get<std::string>()
                                                             : it->second.serialize();
    return std::string(pszName) + ": " + sValue;
}

}  // namespace

AnswerKind InterpretAnswer(const std::string& sBody, picojson::value* pjvOut, std::string* psDetail)
{
    psDetail->clear();
    // A fresh value each time: nothing of an earlier answer may survive.
    picojson::value jv;
    const std::string sError = picojson::parse(jv, sBody);
    *pjvOut = jv;
    if (!sError.empty()) {
        *psDetail = sError;
        return ANSWER_PARSE_ERROR;
    }
    if (jv.is<picojson::object>()) {
        const picojson::object& obj = jv.get<picojson::object>();
        if (obj.count("message") || obj.count("status")) {
            *psDetail = ErrorPart(obj, "message") + ", " + ErrorPart(obj, "status");
            return ANSWER_SERVICE_ERROR;
        }
    }
    return ANSWER_RELEASE;
}

void ReadReleaseFields(const picojson::object& obj, std::wstring* pwsTag, std::wstring* pwsPage)
{
    pwsTag->clear();
    pwsPage->clear();
    const auto itTag = obj.find("tag_name");
    if (itTag != obj.end())
        *pwsTag = Utf8ToWide(itTag->second.to_str());
    const auto itPage = obj.find("html_url");
    if (itPage != obj.end())
        *pwsPage = Utf8ToWide(itPage->second.to_str());
}

bool IsSafeReleasePage(const std::wstring& wsPage)
{
    if (wsPage.empty() || wsPage.size() > 2048)
        return false;
    // The shell puts the address into a browser's command line: quotes,
    // blanks, control and non-ASCII characters could break out of it, and
    // a backslash is read as a slash by browsers but not by the cracker.
    for (const wchar_t ch : wsPage) {
        if (ch <= L' ' || ch >= 0x7F || ch == L'"' || ch == L'\\' || ch == L'<' || ch == L'>' ||
            ch == L'^' || ch == L'`' || ch == L'{' || ch == L'|' || ch == L'}')
            return false;
    }
    // Only the "https://" form: the cracker would also take "https:x" and
    // hand back a host that no browser would use.
    if (CompareStringOrdinal(wsPage.c_str(), 8, L"https://", 8, TRUE) != CSTR_EQUAL)
        return false;

    WCHAR szHost[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    URL_COMPONENTSW uc = {};
    uc.dwStructSize = sizeof(uc);
    uc.lpszHostName = szHost;
    uc.dwHostNameLength = ARRAYSIZE(szHost);
    // Lengths without buffers: the cracker only reports where the user
    // name and password are, which is all this test needs.
    uc.dwUserNameLength = 1;
    uc.dwPasswordLength = 1;
    uc.dwUrlPathLength = 1;
    if (!InternetCrackUrlW(wsPage.c_str(), static_cast<DWORD>(wsPage.size()), 0, &uc))
        return false;
    if (uc.nScheme != INTERNET_SCHEME_HTTPS)
        return false;
    // "https://github.com@evil.example/" shows github.com to a reader but
    // goes to evil.example: any user information is refused.
    if (uc.dwUserNameLength != 0 || uc.dwPasswordLength != 0)
        return false;
    if (uc.nPort != INTERNET_DEFAULT_HTTPS_PORT)
        return false;
    return CompareStringOrdinal(szHost, static_cast<int>(uc.dwHostNameLength), L"github.com", -1, TRUE) ==
           CSTR_EQUAL;
}
