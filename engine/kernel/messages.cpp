// Placeholder definitions; replaced as the unit is built.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "kernel/messages.h"

#include "kernel/startup.h"

namespace quorin {

message_record_type CurrentMessage;

void InitMessages() {}
void ResetMessageRecord() {}
void ReportCommandError(const Key8& key) {
    if (CommandStatus == 1) CurrentMessage.key = key;
    CommandStatus = 0;
}
void ReportErrorName(const Key8& key, const Name16& name) { ReportCommandError(key); }
void ReportMessage(const Key8& key) {}
void LoadMessageText(const Key8& key, std::uint8_t object_type, bool& found) {}
void OutputMessageText(bool error, bool message) {}
void ShowErrorPosition() {}
void OutputExternalLine(const char* text) {}

}  // namespace quorin
