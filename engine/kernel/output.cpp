// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/output.h"

namespace quorin {

output_unit_type Output;

void InitOutput() {}
void OutputDefaults() {}
void ApplyOutputSettings() {}
void ResetOutputMode() {}
void CaptureFailed() {}
bool ScreenActive() {
    return {};
}
bool CaptureActive() {
    return {};
}
void OutputChar(char c) {}
void OutputRepeat(char c, std::int32_t count) {}
void OutputString(std::string_view text) {}
void OutputLine(std::string_view text) {}
void EndOutputLine() {}
void OutputLineAlways(std::string_view text) {}
void OutputInteger(std::int64_t value, std::int32_t width) {}
void OutputNumber(std::int64_t value) {}
void OutputName16(const Name16& name) {}
void OutputName(const Name16& name) {}
void OutputName8(const Key8& key) {}
void OutputObjectName(const object_name_type& name, std::uint8_t type_code) {}
void OutputFilename(const filename& name) {}
void OutputPackedDate(std::uint16_t packed) {}
void OutputTextChar(char c) {}
void OutputText(std::int32_t indent, text_type text) {}
void OutputBuffer(const char* buffer, std::int32_t length) {}
void EjectPage() {}
void OutputObjectEntry(std::uint8_t type_code, const Name16& bank, std::uint8_t bank_slot,
                       const Name16& name, const Name16& version) {}

}  // namespace quorin
