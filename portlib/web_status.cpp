// The web link's tray states, status callback, messages and traces.
#include "portlib/web_status.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Keeps one tray state for the web link and passes it to an installed view. Status codes and
// direct state changes meet in Show, which records the state under the lock and then, once the
// tray has started, draws its icon and tooltip. The lock guards all the fields below it, since the
// setters, queries and callback share this single instance.
struct web_status_type {
    std::mutex lock;
    WebTrayView* view = nullptr;
    bool started = false;
    WebTrayState state = WebTrayState::NotConnected;
};
web_status_type WebStatus;

// The view is called after the lock is released, so it may query the tray state itself without
// deadlocking on the non-recursive mutex, and a pause does not hold up other callers.
void Show(WebTrayState state, std::int32_t pause) {
    WebTrayView* view = nullptr;
    {
        std::lock_guard<std::mutex> hold(WebStatus.lock);
        WebStatus.state = state;
        // The state is already stored here, so queries follow the traffic even before the start or
        // with no view.
        if (!WebStatus.started) return;
        view = WebStatus.view;
    }
    if (view == nullptr) return;
    view->show(webTrayLook(state));
    if (pause > 0) view->pause(pause);
}

}  // namespace

// Started and NotConnected share icon 212, so only the tooltip tells them apart.
WebTrayLook webTrayLook(WebTrayState state) {
    switch (state) {
        case WebTrayState::Started:
            return {212, "QUORIN WEBLINK IS RUNNING"};
        case WebTrayState::NotConnected:
            return {212, "QUORIN WEBLINK IS NOT CONNECTED..."};
        case WebTrayState::Sending:
            return {207, "QUORIN WEBLINK IS SENDING DATA..."};
        case WebTrayState::Receiving:
            return {208, "QUORIN WEBLINK IS RECEIVING DATA..."};
        case WebTrayState::ConnectedIdle:
            return {206, "QUORIN WEBLINK IS CONNECTED AND IDLE..."};
        case WebTrayState::Resolving:
            return {210, "QUORIN WEBLINK IS RESOLVING SERVER NAME..."};
        case WebTrayState::Contacting:
            return {211, "QUORIN WEBLINK IS CONTACTING SERVER..."};
    }
    // Reached only by a value outside the enumerators.
    return {212, ""};
}

void webSetTrayView(WebTrayView* view) {
    std::lock_guard<std::mutex> hold(WebStatus.lock);
    WebStatus.view = view;
}

void webStartTray() {
    {
        std::lock_guard<std::mutex> hold(WebStatus.lock);
        if (WebStatus.started) return;
        WebStatus.started = true;
    }
    // Show takes the same mutex, so the block above must end first; started must already be true
    // or nothing would be drawn.
    Show(WebTrayState::Started, 0);
}

void webSetTrayState(WebTrayState state) {
    Show(state, 0);
}

WebTrayState webTrayState() {
    std::lock_guard<std::mutex> hold(WebStatus.lock);
    return WebStatus.state;
}

bool webTrayStarted() {
    std::lock_guard<std::mutex> hold(WebStatus.lock);
    return WebStatus.started;
}

// Does not call the view, and keeps it installed for a later start.
void webStopTray() {
    std::lock_guard<std::mutex> hold(WebStatus.lock);
    WebStatus.started = false;
    WebStatus.state = WebTrayState::NotConnected;
}

// Code 10 shows icon 210 and pauses 1000 ms; code 11 then shows 206 with no pause.
void webStatusCallback(std::int32_t status) {
    switch (status) {
        case WebStatusResolving:
            Show(WebTrayState::Resolving, 1000);
            return;
        case WebStatusResolved:
        case WebStatusConnected:
        case WebStatusSent:
        case WebStatusReceived:
            Show(WebTrayState::ConnectedIdle, 0);
            return;
        case WebStatusConnecting:
            Show(WebTrayState::Contacting, 1000);
            return;
        case WebStatusSending:
            Show(WebTrayState::Sending, 100);
            return;
        case WebStatusReceiving:
            Show(WebTrayState::Receiving, 100);
            return;
        // From here on codes are only traced: 50 after 30 leaves the state at Sending.
        case 42:
            webTrace("Control response received...\n");
            return;
        case 43:
            webTrace("Prefetch...\n");
            return;
        case WebStatusClosingConnection:
            webTrace("Closing connection...\n");
            return;
        case WebStatusConnectionClosed:
            webTrace("Connection closed...\n");
            return;
        case 60:
            webTrace("Handle is created...\n");
            return;
        case 70:
            webTrace("Closing handle...\n");
            return;
        case WebStatusRequestComplete:
            webTrace("Request complete...\n");
            return;
        case 110:
            webTrace("Redirect...\n");
            return;
        default:
            webTrace("Doing %d\n", status);
    }
}
