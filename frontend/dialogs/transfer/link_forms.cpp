// Send and Receive: the windows that name the link and unlink files, link the session to the
// remote host and its banks, and send or receive the objects of a grid, one command a row. The
// link itself lives in the engine; these windows only show its state.
#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/transfer/series_selector.h"
#include "frontend/dialogs/transfer/transfer_forms.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// Row count of the object grid, set when the window loads. The loops ask the sheet for max_rows()
// instead, so this is the one place to change it.
constexpr int GridRows = 20;
// Object types offered when sending; the receive window fills its list from FillObjectTypeList.
// "Series" has to stay in here, because loading looks it up by text to preselect it.
constexpr const char* SendTypes[] = {"Equation",  "List",   "Matrix",
                                     "Procedure", "Series", "Structure"};
// The first word is shown in the list and goes into the command; the second is compared with the
// engine's upper-cased answer. A row's index doubles as its list index, and the lookup in
// LoadLinkWindow runs to a fixed 9, so a new row needs that bound changed too.
constexpr const char* CollapseMethods[][2] = {
    {"Empty", "EMPTY"},     {"Total", "TOTAL"},     {"Average", "AVERAGE"},
    {"Minimum", "MINIMUM"}, {"Maximum", "MAXIMUM"}, {"First", "FIRST"},
    {"Last", "LAST"},       {"Range", "RANGE"},     {"Spread", "SPREAD"}};

// State of one open window, shared by its event handlers through a shared_ptr. The environment is
// held by reference and has to outlive the window.
struct link_window {
    link_window(DialogEnvironment& e, TransferPorts p, bool s)
        : env(e), ports(std::move(p)), send(s) {}
    DialogEnvironment& env;
    // The window's own copy of the transfer ports. They are separate from env.ports, which carries
    // the command runner and the option slots.
    TransferPorts ports;
    bool send;
    // Set only by ShowLinkState, from the engine's answer, so it is as fresh as the last call of
    // that function.
    bool linked = false;

    // More than display text: it is also the command word sent to the engine and the name under
    // which the option settings are read.
    const char* Verb() const { return send ? "Send" : "Receive"; }
};

// A command through the environment's runner; without one it fails.
std::string Run(link_window& w, const std::string& command, int flags, bool& failed) {
    // Set before the early return so that a missing runner counts as a failure, then cleared so
    // that the runner alone decides.
    failed = true;
    if (!w.env.ports.run) return "";
    failed = false;
    return w.env.ports.run(command, flags, failed);
}

ui::TextBox& Text(ui::Form& form, const char* name) {
    return form.Get<ui::TextBox>(name);
}
bool Checked(ui::Form& form, const char* name) {
    return form.Get<ui::CheckBox>(name).value() != 0;
}
ui::Spread& Sheet(ui::Form& form) {
    return form.Get<ui::Spread>("Spread");
}
void Warn(ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxIconWarning);
}
void Inform(ui::Form& form, const std::string& text) {
    platform::ShowMessageBox(text, form.caption, platform::BoxIconInformation);
}
// Each window has just one of these two labels, so the name has to follow the direction.
ui::Control& StatusPanel(ui::Form& form, const link_window& w) {
    return form.Get(w.send ? "pnlSend" : "pnlReceive");
}

// Whether the session is linked is found out by asking for the remote banks: a query that fails
// means not linked. The answer replaces what was typed in txtBanks, so "prices" can turn into
// "PRICES,XRATES" after linking.
void ShowLinkState(ui::Form& form, link_window& w) {
    bool failed = false;
    const std::string banks = QueryRemoteBanks(w.env, failed);
    w.linked = !failed;
    Text(form, "txtBanks").SetText(banks);
    form.Get("pnlLink").caption = w.linked ? "Linked" : "Not Linked";
    StatusPanel(form, w).caption =
        w.linked ? "" : std::string(w.send ? "Send will Link" : "Receive will Link");
    // The file and remote dialogs are offered only while linked, so both buttons follow the state
    // just read.
    for (const char* name : {w.send ? "btnSendFile" : "btnReceiveFile", "btnRemote"})
        form.Get(name).visible = w.linked;
}

