// Texts from outside the program (window titles and class names, the
// command line's arguments, the release answer) go into the log as data: a line feed in a title must not
// start a line that reads like one of the program's own.
#pragma once

#include <string>

// The text with U+0000..U+001F and U+007F written as \n, \r, \t or \xHH,
// and U+0085, U+2028, U+2029, U+202A..U+202E and U+2066..U+2069 as \uHHHH;
// every other character, the backslash included, stays as it is.
std::wstring EscapeControls(const std::wstring& ws);
