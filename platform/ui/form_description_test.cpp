// Forms described as text: what a description builds, and the descriptions it refuses with
// the line, form, control and property named.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/form_description.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::ui {
namespace {

// Gives the tests App(), where they register a design and load a form from it, so that
// descriptions are read on the same path a program takes.
class FormDescriptionTest : public testing::UiTest {};

// In a raw string the "\t" in the List line stays a backslash and a "t", so the description reader
// has to turn it into TABs. The line starting with an apostrophe checks that comments are skipped
// between properties and controls.
constexpr const char* Connect = R"(Form frmConnect
    Caption = QUORIN Connection
    HelpContextID = 15300
    Height = 2400
' the connection options
Begin Frame fraOptions
    Caption = Connection Options
Begin TextBox txtTimeOut In fraOptions
    Text = 60
Begin CheckBox chkWindowsOnly
    Caption = Windows &Only
    Value = 1
Begin OptionButton optKind(0) In fraOptions
Begin OptionButton optKind(1) In fraOptions
    Value = True
Begin ComboBox cmbHold
    List = 0\t1\t2
Begin CommandButton btnOK
    Default = True
)";

TEST_F(FormDescriptionTest, ADescriptionBuildsTheFormItNames) {
    App().RegisterForm("frmConnect", DesignFromText(Connect));
    Form& form = App().LoadForm("frmConnect");
    EXPECT_EQ(form.caption, "QUORIN Connection");
    EXPECT_EQ(form.help_context_id, 15300);
    EXPECT_EQ(form.height(), 2400);
    EXPECT_EQ(form.Get("txtTimeOut").container(), &form.Get("fraOptions"));
    // The name is written in lower case on purpose: lookup must ignore case.
    EXPECT_EQ(form.Get<TextBox>("txttimeout").text(), "60");
    EXPECT_EQ(form.Get<CheckBox>("chkWindowsOnly").value(), 1);
    EXPECT_TRUE(form.Get<OptionButton>("optKind", 1).value());
    // Two TABs separate three entries.
    EXPECT_EQ(form.Get<ComboBox>("cmbHold").list_count(), 3);
    EXPECT_EQ(form.default_button(), &form.Get("btnOK"));
    std::string dump = DumpForm(form);
    // The dump writes the kind in capitals although the description said "TextBox"; the reader
    // takes either.
    EXPECT_NE(dump.find("Begin TEXTBOX txtTimeOut In fraOptions\n"), std::string::npos);
    // The doubled backslashes mean that the dump must hold the escape itself, not a TAB.
    EXPECT_NE(dump.find("    List = 0\\t1\\t2\n"), std::string::npos);
    EXPECT_NE(dump.find("    HelpContextID = 15300\n"), std::string::npos);
}

TEST_F(FormDescriptionTest, BadDescriptionsAreRefusedByLineAndNameAndLoadNothing) {
    struct Case {
        const char* text;
        int code;
        const char* names;
    };
    // Each case gives a description, the expected error code and a part of the message. ListIndex
    // = 2 fails because the list is still empty, and "Caption = x" because no Form line comes
    // before it.
    const Case cases[] = {
        {"Form frmBad\nBegin Gauge ggeProgress\n", ErrorUnknownKind, "line 2: frmBad.ggeProgress"},
        {"Form frmBad\nBegin TextBox txt\n    Colour = 1\n", ErrorUnknownProperty,
         "line 3: frmBad.txt.Colour"},
        {"Form frmBad\nBegin CheckBox chk\n    Value = 7\n", ErrorInvalidValue,
         "line 3: frmBad.chk.Value"},
        {"Form frmBad\n    Shape = round\n", ErrorUnknownProperty, "line 2: frmBad.Shape"},
        {"Form frmBad\nBegin TextBox txt In fraNone\n", ErrorUnknownProperty,
         "line 2: frmBad.fraNone"},
        {"Form frmOther\n", ErrorInvalidValue, "line 1"},
        {"Form frmBad\nBegin ListBox lst\n    ListIndex = 2\n", ErrorInvalidIndex,
         "line 3: frmBad.lst.ListIndex"},
        {"Caption = x\n", ErrorInvalidValue, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same name is registered again on every pass, so each load has to use the newest
        // design. Registration stands outside the try block because only loading is expected to
        // throw.
        App().RegisterForm("frmBad", DesignFromText(c.text));
        try {
            App().LoadForm("frmBad");
            ADD_FAILURE() << "not refused";
        } catch (const UiError& e) {
            EXPECT_EQ(e.code(), c.code);
            // Looks for a part of the message, so the wording after the line and the names may
            // change without breaking the test.
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
        // A refused load must not leave a half-built form behind under its name.
        EXPECT_EQ(App().FindForm("frmBad"), nullptr);
    }
}

}  // namespace
}  // namespace quorin::ui
