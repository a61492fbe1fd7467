// Login, the window that edits the stored logins of database banks. Each save writes its
// specification to the profile at once; a description once stored is not renamed. Closing with
// unsaved changes asks first.
#include <memory>

#include "frontend/dialogs/banks/bank_dialogs.h"
#include "frontend/dialogs/banks/login_store.h"
#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using ui::ControlKind;

// The control array txtLogin runs 0 server, 1 user, 2 password, 3 driver, 4 database. SetBoxes,
// SaveLogin, the captions in DesignLogin and the field numbers of RefusedLoginField all count on
// this order, so a box added or moved has to change in each of them.
constexpr int LoginBoxes = 5;
constexpr int PasswordBox = 2;
constexpr int DescriptionLength = 30;

// One instance belongs to each built form and is shared by its handlers. The flags tell the user's
// typing from the window's own writes, and "changed" also carries the outcome of a save back to
// ConfirmLoginChanges.
struct login_state {
    // While the list is filled.
    bool loading = false;
    // A key was typed into the description or a login box since the last save.
    bool changed = false;
    // While the window itself writes into the boxes.
    bool filling = false;
    // The entry of the tag is selected at the first activation only, so that a box closing
    // does not reload the fields over the user's typing.
    bool activated = false;
};

ui::TextBox& LoginBox(ui::Form& form, int i) {
    return form.Get<ui::TextBox>("txtLogin", i);
}
ui::TextBox& Description(ui::Form& form) {
    return form.Get<ui::TextBox>("txtDescription");
}
ui::ListBox& Descriptions(ui::Form& form) {
    return form.Get<ui::ListBox>("lstDescription");
}

int Ask(const ui::Form& form, const std::string& text, std::uint32_t buttons) {
    return platform::ShowMessageBox(text, form.caption, buttons | platform::BoxIconQuestion);
}
void Tell(const ui::Form& form, const std::string& text, std::uint32_t icon) {
    platform::ShowMessageBox(text, form.caption, platform::BoxOk | icon);
}
void FocusOn(ui::Form& form, ui::Control& control) {
    if (control.CanTakeFocus()) form.SetFocus(control);
}

// Setting a text can raise Change, which would mark the login as changed; "filling" holds that
// back. The flag is set to false at the end rather than restored, so these helpers must not be
// nested. "changed" itself is left as it was.
void SetBoxes(ui::Form& form, login_state& state, const LoginSpec& login) {
    state.filling = true;
    const std::string* texts[] = {&login.server, &login.user, &login.password, &login.driver,
                                  &login.database};
    for (int i = 0; i < LoginBoxes; ++i)
        LoginBox(form, i).SetText(*texts[i]);
    state.filling = false;
}
void EmptyBoxes(ui::Form& form, login_state& state) {
    state.filling = true;
    for (int i = 0; i < LoginBoxes; ++i)
        LoginBox(form, i).SetText("");
    state.filling = false;
}
void SetDescription(ui::Form& form, login_state& state, const std::string& text) {
    state.filling = true;
    Description(form).SetText(text);
    state.filling = false;
}