// At least one of data and documentation stays checked.
void KeepOneChecked(ui::Form& form, const char* changed, const char* other) {
    // Runs after the click has changed the box: clearing one ticks the other, and ticking one
    // changes nothing.
    if (!Checked(form, changed)) form.Get<ui::CheckBox>(other).SetValue(1);
}

void Link(ui::Form& form, link_window& w) {
    const std::string file = Trim(Text(form, "txtLink").text());
    if (file.empty()) {
        Warn(form, "Enter Link File.");
        form.SetFocus(Text(form, "txtLink"));
        return;
    }
    // No result is taken from the call; ShowLinkState then asks the engine, so a refused link
    // shows as "Not Linked".
    LinkRemoteHost(w.env, w.ports, Trim(Text(form, "txtBanks").text()), file);
    ShowLinkState(form, w);
}

void Unlink(ui::Form& form, link_window& w) {
    const std::string file = Trim(Text(form, "txtUnlink").text());
    if (file.empty()) {
        Warn(form, "Enter Unlink File.");
        return;
    }
    // An empty bank list ends the whole link; with chkBanks ticked only the banks in the text box
    // are passed.
    UnlinkRemoteHost(w.env, w.ports,
                     Checked(form, "chkBanks") ? Trim(Text(form, "txtBanks").text()) : "", file);
    ShowLinkState(form, w);
}

// Runs the link file maker as a modal window and takes over the names it made. For "host" the
// boxes become "HOST.LIN" and "HOST.UNL".
void MakeLink(ui::Form& form) {
    ui::Form& maker = ui::App().LoadForm(MakeLinkFormName);
    maker.Show(true);
    // Looked up again by name because the window may have been unloaded while it was shown, which
    // would leave the first reference dangling.
    ui::Form* still = ui::App().FindForm(MakeLinkFormName);
    if (still == nullptr || !still->loaded()) return;
    // The tag tells an accepted window from a cancelled one. The file name has to be read before
    // Unload below.
    if (still->tag == "OK") {
        const std::string name = UpperCase(Trim(still->Get<ui::TextBox>("txtFileName").text()));
        Text(form, "txtLink").SetText(name + ".LIN");
        Text(form, "txtUnlink").SetText(name + ".UNL");
    }
    ui::App().Unload(*still);
}

// Spells out each option, the unticked ones with "No", so a command does not depend on the
// engine's current settings. Labels and data alone give "Label Data Document No Convert No" when
// receiving. chkFreq exists only in the receive window, hence the test on send.
std::string OptionText(ui::Form& form, const link_window& w) {
    std::string text = Checked(form, "chkLabs") ? "Label" : "Label No";
    text += Checked(form, "chkData") ? " Data" : " Data No";
    text += Checked(form, "chkDocu") ? " Document" : " Document No";
    if (!w.send) text += Checked(form, "chkFreq") ? " Convert" : " Convert No";
    return text;
}

