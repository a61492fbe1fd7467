// The web link's message routine, the texts of failures and the developer traces.
#include "portlib/web_internet_messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "portlib/http_port.h"
#include "portlib/web_page.h"

namespace {

// Turns caught exceptions into one-line texts for one process-wide routine, and writes developer
// traces to standard error. webReportFailure has webFailureText rethrow the held exception, choose
// a wording by its type and cut it to one line; webMessage then delivers it. The routine and the
// trace switch are atomics, so one thread may change them while another speaks.
std::atomic<WebMessageCallback> messageCallback{nullptr};

std::atomic<bool>& tracingSwitch() {
    static std::atomic<bool> on{std::getenv("QUORIN_WEBLINK_TRACE") != nullptr};
    return on;
}

constexpr std::size_t kMessageRoom = 1024;

// Cuts at the first CR or LF, then to 1023 characters, so "one\r\ntwo" gives "one" and 3000
// characters give 1023.
std::string firstLine(std::string text) {
    if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
    if (text.size() >= kMessageRoom) text.resize(kMessageRoom - 1);
    return text;
}

// An HTTP or transport failure: the number, a full stop and the failure's own text.
std::string libraryFailure(const char* text, int systemError) {
    std::string out = systemError != 0 ? "ERR: " + std::to_string(systemError) + ". " : "";
    return firstLine(out + text);
}

std::string textFailure(const char* text, int systemError) {
    return firstLine(systemError != 0 ? "ERR: " + std::to_string(systemError) + " " + text
                                      : std::string(text));
}

}  // namespace

WebMessageCallback webSetMessageCallback(WebMessageCallback callback) {
    return messageCallback.exchange(callback);
}

void webMessage(std::string_view text) {
    // A single load serves both the test and the call; loading twice could let another thread
    // install nullptr in between.
    if (WebMessageCallback callback = messageCallback.load(); callback != nullptr)
        callback(std::string(text).c_str());
}

std::string webFailureText(const std::exception_ptr& failure) {
    try {
        // The pointer must hold an exception: rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const CWeblinkException& e) {
        return libraryFailure(e.what(), 0);
    } catch (const quorin::portlib::HttpError& e) {
        return libraryFailure(e.what(), e.systemError());
    } catch (const WebFailure& e) {
        return textFailure(e.what(), e.systemError());
    } catch (...) {
        return textFailure("Unknown error.", 0);
    }
}

void webReportFailure(const std::exception_ptr& failure) {
    webMessage(webFailureText(failure));
}

void webSetTracing(bool on) {
    tracingSwitch().store(on);
}

bool webTracing() {
    return tracingSwitch().load();
}

void webTrace(const char* format, ...) {
    if (!webTracing()) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer text to fit and still ends it with a null.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, stderr);
}

WebTraceScope::WebTraceScope(const char* name) : name_(name) {
    webTrace("\nEntering %s\n", name_);
}

WebTraceScope::~WebTraceScope() {
    webTrace("Exiting  %s\n", name_);
}
