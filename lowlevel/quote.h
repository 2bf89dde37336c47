// Outside text (a file's line, an argument) as it goes into a message: at most a short
// prefix, every control byte and DEL written as \xNN, so that a long line cannot flood the
// terminal and an escape sequence cannot reach it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t QuotedBytes = 60;

// The text as it is when short and plain; else its first `most` bytes escaped, then "...".
std::string QuotedPrefix(std::string_view text, size_t most = QuotedBytes);
