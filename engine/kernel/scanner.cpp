// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/scanner.h"

namespace quorin {

token_type tokenBuffer;
scanner_state_type Scanner;

void InitScanner() {}
void ArgfailDefault() {}
void SetRelationalMode(bool on) {}
void SetWildcardMode(bool on) {}
void SetFilenameMode(bool on) {}
void SetApostropheOperator(bool on) {}
void SaveScannerModes(scanner_modes_type& modes) {}
void RestoreScannerModes(const scanner_modes_type& modes) {}
void SkipBlanks(int& failure) {}
void NextToken() {}
bool TokenIn(TokenKindSet kinds) {
    return {};
}
void TokenToFilename(filename& name, const Key8& default_extension) {}
void ReportBadArgument() {}
void AppendTokenText(text_cursor& text, std::uint8_t previous_kind) {}
void CopyRestOfCommand(text_cursor& text) {}
std::string_view TokenTextAsTyped() {
    return {};
}

}  // namespace quorin
