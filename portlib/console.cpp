// Console text on the process's standard streams. Owns nothing but the line reading rules.

#include "portlib/console.h"

#include <cstdio>

extern "C" {

void ConOpen() {}

void ConWrite(const char* text) {
    if (text != nullptr) std::fputs(text, stdout);
}

void ConWritLine(const char* text) {
    ConWrite(text);
    std::fputc('\n', stdout);
}

void ConLine() {
    std::fputc('\n', stdout);
}

void ConPage() {
    std::fputc('\f', stdout);
}

void ConWritChar(char character) {
    std::fputc(static_cast<unsigned char>(character), stdout);
    std::fflush(stdout);
}

void ConPrompt(const char* text) {
    ConWrite(text);
    std::fflush(stdout);
}

std::int32_t ConReadLine(char* buffer, std::int32_t size) {
    // A null buffer or a negative size turns into size 0: nothing is stored, yet the input line is
    // still consumed, so the next call starts on the next line.
    if (buffer == nullptr || size < 0) size = 0;
    std::int32_t stored = 0;
    bool anyInput = false;
    for (;;) {
        int c = std::getchar();
        if (c == EOF) break;
        anyInput = true;
        if (c == '\r') {
            // One character of lookahead decides: CR LF counts as one line feed, while a lone CR
            // stays text and the character after it goes back.
            const int next = std::getchar();
            if (next == '\n')
                c = '\n';
            else if (next != EOF)
                std::ungetc(next, stdin);
        }
        if (c == '\n') break;
        if (stored < size) {
            buffer[stored++] = static_cast<char>(c);
            continue;
        }
        // Full: drop the rest of the line.
        while (c != EOF && c != '\n')
            c = std::getchar();
        return stored;
    }
    // With size 4, "ABC" gets its terminator at index 3, while "ABCD" fills the buffer and gets
    // none.
    if (stored < size) buffer[stored] = '\0';
    // An empty line gives 0, since its line feed set anyInput.
    return anyInput ? stored : -1;
}

}  // extern "C"
