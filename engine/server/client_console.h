// The client console: command lines arrive and output leaves through it, over the link as
// request 1 of the client protocol, in console mode through standard input and output. Its
// state is the server's ClientConsole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/texts.h"

namespace quorin {

// Over the link, the first command line is read here, before the banks open.
void StartClientConsole();
// Sends the last reply of the session.
void EndClientConsole();

// The client's next command line (without line end); failure 0, or 1 when none can come.
void ReadClientLine(std::string& line, int& failure);
// A prompt: over the link it goes as reply mode 1 and the answer is the next line read.
void SendClientLine(text_type text);
// Whether someone can answer a prompt: a client over the link or a terminal's user.
bool ClientCanAnswer();
void WriteClientText(std::string_view text);
void SetClientOutputMode(char c);
// Ends an output line; over the link a nearly full output area is handed over (mode 6).
void EndClientOutput();
// The reply mode and text that go with the reply ending the current command.
void SetClientReply(std::int32_t mode, text_type text);
// Over the link: sends the output and the text with the reply mode as the answer to the
// pending request 1. AskClient then reads the client's answer from its next request 1.
void SendClientReply(text_type text, std::int32_t mode);
void AskClient(text_type text, std::string& answer, std::int32_t mode);
void AppendClientChar(char c);
void AppendClientText(std::string_view text);
void EjectClientScreen();
void ResizeClientScreen();
// Hands pending output to the client (console mode: writes and flushes standard output).
void FlushClientOutput();
// Fills the kernel's client port with this console's routines.
void InstallClientPort();

}  // namespace quorin
