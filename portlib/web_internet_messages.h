// How the web link speaks: messages for the user through one process-wide callback, the
// texts made from failures, and traces for a developer (standard error, only when the
// QUORIN_WEBLINK_TRACE environment variable is set or the switch below is on). Owns no
// window and no tray state.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

// The routine the engine gives to receive messages; called on the thread that speaks.
using WebMessageCallback = void (*)(const char* text);

// Installs the routine (nullptr to drop messages); returns the one installed before.
WebMessageCallback webSetMessageCallback(WebMessageCallback callback);
// Passes the text to the installed routine; dropped when none is installed.
void webMessage(std::string_view text);

// A failure told by a text, with the system error number in force when it happened (0
// when none).
class WebFailure : public std::runtime_error {
  public:
    explicit WebFailure(const std::string& text, int systemError = 0)
        : std::runtime_error(text), systemError_(systemError) {}
    int systemError() const { return systemError_; }

  private:
    int systemError_;
};

// The message for a caught failure: "ERR: %d. " before the text of an HTTP or transport
// failure, "ERR: %d " before a failure text, when the system error number is not 0;
// "Unknown error." for anything else; only the first line.
std::string webFailureText(const std::exception_ptr& failure);
// webFailureText passed on as a message.
void webReportFailure(const std::exception_ptr& failure);

// Traces go to standard error while this is on.
void webSetTracing(bool on);
bool webTracing();
// printf-style, at most 1023 characters.
void webTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Traces "Entering" and "Exiting" around a method, under its class-qualified name.
class WebTraceScope {
  public:
    explicit WebTraceScope(const char* name);
    ~WebTraceScope();
    WebTraceScope(const WebTraceScope&) = delete;
    WebTraceScope& operator=(const WebTraceScope&) = delete;

  private:
    const char* name_;
};
