#include "update/release_answer.h"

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

bool SplitHttpsAddress(const std::wstring& wsAddress, std::wstring* pwsHost, unsigned* puPort)
{
    pwsHost->clear();
    *puPort = 0;
    // Only the "https://" form: "https:x" would leave the host to guesswork.
    if (wsAddress.size() < 8 ||
        CompareStringOrdinal(wsAddress.c_str(), 8, L"https://", 8, TRUE) != CSTR_EQUAL)
        return false;
    const size_t end = wsAddress.find_first_of(L"/?#", 8);
    const std::wstring wsAuthority =
        wsAddress.substr(8, end == std::wstring::npos ? std::wstring::npos : end - 8);
    // "https://github.com@evil.example/" shows github.com to a reader but
    // goes to evil.example: any user information is refused.
    if (wsAuthority.find(L'@') != std::wstring::npos)
        return false;
    const size_t colon = wsAuthority.find(L':');
    unsigned uPort = 443;
    if (colon != std::wstring::npos) {
        const std::wstring wsPort = wsAuthority.substr(colon + 1);
        if (wsPort.empty() || wsPort.size() > 5)
            return false;
        uPort = 0;
        for (const wchar_t ch : wsPort) {
            if (ch < L'0' || ch > L'9')
                return false;
            uPort = uPort * 10 + static_cast<unsigned>(ch - L'0');
        }
        if (uPort == 0 || uPort > 65535)
            return false;
    }
    *pwsHost = wsAuthority.substr(0, colon);
    if (pwsHost->empty())
        return false;
    *puPort = uPort;
    return true;
}

bool IsAddressOf(const std::wstring& wsAddress, const wchar_t* pszHost, unsigned uPort)
{
    std::wstring wsHost;
    unsigned uFoundPort = 0;
    return SplitHttpsAddress(wsAddress, &wsHost, &uFoundPort) && uFoundPort == uPort &&
           CompareStringOrdinal(wsHost.c_str(), static_cast<int>(wsHost.size()), pszHost, -1, TRUE) == CSTR_EQUAL;
}

bool IsSafeReleasePage(const std::wstring& wsPage)
{
    if (wsPage.empty() || wsPage.size() > 2048)
        return false;
    // The shell puts the address into a browser's command line: quotes,
    // blanks, control and non-ASCII characters could break out of it, and
    // a backslash is read as a slash by browsers but not by the test below.
    for (const wchar_t ch : wsPage) {
        if (ch <= L' ' || ch >= 0x7F || ch == L'"' || ch == L'\\' || ch == L'<' || ch == L'>' ||
            ch == L'^' || ch == L'`' || ch == L'{' || ch == L'|' || ch == L'}')
            return false;
    }
    return IsAddressOf(wsPage, L"github.com", 443);
}
