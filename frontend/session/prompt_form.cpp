// frmPrompt laid out in twips. Its place on the screen is kept in WQUORIN.INI [PromptBox].
#include "frontend/session/prompt_form.h"

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Builds the prompt dialog and runs it as one call that takes a text and returns the answer. The
// form's tag carries both: ShowPromptForm puts the prompt there, ShowAs picks the layout from it,
// and the buttons overwrite it with the answer before hiding the form. The form is therefore
// hidden first and unloaded only after the tag has been read.
constexpr int DesignLeft = 1500;
constexpr int DesignTop = 1500;
// Indexed by the option button's number, so the order must match the captions in DesignPromptForm.
const char* const Actions[] = {"ABORT", "SUSPEND", "CONTINUE"};

// T must be the class that belongs to kind. An index of 0 or more is for controls that share a
// name, such as the three optAction buttons.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// The form as the Tag asks: the error question or a value prompt.
void ShowAs(ui::Form& form) {
    auto& frame = form.Get<ui::Frame>("fraAction");
    auto& label = form.Get<ui::Label>("lblPromptString");
    auto& answer = form.Get<ui::TextBox>("txtAnswer");
    auto& cancel = form.Get<ui::CommandButton>("cmdCancel");
    if (UpperCase(Trim(form.tag)) == ErrorActionPrompt) {
        form.caption = "QUORIN Error - See Output For Details";
        cancel.visible = false;
        label.visible = false;
        answer.visible = false;
        frame.visible = true;
        form.Get<ui::OptionButton>("optAction", 0).SetValue(true);
    } else {
        form.caption = "QUORIN Prompt";
        label.caption = form.tag;
        frame.visible = false;
        // Matches anywhere and in either case, so "Enter password:" masks the typed characters
        // with '*'.
        const std::string upper = UpperCase(form.tag);
        const bool secret = upper.find("USERID") != std::string::npos ||
                            upper.find("PASSWORD") != std::string::npos;
        answer.password_char = secret ? '*' : 0;
        cancel.visible = true;
        label.visible = true;
        answer.visible = true;
    }
}

}  // namespace

void DesignPromptForm(ui::Form& form) {
    form.caption = "QUORIN Prompt";
    form.border_style = 3;
    form.left = DesignLeft;
    form.top = DesignTop;
    form.Resize(5400, 2700);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraAction", 120, 120, 5040, 1500);
    frame.caption = "Action";
    const char* captions[] = {"&Abort command processing", "&Suspend command processing",
                              "&Continue command processing"};
    for (int i = 0; i < 3; ++i) {
        auto& option = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optAction",
                                               240, 300 + i * 400, 4600, 330, &frame, i);
        option.caption = captions[i];
        // The choice goes into the answer box even while that is hidden, so OK reads its result
        // from one place in both layouts. The index is captured by value because the loop variable
        // is gone when the click comes.
        option.events.Click = [&form, i] {
            form.Get<ui::TextBox>("txtAnswer").SetText(Actions[i]);
        };
    }
    auto& label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblPromptString", 120, 120, 5040, 900);
    label.caption = "Value Needed...";
    label.word_wrap = true;
    auto& answer =
        Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtAnswer", 120, 1140, 5040, 330);
    (void)answer;
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", 1320, 1800,
                                        1200, 400);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel", 2760,
                                            1800, 1200, 400);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    frame.SetTabIndex(0);
    answer.SetTabIndex(1);
    ok.SetTabIndex(2);
    cancel.SetTabIndex(3);

    ok.events.Click = [&form] {
        form.tag = form.Get<ui::TextBox>("txtAnswer").text();
        form.Hide();
    };
    // An empty tag is the answer for Cancel, so callers cannot tell it from OK with nothing typed.
    cancel.events.Click = [&form] {
        form.tag = "";
        form.Hide();
    };
    form.events.Load = [&form] {
        form.left = ProfileReadInt("PromptBox", "Left", DesignLeft, ProfileFileName);
        form.top = ProfileReadInt("PromptBox", "Top", DesignTop, ProfileFileName);
    };
    // The layout is chosen when the form is sized, so the tag must hold the prompt by then.
    form.events.Resize = [&form] { ShowAs(form); };
    // Closing from the window's menu is turned into Cancel: the unload is stopped, and the form
    // survives until ShowPromptForm has read the tag. Its own Unload call comes with another mode
    // and goes through.
    form.events.QueryUnload = [&form](bool& cancel_unload, int mode) {
        if (mode == ui::UnloadFromControlMenu) {
            form.tag = "";
            form.Hide();
            cancel_unload = true;
        }
    };
    form.events.Unload = [&form](bool&) {
        ProfileWriteString("PromptBox", "Left", std::to_string(form.left), ProfileFileName);
        ProfileWriteString("PromptBox", "Top", std::to_string(form.top), ProfileFileName);
    };
}

void RegisterPromptForm() {
    // Makes repeated calls harmless, so ShowPromptForm can register on each use.
    if (!ui::App().HasDesign(PromptFormName))
        ui::App().RegisterForm(PromptFormName, DesignPromptForm);
}

std::string ShowPromptForm(const std::string& prompt) {
    RegisterPromptForm();
    ui::Form& form = ui::App().LoadForm(PromptFormName);
    // Set after loading and before showing, since the layout depends on it.
    form.tag = prompt;
    form.Show(true);
    // Copied before the unload, after which the form must no longer be used.
    std::string answer = form.tag;
    ui::App().Unload(form);
    return answer;
}

}  // namespace quorin::frontend
