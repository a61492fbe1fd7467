// Console text on the process's standard streams (the Con family). Output goes through the
// buffered standard output and shows when it is flushed; input is read line by line.
#pragma once

#include <cstdint>

extern "C" {

void ConOpen();                   // nothing to prepare
void ConWrite(const char* text);  // the text, buffered
void ConWritLine(const char* text);
void ConLine();                    // a line feed
void ConPage();                    // a form feed
void ConWritChar(char character);  // the character, then a flush
void ConPrompt(const char* text);  // the text without a line feed, then a flush

// Reads one line from standard input into `buffer`. The line feed (and a CR before it)
// becomes the terminator; a line of `size` characters or more leaves `size` characters
// without a terminator and the rest of the input line is dropped. A last line without a
// line feed is terminated when there is room. Returns the number of characters stored, or
// -1 when the input had ended before any character came.
std::int32_t ConReadLine(char* buffer, std::int32_t size);

}  // extern "C"
