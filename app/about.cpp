// The About box's content: rights, credits, licence and the library it uses.
#include "app/about.h"

#include <windows.h>
#include <strsafe.h>

namespace {

// Every %s below takes one of these constants, and those with an A HREF tag become links in the
// task dialog.
const wchar_t kRightsLine[] = L"Copyright (c) 2026 Tarnbrook";
const wchar_t kIconLine[] = L"Icon drawn by Tarnbrook";
const wchar_t kLicenceLine[] =
    L"Released under the <A HREF=\"https://github.com/Tarnbrook/Quorvane/blob/main/LICENSE\">MIT License</A>";
const wchar_t kLibraryLine[] =
    L"This software uses the <A HREF=\"https://github.com/kazuho/picojson\">PicoJSON</A>"
    L" - a JSON parser and serializer by Kazuho Oku";
const wchar_t kDonateLine[] =
    L"\n<A HREF=\"https://www.paypal.com/donate/?business=Tarnbrook\">Donate via PayPal</A>";

}  // namespace

void FormatAboutContent(wchar_t* pszBuffer, size_t cchBuffer)
{
    // The markup counts towards cchBuffer, and StringCchPrintfW cuts a longer text but still
    // terminates it. kDonateLine starts with its own newline, which leaves a blank line above it.
    StringCchPrintfW(pszBuffer, cchBuffer, L"%s\n%s\n\n%s\n%s\n%s",
                     kRightsLine, kIconLine, kLicenceLine, kLibraryLine, kDonateLine);
}
