#include "update/version_parse.h"

#include <cwctype>

Version verApp = {};
Version verGit = {};

std::vector<std::wstring> SplitVersion(const std::wstring& wsText)
{
    // Every character is data, U+FFFF too: a wide stream would take that
    // one for its end. A dot closes a piece, so "1..3" holds an empty one
    // and a final dot opens none.
    std::vector<std::wstring> pieces;
    size_t start = 0;
    while (start < wsText.size()) {
        size_t dot = wsText.find(L'.', start);
        if (dot == std::wstring::npos)
            dot = wsText.size();
        pieces.push_back(wsText.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

namespace {

// Leading digits of one piece after optional white space; a sign is not a
// digit, so "-1" is unreadable rather than a huge number.
DWORD PieceValue(const std::wstring& wsPiece, VersionFault* pFault)
{
    size_t i = 0;
    while (i < wsPiece.size() && iswspace(wsPiece[i]))
        ++i;
    if (i == wsPiece.size() || wsPiece[i] < L'0' || wsPiece[i] > L'9') {
        if (*pFault == VERSION_OK)
            *pFault = VERSION_NO_DIGITS;
        return 0;
    }
    unsigned long long ull = 0;
    for (; i < wsPiece.size() && wsPiece[i] >= L'0' && wsPiece[i] <= L'9'; ++i) {
        ull = ull * 10 + static_cast<unsigned>(wsPiece[i] - L'0');
        if (ull > 0xFFFFFFFFull) {
            if (*pFault == VERSION_OK)
                *pFault = VERSION_OUT_OF_RANGE;
            return 0;
        }
    }
    return static_cast<DWORD>(ull);
}

}  // namespace

Version ParseVersion(const std::wstring& wsText, VersionFault* pFault)
{
    VersionFault fault = VERSION_OK;
    std::vector<std::wstring> pieces = SplitVersion(wsText);
    while (pieces.size() < 4)
        pieces.push_back(L"0");

    Version ver = {};
    ver.Major = PieceValue(pieces[0], &fault);
    ver.Minor = PieceValue(pieces[1], &fault);
    ver.Build = PieceValue(pieces[2], &fault);
    ver.Revision = PieceValue(pieces[3], &fault);
    if (pFault)
        *pFault = fault;
    return ver;
}

int CompareVersion(const Version& a, const Version& b)
{
    const DWORD av[4] = {a.Major, a.Minor, a.Build, a.Revision};
    const DWORD bv[4] = {b.Major, b.Minor, b.Build, b.Revision};
    for (int i = 0; i < 4; ++i) {
        if (av[i] != bv[i])
            return av[i] < bv[i] ? -1 : 1;
    }
    return 0;
}

std::wstring ReleaseVersionText(const std::wstring& wsTag)
{
    const size_t pos = wsTag.find_first_of(L"0123456789");
    if (pos == std::wstring::npos)
        return std::wstring();
    return wsTag.substr(pos);
}
