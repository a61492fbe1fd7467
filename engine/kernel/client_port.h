// The port through which the engine's lower floors reach their client: the host fills it at
// start-up, so that the kernel never knows the transport. Every entry may be empty (a unit
// test that starts no server); an empty entry does nothing, and a question gets "no".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorin {

// A text is a chain of string chunks, which kernel/texts keeps; the port only passes it on.
struct string_chunk_type;
using text_type = string_chunk_type*;

struct client_port_type {
    // The client's next command line (without line end); failure 0, or 1 when none can come.
    void (*read_line)(std::string& line, int& failure) = nullptr;
    // A prompt before a line is read.
    void (*send_line)(text_type text) = nullptr;
    void (*write_text)(std::string_view text) = nullptr;
    void (*set_output_mode)(char c) = nullptr;
    // Ends an output line.
    void (*end_output)() = nullptr;
    // The screen size the client was last told of, and a new one to tell it.
    void (*screen_size)(std::int32_t& rows, std::int32_t& columns) = nullptr;
    void (*resize_screen)() = nullptr;
    // The reply mode and text that go with the reply ending the current command; the port
    // takes the text (permanent) over.
    void (*set_reply)(std::int32_t mode, text_type text) = nullptr;
    // Sends the text to the client in the given reply mode and waits for its answer; false,
    // with the answer empty, when no client is there to answer. The caller keeps the text.
    bool (*ask)(text_type text, std::string& answer, std::int32_t mode) = nullptr;
    // Hands pending output to the client.
    void (*flush)() = nullptr;
    // Hands pending output over only when the client's next input is already there, so that
    // the engine goes on without waiting; otherwise the next read hands it over.
    void (*flush_busy)() = nullptr;
    // True when someone can answer a prompt: a client over the link, or a terminal in console
    // mode.
    bool (*user_answers)() = nullptr;
    // True when the client is over the link, not a console.
    bool (*over_link)() = nullptr;
    // Before an error is reported: a linked host that asked for it is sent its break byte.
    void (*break_host)() = nullptr;
};
extern client_port_type ClientPort;

inline void FlushClient() {
    if (ClientPort.flush != nullptr) ClientPort.flush();
}

inline void FlushClientWhileBusy() {
    if (ClientPort.flush_busy != nullptr) ClientPort.flush_busy();
}

// Without a client no line can come: failure 1.
inline void ReadClientPortLine(std::string& line, int& failure) {
    line.clear();
    failure = 1;
    if (ClientPort.read_line != nullptr) ClientPort.read_line(line, failure);
}

inline void SendClientPortLine(text_type text) {
    if (ClientPort.send_line != nullptr) ClientPort.send_line(text);
}

inline void WriteClientPortText(std::string_view text) {
    if (ClientPort.write_text != nullptr) ClientPort.write_text(text);
}

inline void SetClientPortOutputMode(char c) {
    if (ClientPort.set_output_mode != nullptr) ClientPort.set_output_mode(c);
}

inline void EndClientPortOutput() {
    if (ClientPort.end_output != nullptr) ClientPort.end_output();
}

// Tells the client the page size when it differs from what it was last told.
inline void FitClientScreen(std::int32_t rows, std::int32_t columns) {
    if (ClientPort.screen_size == nullptr || ClientPort.resize_screen == nullptr) return;
    std::int32_t client_rows = 0;
    std::int32_t client_columns = 0;
    ClientPort.screen_size(client_rows, client_columns);
    if (rows != client_rows || columns != client_columns) ClientPort.resize_screen();
}

inline void SetClientPortReply(std::int32_t mode, text_type text) {
    if (ClientPort.set_reply != nullptr) ClientPort.set_reply(mode, text);
}

// A request the client must answer (a graph to draw, a table written): false when there is
// no client to ask, so that the caller can report it; the answer is then empty.
inline bool AskClientPort(text_type text, std::string& answer, std::int32_t mode) {
    answer.clear();
    return ClientPort.ask != nullptr && ClientPort.ask(text, answer, mode);
}

inline bool ClientUserAnswers() {
    return ClientPort.user_answers != nullptr && ClientPort.user_answers();
}

inline bool ClientOverLink() {
    return ClientPort.over_link != nullptr && ClientPort.over_link();
}

inline void BreakClientHost() {
    if (ClientPort.break_host != nullptr) ClientPort.break_host();
}

}  // namespace quorin
