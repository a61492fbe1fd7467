// OtherDDE and WordDDE: the block the send series data window copied, poked to an item of any
// program that serves conversations (our own programs here), or to a bookmark of a document of
// the word processor's service. One conversation a step, closed at once.
#include <cstdint>
#include <string>

#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/text_routines.h"
#include "platform/dde/dde.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"
#include "portlib/process.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

constexpr const char* Caption = "Send DDE Data To An Application";

void Box(const std::string& text, std::uint32_t icon) {
    platform::ShowMessageBox(text, Caption, icon);
}

ui::TextBox& Text(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}

// The service of an application path: its last part without folder and extension.
std::string ServiceOf(const std::string& application) {
    const std::string name = Trim(application);
    const std::size_t slash = name.find_last_of("\\/");
    return BaseObjectName(slash == std::string::npos ? name : name.substr(slash + 1));
}

void SendToApplication(ui::Form& form) {
    struct required {
        const char* box;
        const char* message;
    };
    constexpr required Checks[] = {{"txtApplication", "Enter Name of Application to Send Data to."},
                                   {"txtTopic", "Enter the DDE Topic."},
                                   {"txtItem", "Enter the DDE Item."}};
    for (const required& r : Checks) {
        if (!Trim(Text(form, r.box).text()).empty()) continue;
        Box(r.message, platform::BoxIconError);
        form.SetFocus(Text(form, r.box));
        return;
    }
    const std::string service = ServiceOf(Text(form, "txtApplication").text());
    const std::string topic = Trim(Text(form, "txtTopic").text());
    const std::string item = Trim(Text(form, "txtItem").text());
    dde::Conversation conversation;
    int error = conversation.Open(service, topic);
    if (error == 0) error = conversation.Poke(item, SendSelection().text);
    const std::string why = conversation.error_text();
    conversation.Close();
    if (error == 0) {
        Box(std::string(SendSelection().single_cell ? "Single cell DDE Send to " : "DDE Send to ") +
                service + " completed.",
            platform::BoxIconInformation);
        ui::App().Unload(form);
        return;
    }
    if (error == dde::ErrorNoAnswer) {
        Box("Application " + service + " is Not running or did not accept Topic " + topic + ".",
            platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtTopic"));
    } else if (error == dde::ErrorRefused) {
        Box("Item not accepted by Application " + service + " .", platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtItem"));
    } else {
        Box("Unexpected error Linking/Sending to " + service + " .\r\n" +
                (why.empty() ? "Error " + std::to_string(error) : why),
            platform::BoxIconWarning);
    }
}

void StartApplication(ui::Form& form) {
    const std::string name = Trim(Text(form, "txtApplication").text());
    std::uint8_t status = 0;
    IpcSpawnEx(name.c_str(), "", "", 0, nullptr, &status);
    if (status != 0) {
        Box("Could not start Application " + name + " .", platform::BoxIconWarning);
        form.SetFocus(Text(form, "txtApplication"));
        return;
    }
    form.SetFocus(Text(form, "txtTopic"));
}

void DesignOtherDde(ui::Form& form, DialogEnvironment& env) {
    form.caption = Caption;
    form.border_style = 3;
    form.Resize(6600, 3700);
    auto& app = Place<ui::Frame>(form, ControlKind::Frame, "fraApplication", 120, 60, 4900, 1500,
                                 "Application");
    Place<ui::Label>(form, ControlKind::Label, "lblApplication", 150, 330, 800, 255,
                     "&Name:", &app);
    auto& name = Place<ui::TextBox>(form, ControlKind::TextBox, "txtApplication", 1000, 300, 3700,
                                    315, "", &app);
    auto& files = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnFiles", 1000, 850,
                                           1300, 375, "&Files...", &app);
    auto& start = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnStart", 2450, 850,
                                           1300, 375, "&Start", &app);
    auto& link = Place<ui::Frame>(form, ControlKind::Frame, "fraLink", 120, 1680, 4900, 1500,
                                  "DDE Link Information");
    Place<ui::Label>(form, ControlKind::Label, "lblTopic", 150, 330, 800, 255, "&Topic:", &link);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtTopic", 1000, 300, 3700, 315, "", &link);
    Place<ui::Label>(form, ControlKind::Label, "lblItem", 150, 830, 800, 255, "&Item:", &link);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtItem", 1000, 800, 3700, 315, "", &link);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 5200, 150, 1200,
                                        375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 5200,
                                            630, 1200, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    start.SetEnabled(false);
    name.events.Change = [&form, &start] {
        start.SetEnabled(!Text(form, "txtApplication").text().empty());
    };
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select Application";
        dialog.filter = "Executable Files (*.EXE)|*.exe";
        dialog.flags = ui::FileHideReadOnly;
        dialog.ShowOpen();
        if (dialog.cancelled() || dialog.file_name.empty()) return;
        Text(form, "txtApplication").SetText(dialog.file_name);
        form.SetFocus(Text(form, "txtApplication"));
    };
    start.events.Click = [&form] { StartApplication(form); };
    ok.events.Click = [&form] { SendToApplication(form); };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 15600;
    };
}

// ---- WordDDE