// Links first, even if already linked, and goes on only if linked afterwards. Then come the saved
// options, the collapse method and one command for each filled row, ending at the first command
// that fails.
void Transfer(ui::Form& form, link_window& w) {
    Link(form, w);
    if (!w.linked) return;
    bool failed = false;
    std::string options = OptionText(form, w);
    if (Checked(form, "chkSave")) {
        Run(w, std::string("Set ") + w.Verb() + " " + options + ";", 0, failed);
        if (failed) {
            Warn(form, std::string("Could not Set ") + w.Verb() + " Options.");
        } else {
            form.Get<ui::CheckBox>("chkSave").SetValue(0);
            // Once the engine holds the options, the row commands carry none. If Set fails the
            // text is kept, so the rows still go out with the chosen options.
            options.clear();
        }
    }
    if (!w.send) {
        auto& collapse = form.Get<ui::ComboBox>("cmbCollapse");
        const std::string method =
            collapse.list_index() >= 0 ? collapse.List(collapse.list_index()) : "";
        Run(w, "Set Calendar Collapse " + method + ";", 0, failed);
        // A failure here is reported but does not stop the transfer.
        if (failed) Warn(form, "Set Calendar Collapse failed.");
    }
    CommandOptionSlots none;
    // The block brings its own leading space and is empty when there is nothing to say, which is
    // why the command below adds no space between verb and block.
    const std::string block =
        BuildOptionBlock(options, w.env.ports.slots != nullptr ? *w.env.ports.slots : none);
    auto& type = form.Get<ui::ComboBox>("cmbType");
    const std::string kind = type.list_index() >= 0 ? type.List(type.list_index()) : "";
    ui::Spread& sheet = Sheet(form);
    int count = 0;
    // Grid rows count from 1; row 0 holds the headings. A row without an object name is skipped
    // even if its "As" cell is filled.
    for (int row = 1; row <= sheet.max_rows(); ++row) {
        const std::string object = Trim(sheet.GetText(1, row));
        if (object.empty()) continue;
        const std::string as = Trim(sheet.GetText(2, row));
        StatusPanel(form, w).caption = std::string(w.Verb()) + " " + object;
        // Object "cpi" with "prices" beside it gives "Receive Series cpi As prices;" when the
        // block is empty. Without a new name a space stays before the semicolon: "Receive Series
        // gdp ;".
        const std::string command = std::string(w.Verb()) + block + " " + kind + " " + object +
                                    " " + (as.empty() ? "" : "As " + as) + ";";
        const std::string out = Run(w, command, 0, failed);
        if (failed) {
            Warn(form, out + "\r\n" + w.Verb() + " command failed.");
            break;
        }
        ++count;
    }
    // Also reached after a failure part way: if the third row fails, the panel still reports the
    // two that went through.
    if (count > 0) {
        StatusPanel(form, w).caption =
            std::string(w.send ? "Sent" : "Received") + " " + std::to_string(count) + " Object(s)";
        ui::Beep();
    } else if (!failed) {
        Warn(form, std::string("Enter Object Name(s) to ") + w.Verb() + ".");
        form.SetFocus(sheet);
    }
}

// Fills the object column from the series catalogue. Rows in use are first moved up without gaps,
// which stays so even if nothing is picked; the names then replace all rows or follow the kept
// ones.
void DataDictionary(ui::Form& form) {
    ui::Spread& sheet = Sheet(form);
    std::vector<std::pair<std::string, std::string>> kept;
    for (int row = 1; row <= sheet.max_rows(); ++row)
        if (!Trim(sheet.GetText(1, row)).empty())
            kept.emplace_back(sheet.GetText(1, row), sheet.GetText(2, row));
    // Every row is rewritten, so the rows past the kept ones end up blank in both columns. A lone
    // entry in row 3 moves to row 1 together with its "As" name.
    for (int row = 1; row <= sheet.max_rows(); ++row) {
        const std::size_t k = static_cast<std::size_t>(row - 1);
        sheet.SetText(1, row, k < kept.size() ? kept[k].first : "");
        sheet.SetText(2, row, k < kept.size() ? kept[k].second : "");
    }
    const bool append = Checked(form, "chkAppendObjects");
    int free_rows = sheet.max_rows() - static_cast<int>(kept.size());
    // Checked before the catalogue opens, so nobody picks names that have nowhere to go.
    if (append && free_rows <= 0) {
        Inform(form, "There are no rows available for appending selected objects.");
        return;
    }
    const std::string picked = UpperCase(Trim(SelectCatalogueSeries(-1, 0)));
    if (picked.empty()) return;
    int first = static_cast<int>(kept.size()) + 1;
    // Clearing waits until something has been picked, so a cancelled selection does not lose the
    // rows. Both columns go, or old "As" names would attach to new objects.
    if (!append) {
        sheet.ClearBlock(1, 1, 2, sheet.max_rows(), false);
        free_rows = sheet.max_rows();
        first = 1;
    }
    std::vector<std::string> names;
    const int count = CountListItems(picked, ',');
    for (int k = 1; k <= count; ++k)
        names.push_back(Trim(NthListItem(k, picked, ',')));
    // Three names with two free rows are cut to the first two. When replacing, the limit is the
    // whole grid.
    if (static_cast<int>(names.size()) > free_rows) {
        Inform(form,
               "Number of selected objects is greater than available cells.  Truncating "
               "selection to " +
                   std::to_string(free_rows) + " objects.");
        names.resize(static_cast<std::size_t>(free_rows));
    }
    for (std::size_t k = 0; k < names.size(); ++k)
        sheet.SetText(1, first + static_cast<int>(k), names[k]);
}

