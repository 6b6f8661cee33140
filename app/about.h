// Texts of the About box.
#pragma once
#include <cstddef>

// The About content is built into a buffer of this many characters.
const size_t kAboutBufferChars = 384;
// Formats the five lines of the About content into pszBuffer.
void FormatAboutContent(wchar_t* pszBuffer, size_t cchBuffer);