constexpr const char* WordCaption = "Send DDE Data To WinWord";
constexpr const char* WordService = "WINWORD";

bool StartWinWord() {
    // There is no word processor of that name to start here.
    platform::ShowMessageBox("Could not Start WinWord.", WordCaption, platform::BoxIconWarning);
    return false;
}

// The open documents of the word processor, asked on its SYSTEM topic; false after the box that
// unloads the window.
bool ListDocuments(ui::Form& form) {
    for (;;) {
        dde::Conversation system;
        int error = system.Open(WordService, "SYSTEM");
        std::string topics;
        if (error == 0) error = system.Request("TOPICS", topics);
        const std::string why = system.error_text();
        system.Close();
        if (error == dde::ErrorNoAnswer) {
            if (platform::ShowMessageBox(
                    "WinWord is Not currently running.\r\nStart it now?", WordCaption,
                    platform::BoxYesNo | platform::BoxIconQuestion) == platform::AnswerYes &&
                StartWinWord())
                continue;
            return false;
        }
        if (error != 0) {
            platform::ShowMessageBox("Unexpected error creating Link to WinWord.\r\n" +
                                         (why.empty() ? "Error " + std::to_string(error) : why),
                                     WordCaption, platform::BoxIconWarning);
            return false;
        }
        auto& documents = form.Get<ui::ComboBox>("lstDocument");
        documents.Clear();
        const std::string parts = ControlCharsToBars(topics);
        const int count = CountFields(parts, '|');
        for (int k = 1; k <= count; ++k) {
            const std::string part = NthField(k, parts, '|');
            const std::string upper = UpperCase(part);
            if (part.empty() || upper == "SYSTEM" ||
                (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "DOT") == 0))
                continue;
            documents.AddItem(part);
        }
        if (documents.list_count() == 0) {
            platform::ShowMessageBox("No Word Documents are open to Send Data to.", WordCaption,
                                     platform::BoxIconWarning);
            return false;
        }
        documents.SetListIndex(0);
        auto& bookmarks = form.Get<ui::ComboBox>("cboBookmark");
        bookmarks.Clear();
        bookmarks.AddItem("\\StartofDoc");
        bookmarks.AddItem("\\EndofDoc");
        bookmarks.SetListIndex(0);
        return true;
    }
}

void SendToWord(ui::Form& form) {
    auto& bookmark = form.Get<ui::ComboBox>("cboBookmark");
    const std::string mark = Trim(bookmark.text());
    if (mark.empty()) {
        platform::ShowMessageBox("Please select a Bookmark.", WordCaption, platform::BoxIconError);
        form.SetFocus(bookmark);
        return;
    }
    auto& documents = form.Get<ui::ComboBox>("lstDocument");
    const std::string document =
        documents.list_index() >= 0 ? documents.List(documents.list_index()) : "";
    dde::Conversation conversation;
    int error = conversation.Open(WordService, document);
    if (error == 0) error = conversation.Poke(mark, SendSelection().text);
    conversation.Close();
    if (error != 0) {
        platform::ShowMessageBox("DDE Link to WinWord failed.", WordCaption,
                                 platform::BoxIconWarning);
        return;
    }
    platform::ShowMessageBox(SendSelection().single_cell
                                 ? "Single cell DDE Send to WinWord completed."
                                 : "DDE Send to WinWord completed.",
                             WordCaption, platform::BoxIconInformation);
    ui::App().Unload(form);
}

void DesignWordDde(ui::Form& form, DialogEnvironment& env) {
    form.caption = WordCaption;
    form.border_style = 3;
    form.Resize(6000, 2000);
    Place<ui::Label>(form, ControlKind::Label, "lblDocument", 120, 180, 1200, 255, "&Document:");
    auto& documents =
        Place<ui::ComboBox>(form, ControlKind::ComboBox, "lstDocument", 1400, 150, 2900, 315);
    documents.style = 2;
    Place<ui::Label>(form, ControlKind::Label, "lblBookmark", 120, 660, 1200, 255, "&Bookmark:");
    Place<ui::ComboBox>(form, ControlKind::ComboBox, "cboBookmark", 1400, 630, 2900, 315);
    auto& ok = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnOK", 4560, 150, 1200,
                                        375, "OK");
    auto& cancel = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnCancel", 4560,
                                            630, 1200, 375, "Cancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    ok.events.Click = [&form] { SendToWord(form); };
    cancel.events.Click = [&form] { ui::App().Unload(form); };
    form.events.Load = [&form, &env] {
        env.InitAppearance(form);
        form.help_context_id = 16100;
        form.tag = "";
    };
    form.events.Activate = [&form] {
        if (form.tag == "listed") return;
        form.tag = "listed";
        if (!ListDocuments(form)) ui::App().Unload(form);
    };
}

}  // namespace

void RegisterDdeForms(DialogEnvironment& env);
void RegisterDdeForms(DialogEnvironment& env) {
    ui::App().RegisterForm(OtherDdeFormName, [&env](ui::Form& form) { DesignOtherDde(form, env); });
    ui::App().RegisterForm(WordDdeFormName, [&env](ui::Form& form) { DesignWordDde(form, env); });
}

}  // namespace quorin::frontend::dialogs