// Names the unlink file, ends the link if asked to, and closes the window in either case.
void CloseWindow(ui::Form& form, link_window& w) {
    const std::string unlink = Trim(Text(form, "txtUnlink").text());
    // The order of the conditions matters: SetUnlinkFile runs for any file name given, even when
    // not linked or with chkUnlink clear. Only the unlinking depends on the last two.
    if (!unlink.empty() && SetUnlinkFile(w.env, unlink) && Checked(form, "chkUnlink") && w.linked)
        UnlinkRemoteHost(w.env, w.ports, "", unlink);
    ui::App().Unload(form);
}

// Shows a form until it closes, then unloads it if it is merely hidden, so that the next call
// loads it afresh.
void ShowModal(const char* name) {
    ui::App().LoadForm(name).Show(true);
    if (ui::Form* still = ui::App().FindForm(name); still && still->loaded())
        ui::App().Unload(*still);
}

void LoadLinkWindow(ui::Form& form, link_window& w) {
    w.env.InitAppearance(form);
    form.help_context_id = w.send ? 5500 : 5000;
    ServerSession& session = w.env.session;
    const std::string settings = GetOptionSetting(session, w.Verb());
    // In the order of the ';' separated setting, which is not the order on screen. "1;1;0;0" ticks
    // labels and data only. Sending stops after three because it has no chkFreq.
    const char* boxes[] = {"chkLabs", "chkData", "chkDocu", "chkFreq"};
    for (int k = 0; k < (w.send ? 3 : 4); ++k)
        form.Get<ui::CheckBox>(boxes[k]).SetValue(
            std::atoi(NthListItem(k + 1, settings, ';').c_str()) != 0 ? 1 : 0);
    // Both calls are needed to cover either box. With both clear, the first ticks chkDocu and the
    // second then finds nothing to do.
    KeepOneChecked(form, "chkData", "chkDocu");
    KeepOneChecked(form, "chkDocu", "chkData");
    auto& type = form.Get<ui::ComboBox>("cmbType");
    if (w.send) {
        for (const char* t : SendTypes)
            type.AddItem(t);
    } else {
        FillObjectTypeList(type);
    }
    for (int i = 0; i < type.list_count(); ++i)
        if (type.List(i) == "Series") type.SetListIndex(i);
    if (!w.send) {
        auto& collapse = form.Get<ui::ComboBox>("cmbCollapse");
        for (const auto& m : CollapseMethods)
            collapse.AddItem(m[0]);
        // "Empty" stays selected if the engine's answer matches no method; "AVERAGE" moves the
        // selection to index 2.
        collapse.SetListIndex(0);
        std::int16_t status = 0;
        const std::string current =
            UpperCase(Trim(ServerAssign(session, "Current Calendar Collapse", status)));
        for (int i = 0; i < 9; ++i)
            if (current == CollapseMethods[i][1]) collapse.SetListIndex(i);
    }
    ui::Spread& sheet = Sheet(form);
    sheet.SetMaxCols(2);
    sheet.SetMaxRows(GridRows);
    sheet.SetText(1, 0, "Object");
    sheet.SetText(2, 0, "As");
    sheet.SetColWidth(1, 1900);
    sheet.SetColWidth(2, 1900);
    Text(form, "txtLink").SetText(Trim(GetOptionSetting(session, "Link")));
    Text(form, "txtUnlink").SetText(Trim(GetOptionSetting(session, "Unlink")));
    ShowLinkState(form, w);
    bool failed = false;
    const int block = IsWindowsServer(session) ? 1750 : 150;
    Run(w, "set communicate blksize " + std::to_string(block) + ";", 3, failed);
    if (failed) Warn(form, "Could not set block size.");
}

