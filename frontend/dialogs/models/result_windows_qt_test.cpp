// The result windows in real windows: the compare window in both modes, the residual display
// and the change tool, on the Qt backend against a real engine with a solved model. The partner
// dialogs are answered by a timer as a user would; each window is saved as a PNG with its
// chart, the change tool after a scripted edit and Update.
#define QT_NO_KEYWORDS
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "frontend/dialogs/common/dialog_qt_test_util.h"
#include "frontend/dialogs/equations/equation_form_parts.h"
#include "frontend/dialogs/models/model_dialogs.h"
#include "frontend/dialogs/models/result_forms.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/real_window_test_util.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::dialogs {
namespace {

using testing::qt_backend;

// Fixture that drives the real windows without a user. Answers are queued as timers before a
// window is shown, because the modal dialog it opens holds up the test body until it is closed;
// the timers keep firing meanwhile. The pictures taken here are added to pictures_saved_, which
// the test checks at its end.
class ResultWindowsQtTest : public testing::EngineDialogsQtTest {
  protected:
    std::string PictureFolder() const override { return QUORIN_MODELS_QT_OUTPUT; }
    void RegisterDialogs(DialogEnvironment& env) override {
        RegisterModelDialogs(env);
        RegisterResultWindows(env, ResultWindowPorts{});
    }
    // Once the modal dialog shows: its picture, then the user's answer.
    void AnswerWhenShown(const std::string& form_name, const std::string& png,
                         std::function<void(ui::Form&)> answer) {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        // The timer keeps ticking after the dialog is answered, so this shared flag limits it to
        // one picture and one answer. It is set before Settle and the answer run, so a tick that
        // arrives during either finds the work already taken.
        auto done = std::make_shared<bool>(false);
        // Captures by value, since the form name, picture name and answer must outlive this call.
        QObject::connect(timer.get(), &QTimer::timeout, [=, this] {
            ui::Form* form = ui::App().FindForm(form_name);
            if (*done || form == nullptr || !form->visible() || qt_backend->WindowId(*form) == 0)
                return;
            *done = true;
            qt_backend->Settle();
            // The picture comes before the answer, which usually closes the dialog.
            pictures_saved_ += qt_backend->Screenshot(*form, Picture(png)) ? 1 : 0;
            answer(*form);
        });
        timer->start();
        // Holds the timer after this function returns; without this reference it would be
        // destroyed here and never fire.
        timers_.push_back(timer);
    }
    // Message boxes are pressed away with their default button while the test runs.
    void DismissBoxes() {
        // Has no done flag, unlike AnswerWhenShown, because it has to close every box that turns
        // up during the test.
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(50);
        QObject::connect(timer.get(), &QTimer::timeout, [] {
            if (QMessageBox* box = ui::testing::ShownMessageBox()) box->accept();
        });
        timer->start();
        timers_.push_back(timer);
    }
    // Calls the Click handler directly, without a mouse event or a check that the control is
    // enabled. A control without a handler is passed over silently, so the checks that follow have
    // to show that the press worked.
    static void Press(ui::Form& form, const std::string& control) {
        if (auto& click = form.Get(control).events.Click) click();
    }
};

TEST_F(ResultWindowsQtTest, EveryWindowWithDataAndChart) {
    for (const char* command : {"SET FREQUENCY ANNUAL;",
                                "SET PERIOD 2000 2005;",
                                "SERIES G = 10, 11, 12, 13, 14, 15;",
                                "SERIES I = 5, 5, 6, 6, 7, 7;",
                                "SERIES Y = 60, 62, 64, 66, 68, 70;",
                                "SERIES C = 45, 46, 47, 48, 49, 50;",
                                "SERIES T = 12, 12, 13, 13, 14, 14;",
                                "SERIES X = 1, 3, 2, 5, 4, 6;",
                                "SERIES W = 2.5, 6.1, 4.4, 10.2, 8.1, 12.9;",
                                "EQUATION W W = X;",
                                "SET EQUATION EQNNAME W;",
                                "FIT;",
                                "SET EQUATION AUTOFIT NO;",
                                "EQUATION <CONSTANT NO> C C = (10 + 0.6 * (Y - T));",
                                "EQUATION <CONSTANT NO> T T = (0.1 * Y + 0.0005 * Y * Y);",
                                "EQUATION <CONSTANT NO> Y Y = (C + I + G);",
                                "EQUATION <CONSTANT NO> I I = (2 + 0.1 * Y[-1]);",
                                "MODEL <VERSION=V1 AUTO NO> SMALL 'Small model' = C, T, Y, I;",
                                "SET MODEL MODNAME SMALL.V1;",
                                "COMPILE;",
                                "SET PERIOD 2001 2005;",
                                "SOLVE;",
                                "SET EQUATION EQNNAME W;"})
        Engine(command);
    // Started before the first window opens, since a message box shown by a handler would
    // otherwise wait for a user.
    DismissBoxes();

    // The solution comparison.
    AnswerWhenShown(CompareSoluFormName, "CompareSolu", [](ui::Form& dialog) {
        dialog.Get<ui::ComboBox>("cboSeries").SetListIndex(2);
        Press(dialog, "btnOK");
    });
    ui::Form& solution = ui::App().LoadForm(CompareToolFormName);
    // One form serves both comparisons, and its caption selects the mode, so it has to be set
    // before Show.
    solution.caption = CompareSoluCaption;
    solution.Show();
    // The output label is filled once the dialog's answer has been worked through, so waiting for
    // it keeps the picture from being taken too early.
    ASSERT_TRUE(PumpUntil([&] { return !solution.Get("lblCompareOutput").caption.empty(); }));
    Snap(solution, "CompareTool_Solution");
    // The same form name is loaded again below for the other mode, so this window goes first.
    ui::App().Unload(solution);

    // Actual against predicted.
    AnswerWhenShown(CompareActPredFormName, "CompareActPred", [](ui::Form& dialog) {
        SetText(dialog, "txtSeries", "W");
        SetText(dialog, "txtBaseline", "A");
        Press(dialog, "btnOK");
    });
    ui::Form& actual = ui::App().LoadForm(CompareToolFormName);
    actual.caption = CompareActPredCaption;
    actual.Show();
    ASSERT_TRUE(PumpUntil([&] { return !actual.Get("lblCompareOutput").caption.empty(); }));
    Snap(actual, "CompareTool_ActualPredicted");
    ui::App().Unload(actual);

    // The residual display of W, with the actual and predicted chart.
    ui::Form& residuals = ui::App().LoadForm(EqnResiDisplayFormName);
    residuals.Show();
    // The four rows are the period header, ACTUAL, PREDICT and RESIDUAL.
    ASSERT_TRUE(PumpUntil([&] { return residuals.Get<ui::Grid>("MyGrid").rows() == 4; }));
    Snap(residuals, "EqnResiDisplay_Residuals");
    // The graph buttons share one name and differ by index, which Press does not take, so the
    // handler is called here.
    if (auto& click = residuals.Get("btnGraph", 1).events.Click) click();
    Snap(residuals, "EqnResiDisplay_Actual");
    ui::App().Unload(residuals);

    // The change tool: an INCREASE of 5 in the second period, then Update.
    AnswerWhenShown(ChangeSoluFormName, "ChangeSolu", [](ui::Form& dialog) {
        dialog.Get<ui::ComboBox>("cboSeries").SetListIndex(0);
        // Index 1 is DIFF in TransformWords, and index 1 on the next line is INCREASE in
        // ChangeMethodWords, the word the wait below looks for.
        dialog.Get<ui::ComboBox>("cboTransform").SetListIndex(1);
        dialog.Get<ui::ComboBox>("cboChange").SetListIndex(1);
        Press(dialog, "btnOK");
    });
    ui::Form& tool = ui::App().LoadForm(ChangeToolFormName);
    tool.Show();
    auto& grid = tool.Get<ui::Grid>("MyGrid");
    ASSERT_TRUE(PumpUntil([&] { return grid.TextMatrix(5, 0) == "INCREASE Values"; }));
    // Row 5 takes the change values and column 0 holds labels, so column 2 is the second period.
    grid.SetRow(5);
    grid.SetCol(2);
    SetText(tool, "txtCellValue", "5");
    // 13 is the carriage return, so this commits the typed text as Enter would: "5" becomes "5.00"
    // in the grid, and the edit makes Update available.
    int enter = 13;
    tool.Get("txtCellValue").events.KeyPress(enter);
    EXPECT_EQ(grid.TextMatrix(5, 2), "5.00");
    EXPECT_TRUE(tool.Get("btnUpdate").enabled());
    Snap(tool, "ChangeTool_Edited");
    Press(tool, "btnUpdate");
    // Update switches itself off once the change is written, until another edit is made.
    EXPECT_FALSE(tool.Get("btnUpdate").enabled());
    Snap(tool, "ChangeTool_Updated");
    Press(tool, "btnClose");
    // Three pictures come from the answered dialogs and six from the Snap calls, so a lower count
    // means that a window was not captured.
    EXPECT_EQ(pictures_saved_, 9);
}

}  // namespace
}  // namespace quorin::frontend::dialogs
