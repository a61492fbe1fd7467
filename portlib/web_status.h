// The web link's tray states that follow its HTTP traffic, shown through a view (none by
// default), and the status callback of its session. Messages and traces are
// web_internet_messages'.
#pragma once

#include <cstdint>

#include "portlib/web_internet_messages.h"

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

using WebMessageProc = WebMessageCallback;