// Builds either window from the same layout and connects its handlers. Controls inside a frame are
// placed relative to that frame, and the names given here are the ones the functions above look
// up.
void DesignLinkWindow(ui::Form& form, const std::shared_ptr<link_window>& w) {
    const bool send = w->send;
    form.caption = send ? "Send Objects" : "Receive Objects";
    form.border_style = 3;
    form.Resize(9600, 7000);
    // Gives buttons one common size; without a parent the button sits on the form itself.
    auto place_button = [&form](const char* name, const char* caption, int left, int top,
                                ui::Control* in = nullptr) -> ui::CommandButton& {
        return Place<ui::CommandButton>(form, ControlKind::CommandButton, name, left, top, 1300,
                                        375, caption, in);
    };
    auto& link_frame =
        Place<ui::Frame>(form, ControlKind::Frame, "fraLink", 120, 60, 4600, 1500, "Link File");
    Place<ui::Label>(form, ControlKind::Label, "lblLink", 120, 330, 700, 255,
                     "Lin&k:", &link_frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtLink", 900, 300, 2100, 315, "", &link_frame);
    auto& link = place_button("btnLink", "&Link", 3150, 270, &link_frame);
    Place<ui::Label>(form, ControlKind::Label, "lblBanks", 120, 780, 700, 255,
                     "&Banks:", &link_frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtBanks", 900, 750, 2100, 315, "",
                       &link_frame);
    auto& make = place_button("btnMakeLink", "&MakeLink...", 3150, 720, &link_frame);
    Place<ui::Label>(form, ControlKind::Label, "pnlLink", 900, 1140, 2100, 255, "Not Linked",
                     &link_frame);
    auto& unlink_frame = Place<ui::Frame>(form, ControlKind::Frame, "fraUnlink", 4840, 60, 4600,
                                          1500, "Unlink File");
    Place<ui::Label>(form, ControlKind::Label, "lblUnlink", 120, 330, 800, 255,
                     "U&nlink:", &unlink_frame);
    Place<ui::TextBox>(form, ControlKind::TextBox, "txtUnlink", 950, 300, 2050, 315, "",
                       &unlink_frame);
    auto& unlink = place_button("btnUnlink", "&Unlink", 3150, 270, &unlink_frame);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkUnlink", 120, 750, 2400, 300,
                        "Unlink When &Done", &unlink_frame);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkBanks", 120, 1080, 2400, 300,
                        "Banks Onl&y", &unlink_frame);

    auto& objects =
        Place<ui::Frame>(form, ControlKind::Frame, "fraObjects", 120, 1680, 4600, 4600, "Objects");
    Place<ui::Label>(form, ControlKind::Label, "lblType", 120, 330, 700, 255, "&Type:", &objects);
    auto& type = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbType", 900, 300, 2100, 315,
                                     "", &objects);
    type.style = 2;
    Place<ui::Spread>(form, ControlKind::Spread, "Spread", 120, 750, 4350, 2900, "", &objects);
    auto& transfer = place_button(send ? "btnSend" : "btnReceive", send ? "&Send" : "&Receive", 120,
                                  3780, &objects);
    Place<ui::Label>(form, ControlKind::Label, send ? "pnlSend" : "pnlReceive", 1550, 3840, 2900,
                     255, "", &objects);
    // Stays null when sending, as does panel below; the handlers are attached only where the
    // button exists.
    ui::CommandButton* dictionary = nullptr;
    if (!send) {
        Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkAppendObjects", 120, 4230, 2000, 300,
                            "Append Object&s", &objects);
        dictionary =
            &Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnDataDictionary", 2300,
                                      4180, 2000, 375, "Data Dicti&onary...", &objects);
    }
    auto& options = Place<ui::Frame>(form, ControlKind::Frame, "fraOptions", 4840, 1680, 4600, 2700,
                                     "Command Options");
    int top = 300;
    const std::pair<const char*, const char*> checks[] = {
        {"chkSave", send ? "Save Command O&ptions" : "Sa&ve Command Options"},
        {"chkLabs", "&Include Labels"},
        {"chkDocu", "Include Document&ation"},
        {"chkData", "Include Data Ob&jects"},
        {"chkFreq", "&Collapse Series"}};
    for (const auto& [name, caption] : checks) {
        // Compared as std::string because comparing the two pointers would not compare the text.
        // chkFreq is last in the list, so leaving it out when sending makes no gap.
        if (!send || std::string(name) != "chkFreq")
            Place<ui::CheckBox>(form, ControlKind::CheckBox, name, 120, top, 2600, 300, caption,
                                &options);
        top += 360;
    }
    if (!send) {
        Place<ui::Label>(form, ControlKind::Label, "lblCollapse", 120, 2160, 1700, 255,
                         "Collapse Met&hod:", &options);
        auto& collapse = Place<ui::ComboBox>(form, ControlKind::ComboBox, "cmbCollapse", 1850, 2130,
                                             1600, 315, "", &options);
        collapse.style = 2;
    }
    auto& general = place_button("btnGeneral", "&General...", 4960, 4500);
    auto& file = place_button(send ? "btnSendFile" : "btnReceiveFile",
                              send ? "Send &File..." : "Receive &File...", 6380, 4500);
    auto& remote = place_button("btnRemote", "Remot&e...", 7800, 4500);
    ui::CommandButton* panel = nullptr;
    if (!send) panel = &place_button("btnPanel", "&Panel...", 4960, 5000);
    auto& close = place_button("btnClose", "Close", 7800, 5000);

    // The handlers copy this pointer, which keeps the state alive as long as they exist. The form
    // is captured by reference, since the handlers belong to it and its controls.
    const std::shared_ptr<link_window> s = w;
    link.events.Click = [&form, s] { Link(form, *s); };
    unlink.events.Click = [&form, s] { Unlink(form, *s); };
    make.events.Click = [&form] { MakeLink(form); };
    transfer.events.Click = [&form, s] { Transfer(form, *s); };
    if (dictionary != nullptr) dictionary->events.Click = [&form] { DataDictionary(form); };
    if (panel != nullptr)
        panel->events.Click = [&form, s] {
            if (s->ports.show_panels) s->ports.show_panels(form, "Receive Objects");
        };
    form.Get("chkData").events.Click = [&form] { KeepOneChecked(form, "chkData", "chkDocu"); };
    form.Get("chkDocu").events.Click = [&form] { KeepOneChecked(form, "chkDocu", "chkData"); };
    // Edits the same slots that Transfer reads when it builds the option block, so changes apply
    // from the next transfer on.
    general.events.Click = [s] {
        if (s->env.ports.show_general_options && s->env.ports.slots)
            s->env.ports.show_general_options(*s->env.ports.slots);
    };
    file.events.Click = [send] { ShowModal(send ? SendFileFormName : ReceiveFileFormName); };
    remote.events.Click = [] { ShowModal(RemoteFormName); };
    close.events.Click = [&form, s] { CloseWindow(form, *s); };
    form.events.Load = [&form, s] { LoadLinkWindow(form, *s); };
    // Once linked, the next step is to enter objects, so the focus goes to the grid.
    form.events.Activate = [&form, s] {
        if (s->linked) form.SetFocus(Sheet(form));
    };
    // Attached to the unload itself rather than to the Close button, so the options are cleared
    // however the window is closed.
    form.events.Unload = [s](bool&) { s->env.session.Host().ClearCommandOptions(); };
}

}  // namespace

void RegisterLinkForms(DialogEnvironment& env, const TransferPorts& ports);
// Registers both windows with a builder that runs when a form is loaded and gives it a new
// link_window, so no link state carries over between windows. The ports are copied into the
// builder, but env is kept by reference and has to outlive the registration.
void RegisterLinkForms(DialogEnvironment& env, const TransferPorts& ports) {
    for (const bool send : {true, false})
        ui::App().RegisterForm(
            send ? SendFormName : ReceiveFormName, [&env, ports, send](ui::Form& form) {
                DesignLinkWindow(form, std::make_shared<link_window>(env, ports, send));
            });
}

}  // namespace quorin::frontend::dialogs
