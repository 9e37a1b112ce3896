// Text that goes into an XML 1.0 document as element content: the task
// definition that the scheduled-task tool writes from the program path and the
// argument text it is given. Pure code without any Windows call, so that the
// native test builds compile this very file. Text is UTF-16, one code unit per
// wchar_t whatever the size of wchar_t.
#pragma once
#include <cstddef>
#include <string>

namespace util {

// The position of the first UTF-16 unit of `text` that element content cannot
// keep as written, or npos when there is none:
//  - what XML 1.0 cannot hold at all (its Char production): the C0 controls other
//    than tab, line feed and carriage return, a surrogate that is not the high
//    half followed by the low half of a pair, U+FFFE and U+FFFF;
//  - a carriage return, which every XML reader turns into a line feed.
// Tab and line feed read back as they were written in element content.
size_t FirstUnkeptInXml(const std::wstring& text);

// The unit at `at` as "U+001F", for messages.
std::wstring UnitName(const std::wstring& text, size_t at);

}  // namespace util
