// How the web link speaks: the tray states that follow its HTTP traffic (shown through a
// view, none by default), the status callback of its session, the messages for the user
// through the callback the engine installs, error messages built from failures, and the
// traces written to standard error when QUORIN_WEBLINK_TRACE is set.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

enum class WebTrayState : std::uint8_t {
    Started,
    NotConnected,
    Sending,
    Receiving,
    ConnectedIdle,
    Resolving,
    Contacting,
};

struct WebTrayLook {
    std::int32_t icon;
    const char* tooltip;
};
WebTrayLook webTrayLook(WebTrayState state);

// What shows the tray state; the default shows nothing.
class WebTrayView {
  public:
    virtual ~WebTrayView() = default;
    virtual void show(const WebTrayLook& look) = 0;
    // How long a shown state stays before the traffic goes on; a hidden one does not wait.
    virtual void pause(std::int32_t ms) = 0;
};

// Installs the view (null for none); the caller keeps it alive while installed.
void webSetTrayView(WebTrayView* view);
// Called for every new session: the first shows "running", later ones leave the icon.
void webStartTray();
void webSetTrayState(WebTrayState state);
WebTrayState webTrayState();
bool webTrayStarted();
// Ends the icon (library exit).
void webStopTray();

// Status codes of the session's traffic, as the HTTP layer reports them.
enum WebStatusCode : std::int32_t {
    WebStatusResolving = 10,
    WebStatusResolved = 11,
    WebStatusConnecting = 20,
    WebStatusConnected = 21,
    WebStatusSending = 30,
    WebStatusSent = 31,
    WebStatusReceiving = 40,
    WebStatusReceived = 41,
    WebStatusClosingConnection = 50,
    WebStatusConnectionClosed = 51,
    WebStatusRequestComplete = 100,
};
void webStatusCallback(std::int32_t status);

using WebMessageProc = void (*)(const char* text);
WebMessageProc webSetMessageCallback(WebMessageProc callback);
// Passes the text to the callback; dropped when none is installed.
void webMessage(std::string_view text);
// The message of a caught failure ("ERR: %d. " and its text while the system's error
// number is set), only its first line.
std::string webFailureText(const std::exception_ptr& failure);
void webReportFailure(const std::exception_ptr& failure);

bool webTracing();
void webTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Traces entering and leaving a named method.
class WebTraceScope {
  public:
    explicit WebTraceScope(const char* name);
    ~WebTraceScope();
    WebTraceScope(const WebTraceScope&) = delete;
    WebTraceScope& operator=(const WebTraceScope&) = delete;

  private:
    const char* name_;
};
