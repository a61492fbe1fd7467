// Layout helpers, boxes and term rows of the equation dialogs.
#include "frontend/dialogs/equations/equation_form_parts.h"

#include "client/srv_dialog_words.h"
#include "frontend/session/server_calls.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/message_box.h"

namespace quorin::frontend::dialogs {

using ui::ControlKind;

// Places the equation dialogs' controls at set heights, reads and writes named controls, and turns
// a parsed equation into rows for display. The layout helpers go through Place and return the new
// control by reference, so a caller can go on setting properties on it. Run and AskEngine reach
// the engine through the DialogEnvironment. DefinitionRows pairs terms with coefficients by
// position alone, so it depends on the order in which ParseEquationDump filled the lists.
ui::TextBox& EqBox(ui::Form& form, const std::string& name, const std::string& caption, int left,
                   int top, int width, ui::Control* container, int label_width) {
    // The label takes the box's name with its first three characters replaced, so txtName gets
    // lblName; a captioned box therefore needs a name of at least three characters. With the
    // default label_width of 1500 the label is 1440 wide and ends 60 before the box.
    if (!caption.empty())
        Place<ui::Label>(form, ControlKind::Label, "lbl" + name.substr(3), left, top + 30,
                         label_width - 60, 300, caption, container);
    return Place<ui::TextBox>(form, ControlKind::TextBox, name, left + label_width, top, width, 330,
                              "", container);
}

ui::CheckBox& EqCheck(ui::Form& form, const std::string& name, const std::string& caption, int left,
                      int top, int width, ui::Control* container) {
    return Place<ui::CheckBox>(form, ControlKind::CheckBox, name, left, top, width, 330, caption,
                               container);
}

ui::CommandButton& EqButton(ui::Form& form, const std::string& name, const std::string& caption,
                            int left, int top, ui::Control* container, int width) {
    return Place<ui::CommandButton>(form, ControlKind::CommandButton, name, left, top, width, 375,
                                    caption, container);
}

ui::Frame& EqFrame(ui::Form& form, const std::string& name, const std::string& caption, int left,
                   int top, int width, int height, ui::Control* container, int tab_page) {
    auto& frame = Place<ui::Frame>(form, ControlKind::Frame, name, left, top, width, height,
                                   caption, container);
    frame.tab_page = tab_page;
    return frame;
}

std::string Text(const ui::Form& form, const std::string& box, int index) {
    return form.Get<ui::TextBox>(box, index).text();
}

void SetText(ui::Form& form, const std::string& box, const std::string& text, int index) {
    form.Get<ui::TextBox>(box, index).SetText(text);
}

bool IsChecked(const ui::Form& form, const std::string& box) {
    // A value other than 1 counts as not checked.
    return form.Get<ui::CheckBox>(box).value() == 1;
}

void Focus(ui::Form& form, const std::string& control, int index) {
    ui::Control& c = form.Get(control, index);
    // A control that cannot take the focus is passed over, and the focus stays where it was.
    if (c.CanTakeFocus()) form.SetFocus(c);
}

int Box(const std::string& text, const std::string& title, std::uint32_t icon) {
    return platform::ShowMessageBox(text, title, platform::BoxOk | icon);
}

bool Run(DialogEnvironment& env, const std::string& command, int flags, std::string* output) {
    // Without a runner the command counts as failed and output is left untouched. With one, output
    // is filled even when the command failed.
    if (!env.ports.run) return false;
    bool failed = false;
    const std::string out = env.ports.run(command, flags, failed);
    if (output != nullptr) *output = out;
    return !failed;
}

std::string AskEngine(DialogEnvironment& env, const std::string& text, std::int16_t& status) {
    status = 0;
    return Trim(ServerAssign(env.session, client::ApplyDialogWords(text), status));
}

std::vector<TermRow> DefinitionRows(const EquationDefinition& def, int& restrictable) {
    std::vector<std::string> terms;
    const int fields = CountFields(def.RhsList, ';');
    for (int k = 1; k <= fields; ++k) {
        const std::string term = Trim(NthField(k, def.RhsList, ';'));
        // The blanks on both sides keep a name that merely contains FROM in one piece. The search
        // is case-sensitive, which suits RhsList because ParseEquationDump upper-cases it.
        const std::size_t from = term.find(" FROM ");
        if (from == std::string::npos) {
            terms.push_back(term);
            continue;
        }
        const std::string head = Trim(term.substr(0, from));
        LagTerm lag;
        ParseLagTerm(term, lag);
        // A lag range becomes one row a lag: "GNP FROM 0 TO 2" gives GNP, GNP.1 and GNP.2, since
        // lag 0 shows the bare head. A range whose end lies before its start gives no row.
        const long first = LeadingWhole(lag.From);
        const long last = LeadingWhole(lag.To);
        // A damaged range must not make thousands of rows.
        for (long k2 = first; k2 <= last && k2 - first < 1000; ++k2)
            terms.push_back(k2 <= 0 ? head : head + "." + std::to_string(k2));
    }
    std::vector<TermRow> rows;
    // Row i takes coefficient i, which works because a lag term has one coefficient for each lag.
    // A term beyond the end of the coefficients gets an empty text.
    for (std::size_t i = 0; i < terms.size(); ++i)
        rows.push_back({terms[i], i < def.RhsCoefficients.size() ? def.RhsCoefficients[i] : ""});
    if (def.Constant) rows.push_back({"CONSTANT", def.ConstantCoefficient});
    // The first seasonal coefficient belongs to season 2, hence the offset of 2.
    for (std::size_t i = 0; i < def.SeasonalCoefficients.size(); ++i)
        rows.push_back({"SEASONAL " + std::to_string(i + 2), def.SeasonalCoefficients[i]});
    // Must be counted here, after the seasonal rows and before the AR and MA rows are added.
    restrictable = static_cast<int>(rows.size());
    for (std::size_t i = 0; i < def.ArCoefficients.size(); ++i)
        rows.push_back({"AR " + std::to_string(i + 1), def.ArCoefficients[i]});
    for (std::size_t i = 0; i < def.MaCoefficients.size(); ++i)
        rows.push_back({"MA " + std::to_string(i + 1), def.MaCoefficients[i]});
    return rows;
}

std::string MethodState(int method) {
    switch (method) {
        case 0:
            return "Is Not Fit";
        case 1:
            return "Is An Identity";
        case 2:
            return "Is Stochastic";
        case 3:
            return "Is Imposed";
        default:
            return "";
    }
}

}  // namespace quorin::frontend::dialogs
