// The equation dialogs' registration and the main window's items that need more than showing
// a window: the builder's kind and the fit dialog that stays loaded.
#include "frontend/dialogs/equations/equation_dialogs.h"

#include "frontend/dialogs/equations/equation_text.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {

void RegisterEquationDialogs(DialogEnvironment& env) {
    RegisterEquationBuilder(env);
    RegisterLagForms(env);
    RegisterConstraintForms(env);
    RegisterQueryForms(env);
    RegisterEstimationForms(env);
    RegisterArimaForms(env);
}

void ShowFitFromMainWindow() {
    if (!ui::App().HasDesign(FitFormName)) return;
    ui::Form& fit = ui::App().LoadForm(FitFormName);
    fit.Show(true);
}

void WireEquationMenus(ui::Form& main_form) {
    const struct {
        const char* menu;
        int kind;
    } builders[] = {
        {"mnuEqnOLS", KindOls}, {"mnuEqnNonlinear", KindNonlinear}, {"mnuEqnTwoSLS", KindTwoStage}};
    for (const auto& b : builders) {
        ui::Control* menu = main_form.Find(b.menu);
        if (menu == nullptr) continue;
        const int kind = b.kind;
        menu->events.Click = [kind] { ShowEquationBuilder(kind); };
    }
    if (ui::Control* fit = main_form.Find("mnuEqnFit"))
        fit->events.Click = [] { ShowFitFromMainWindow(); };
}

}  // namespace quorin::frontend::dialogs
