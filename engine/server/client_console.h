// The client console: command lines arrive and output leaves through it, over the link as
// request 1 of the client protocol, in console mode through standard input and output. Its
// state is the server's ClientConsole.
#pragma once

#include <termios.h>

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
// After a prompt that got no answer because the console's input ended: ends the prompt's line
// at a terminal, so that what follows does not run on after the prompt.
void EndClientPromptLine();
// Whether someone can answer a prompt: a client over the link or a terminal's user.
bool ClientCanAnswer();

// While it lives, what the user types at the console's terminal is not shown (a password
// being typed); only the end of the line is, so that the next output starts on a line of
// its own. Made before the prompt is written, so that nothing typed after the prompt shows.
// Over the link, or when the console's input is no terminal, it changes nothing. The
// terminal's modes are put back whatever the read gave, the end of the input included.
class HiddenClientInput {
  public:
    HiddenClientInput();
    ~HiddenClientInput();
    HiddenClientInput(const HiddenClientInput&) = delete;
    HiddenClientInput& operator=(const HiddenClientInput&) = delete;

  private:
    int terminal_ = -1;  // the terminal whose modes were changed, -1 when none
    termios saved_{};
};

// Whether text holds a character that a terminal would take as control (IsTerminalControl).
bool HoldsTerminalControl(std::string_view text);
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