// Has no return value: "changed" is cleared only after the value is written, so a caller that
// still finds it true knows the save was refused, declined or failed. With nothing changed the
// call does nothing at all.
void SaveLogin(ui::Form& form, login_state& state) {
    if (!state.changed) return;
    LoginSpec login;
    login.description = Trim(Description(form).text());
    if (login.description.empty()) {
        Tell(form, "Specify a database login description.", platform::BoxIconInformation);
        if (Description(form).enabled()) FocusOn(form, Description(form));
        return;
    }
    login.server = Trim(LoginBox(form, 0).text());
    login.user = Trim(LoginBox(form, 1).text());
    // The password is the one box taken untrimmed, since blanks may belong to it. With the check
    // box off an empty password is written, which also replaces one stored earlier for this login.
    login.password =
        form.Get<ui::CheckBox>("chkSavePassword").value() == 1 ? LoginBox(form, 2).text() : "";
    login.driver = Trim(LoginBox(form, 3).text());
    login.database = Trim(LoginBox(form, 4).text());
    // Everything that refuses the save is checked before the overwrite question.
    struct required {
        int box;
        const std::string* text;
        const char* message;
    };
    // Box 2 is absent because a password may be empty. The first empty box in this order gets the
    // message and the focus, and the typed text stays for another try.
    for (const required& r : {required{0, &login.server, "Specify a Server."},
                              required{1, &login.user, "Specify a User."},
                              required{3, &login.driver, "Specify a Driver."},
                              required{4, &login.database, "Specify a Database."}}) {
        if (!r.text->empty()) continue;
        Tell(form, r.message, platform::BoxIconInformation);
        FocusOn(form, LoginBox(form, r.box));
        return;
    }
    // Typing already blocks "~", but a paste does not, and "\" is checked only here. Field 0 is
    // the description and the boxes follow one higher than their index: a "\" in the database
    // gives 5, which focuses box 4.
    if (const int refused = RefusedLoginField(login); refused >= 0) {
        Tell(form, RefusedLoginText(refused), platform::BoxIconError);
        FocusOn(form, refused == 0 ? Description(form) : LoginBox(form, refused - 1));
        return;
    }
    const LoginSlot slot = FindLoginSlot(login.description, ProfileFileName);
    std::string key;
    // The existing entry is tested before the free slot, so a stored login can still be
    // overwritten when all slots are in use and slot.free is 0.
    if (slot.exists) {
        if (Ask(form, "'" + login.description + "' already exists.  Overwrite the login?",
                platform::BoxYesNo) != platform::AnswerYes)
            return;
        // The slot tells only that a match exists, so its key is looked up here. The match ignores
        // case: saving "bank" overwrites an entry stored as "Bank" and does not take a second
        // slot.
        key = FindLoginKey(login.description, ProfileFileName);
    } else if (slot.free == 0) {
        Tell(form,
             "The maximum of " + std::to_string(MaxLogins) +
                 " database login specifications has been reached.  Delete one or more entries.",
             platform::BoxIconWarning);
        return;
    } else {
        key = LoginKey(slot.free);
    }
    // The write comes before any change to the window. When it fails, the boxes, the list and
    // "changed" stay as they were and the user can save again.
    if (key.empty() || !WriteLoginValue(key, LoginValue(login), ProfileFileName)) {
        Tell(form, "Could not save the login specifications.", platform::BoxIconWarning);
        return;
    }
    // An overwritten login already has its list entry; adding it again would show it twice.
    if (!slot.exists) Descriptions(form).AddItem(login.description);
    // Only the description is emptied. The login boxes keep their texts, which can serve as the
    // start of the next specification.
    SetDescription(form, state, "");
    state.changed = false;
}

// Whether the window may go on past unsaved changes: saved, dropped, or not (Cancel).
bool ConfirmLoginChanges(ui::Form& form, login_state& state) {
    if (!state.changed) return true;
    switch (Ask(form, "The login components have changed.  Save the specifications now?",
                platform::BoxYesNoCancel)) {
        // No drops only the flag; the texts remain in the boxes, and the caller decides whether
        // they are replaced.
        case platform::AnswerNo:
            state.changed = false;
            return true;
        case platform::AnswerYes:
            SaveLogin(form, state);
            // A save that was refused leaves "changed" true, so the answer is false and the caller
            // stops with the user's input still in place.
            return !state.changed;
        default:
            return false;
    }
}

void LoadChosenLogin(ui::Form& form, login_state& state) {
    auto& list = Descriptions(form);
    // Nothing is loaded while the list is being filled or an entry removed, nor when no entry is
    // selected (index -1).
    if (state.loading || list.list_index() < 0) return;
    if (!ConfirmLoginChanges(form, state)) return;
    const std::string description = list.List(list.list_index());
    // Emptied before the read, so that a login whose value comes back empty does not leave the
    // previous description standing beside it. The login boxes are not touched in that case.
    SetDescription(form, state, "");
    LoginSpec login;
    if (!ParseLoginValue(
            ReadLoginValue(FindLoginKey(description, ProfileFileName), ProfileFileName), login))
        return;
    SetBoxes(form, state, login);
    SetDescription(form, state, description);
    // A loaded login keeps its description, so the next save goes back to the same entry instead
    // of creating a renamed copy. NewLogin and DeleteLogin enable the box again.
    Description(form).SetEnabled(false);
}

