// Texts from outside the program (window titles and class names, the
// release answer) go into the log as data: a line feed in a title must not
// start a line that reads like one of the program's own.
#pragma once

#include <string>

// The text with U+0000..U+001F and U+007F written as \n, \r, \t or \xHH;
// every other character, the backslash included, stays as it is.
std::wstring EscapeControls(const std::wstring& ws);
