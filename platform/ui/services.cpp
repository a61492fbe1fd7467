// The beep, help, text extents and the pump, each through the run time's backend.
#include "platform/ui/services.h"

#include <utility>

#include "platform/ui/ui_app.h"

namespace quorin::ui {

namespace {

// Passes beeps, event pumping and text measuring on to the application object or its backend, and
// keeps the help service and file name in one static made on first use.
struct help_state_type {
    HelpService service;
    std::string file;
};

help_state_type& Help() {
    static help_state_type help;
    return help;
}

}  // namespace

void Beep() {
    App().backend().Beep();
}

void DoEvents() {
    App().DoEvents();
}

HelpService SetHelpService(HelpService service) {
    // The exchange returns the service that was installed, so a caller can put it back; an empty
    // one switches help off.
    return std::exchange(Help().service, std::move(service));
}

void SetHelpFile(const std::string& file) {
    Help().file = file;
}

const std::string& HelpFile() {
    return Help().file;
}

bool ShowHelp(int context) {
    if (!Help().service) return false;
    Help().service(Help().file, context);
    return true;
}

int TextWidth(const Font& font, std::string_view text) {
    return App().backend().TextWidth(font, text);
}

int TextHeight(const Font& font) {
    return App().backend().TextHeight(font);
}

}  // namespace quorin::ui