// Unsaved changes are settled first, because the steps after that clear the description and the
// selection. Whatever the login boxes hold may then be kept as a template for the new entry.
void NewLogin(ui::Form& form, login_state& state) {
    if (!ConfirmLoginChanges(form, state)) return;
    Description(form).SetEnabled(true);
    SetDescription(form, state, "");
    Descriptions(form).SetListIndex(-1);
    bool any = false;
    for (int i = 0; i < LoginBoxes; ++i)
        any = any || !LoginBox(form, i).text().empty();
    // Only an explicit No empties the boxes, and the question is skipped when all five are empty
    // already.
    if (any && Ask(form, "Leave current login components for new specification?",
                   platform::BoxYesNo) == platform::AnswerNo)
        EmptyBoxes(form, state);
    FocusOn(form, Description(form));
}

// Does not ask about unsaved changes: once the deletion is confirmed, the boxes are emptied and
// "changed" is cleared, so typed input goes with the entry.
void DeleteLogin(ui::Form& form, login_state& state) {
    auto& list = Descriptions(form);
    if (list.list_count() == 0) return;
    if (list.list_index() < 0) {
        Tell(form, "Select database login for deletion.", platform::BoxIconInformation);
        return;
    }
    const std::string description = list.List(list.list_index());
    if (Ask(form, "Delete '" + description + "'?", platform::BoxYesNo) != platform::AnswerYes)
        return;
    const std::string key = FindLoginKey(description, ProfileFileName);
    if (key.empty()) {
        Tell(form, "Could not find login tag for '" + description + "'.", platform::BoxIconWarning);
        return;
    }
    // An empty value is what marks a slot as free. After ITEM2 of three logins is deleted, the
    // next new login goes into ITEM2, and the others keep their keys.
    WriteLoginValue(key, "", ProfileFileName);
    // With "loading" set, LoadChosenLogin returns at once, so a click raised by the removal cannot
    // load a neighbouring entry or ask about changes.
    state.loading = true;
    list.RemoveItem(list.list_index());
    state.loading = false;
    SetDescription(form, state, "");
    Description(form).SetEnabled(true);
    EmptyBoxes(form, state);
    state.changed = false;
}

// "~" separates the stored fields: refused as it is typed. Every other key is a change.
void WatchTyping(ui::TextBox& box, login_state& state) {
    box.events.KeyPress = [&state](int& ascii) {
        if (ascii == LoginFieldSeparator) {
            ui::Beep();
            // A zero code swallows the key, so the character never reaches the text. "\" is let
            // through because a driver path may contain it.
            ascii = 0;
            return;
        }
        state.changed = true;
    };
    // A paste changes the text without keys.
    box.events.Change = [&state] {
        if (!state.filling) state.changed = true;
    };
}

