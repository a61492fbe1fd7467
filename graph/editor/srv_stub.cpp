// Result codes of the client link as the editor reports them, and its wait dialog.
#include "graph/editor/srv_stub.h"

#include <cstdint>

#include "client/srv_error_titles.h"
#include "client/srvlink.h"
#include "client/wait_box.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace quorin::chart {

void serverErrorText(int code, std::string& text, std::string& title) {
    char buffer[256] = {};
    SrvCommError(static_cast<std::int16_t>(code), static_cast<std::int16_t>(sizeof buffer), buffer);
    text = buffer;
    title = client::SrvErrorRangeTitle(code);
}

void showServerError(int code, bool with_icon) {
    std::string text, title;
    serverErrorText(code, text, title);
    platform::ShowMessageBox(title + ":\r\n" + text, ProgramTitle,
                             platform::BoxOk | (with_icon ? platform::BoxIconWarning : 0u));
}

void beginServerWait() {
    // A failure to start the dialog leaves the call unguarded; it still runs.
    (void)SrvBeginBlocking(static_cast<SrvWindow>(ui::App().active_form()));
}

void endServerWait() {
    SrvEndBlocking();
}

}  // namespace quorin::chart