void DesignLogin(ui::Form& form, DialogEnvironment& env) {
    form.caption = "Database Login Information";
    form.border_style = 3;
    form.Resize(7080, 4650);
    auto state = std::make_shared<login_state>();

    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, "fraDescription", 120, 120, 3135, 3255,
                                   "&Description");
    auto& description = Place<ui::TextBox>(form, ControlKind::TextBox, "txtDescription", 120, 300,
                                           2895, 330, "", &frame);
    description.max_length = DescriptionLength;
    auto& list = Place<ui::ListBox>(form, ControlKind::ListBox, "lstDescription", 120, 720, 2895,
                                    2340, "", &frame);
    // Sorting makes the list index differ from the slot number, which is why logins are found by
    // description and never by their position in the list.
    list.sorted = true;
    auto& save = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnSave", 120, 3540,
                                          975, 375, "Sa&ve");
    save.SetCancel(true);
    auto& remove = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnDelete", 1200,
                                            3540, 975, 375, "D&elete");
    auto& add = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnNew", 2280, 3540,
                                         975, 375, "&New");

    auto& login =
        Place<ui::Frame>(form, ControlKind::Frame, "fraLogin", 3480, 120, 3375, 2655, "Login");
    static constexpr const char* captions[LoginBoxes] = {
        "&Server:", "&User:", "&Password:", "D&river:", "D&atabase:"};
    for (int i = 0; i < LoginBoxes; ++i) {
        // Rows are 465 apart: box 0 starts at 300 and box 4 at 2160, ending at 2490 inside the
        // frame's 2655. A sixth row would not fit without a taller frame.
        const int top = 300 + 465 * i;
        Place<ui::Label>(form, ControlKind::Label, "lblLogin", 120, top + 30, 1020, 300,
                         captions[i], &login, i);
        auto& box = Place<ui::TextBox>(form, ControlKind::TextBox, "txtLogin", 1140, top, 2115, 330,
                                       "", &login, i);
        if (i == PasswordBox) box.password_char = '*';
        WatchTyping(box, *state);
    }
    WatchTyping(description, *state);
    Place<ui::CheckBox>(form, ControlKind::CheckBox, "chkSavePassword", 3600, 2940, 3000, 330,
                        "Save Pass&word")
        .SetValue(1);
    auto& close = Place<ui::CommandButton>(form, ControlKind::CommandButton, "btnClose", 5640, 3540,
                                           1215, 375, "&Close");
    close.SetDefault(true);
    // One running counter gives the whole order: 0 to 4 for the description side, 5 to 9 for the
    // login boxes, 10 for the check box and 11 for Close.
    int order = 0;
    for (const char* name : {"txtDescription", "lstDescription", "btnSave", "btnDelete", "btnNew"})
        form.Get(name).SetTabIndex(order++);
    for (int i = 0; i < LoginBoxes; ++i)
        LoginBox(form, i).SetTabIndex(order++);
    form.Get("chkSavePassword").SetTabIndex(order++);
    close.SetTabIndex(order++);

    form.events.Load = [&form, &env, state] {
        env.InitAppearance(form);
        state->loading = true;
        FillLoginList(Descriptions(form), ProfileFileName);
        state->loading = false;
        state->changed = false;
        state->activated = false;
    };
    form.events.Activate = [&form, state] {
        if (state->activated) return;
        // Set before the selection work, so a further activation raised meanwhile returns at once.
        state->activated = true;
        auto& entries = Descriptions(form);
        entries.SetListIndex(-1);
        // The tag may name the login to show. It is compared trimmed and without regard to case,
        // as the store compares descriptions; an empty or unknown tag leaves nothing selected.
        const std::string wanted = UpperCase(Trim(form.tag));
        if (wanted.empty()) return;
        for (int i = 0; i < entries.list_count(); ++i) {
            if (UpperCase(Trim(entries.List(i))) != wanted) continue;
            entries.SetListIndex(i);
            return;
        }
    };
    form.events.QueryUnload = [&form, state](bool& cancel, int) {
        if (!ConfirmLoginChanges(form, *state)) cancel = true;
    };
    list.events.Click = [&form, state] { LoadChosenLogin(form, *state); };
    save.events.Click = [&form, state] { SaveLogin(form, *state); };
    remove.events.Click = [&form, state] { DeleteLogin(form, *state); };
    add.events.Click = [&form, state] { NewLogin(form, *state); };
    close.events.Click = [&form] { ui::App().Unload(form); };
}

}  // namespace

// Only stores the builder; the controls are created when the application calls it. The environment
// is captured by reference and must outlive the registration.
void RegisterLoginForm(DialogEnvironment& env) {
    ui::App().RegisterForm(LoginFormName, [&env](ui::Form& f) { DesignLogin(f, env); });
}

}  // namespace quorin::frontend::dialogs
