// The option class dialogs' table and their one window pattern (class_dialogs.h).

#include "frontend/dialogs/options/class_dialogs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "client/srv_dialog_words.h"
#include "frontend/dialogs/options/get_path_form.h"
#include "frontend/dialogs/options/option_texts.h"
#include "frontend/session/execute_loop.h"
#include "frontend/session/server_calls.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend::options {

namespace {

// Builds, fills and submits the option windows listed in the Dialogs table, where each row
// supplies the functions for one window. RegisterClassDialogs hands each row to the UI, and
// DesignClassDialog lays out the controls and wires OK, Cancel and Load. On Load the current
// server setting is read and spread over the controls. On OK the row's text function turns the
// controls into command words, which are either stored in a slot of the shared OptionDialogMode or
// sent to the server. After sending, the setting is read back and compared with the row's expected
// fields, so field numbers must agree between the show and expected functions.
constexpr int LineHeight = 330;

// ---- controls

ui::CheckBox& AddCheck(ui::Form& form, const std::string& name, const char* caption, int left,
                       int top, int width, bool design, ui::Control* frame = nullptr,
                       int index = -1) {
    // The index places the box in a control array, as with the seven chkDay boxes. The default of
    // -1 matches the default in Ticked and Tick, so a box made without an index is found without
    // one.
    auto& box = Place<ui::CheckBox>(form, ui::ControlKind::CheckBox, name, left, top, width,
                                    LineHeight, frame, index);
    box.caption = caption;
    box.SetValue(design ? 1 : 0);
    return box;
}

// The option buttons of one frame, elements 0 … n-1 of one array (or from `first`), one under
// another; `design` is selected.
void AddOptions(ui::Form& form, ui::Frame& frame, const std::string& name,
                std::span<const char* const> captions, int design, int first = 0, int width = 0) {
    // The button's position follows i while its array index follows first + i. With first = 1 the
    // top button still sits at 260 but is element 1, and design must be given in the same
    // numbering: for the interpolation buttons, design 5 selects captions[4], Prorate.
    for (std::size_t i = 0; i < captions.size(); ++i) {
        const int index = first + static_cast<int>(i);
        auto& button = Place<ui::OptionButton>(
            form, ui::ControlKind::OptionButton, name, 120, 260 + static_cast<int>(i) * 300,
            width > 0 ? width : frame.width - 240, 300, &frame, index);
        button.caption = captions[i];
        if (index == design) button.SetValue(true);
    }
}

// Places a text box and, if label is not null, a label to its left. Without a label the box starts
// at left itself and label_width is ignored. The returned reference lets the caller attach events.
ui::TextBox& AddTextBox(ui::Form& form, const std::string& name, const char* label, int left,
                        int top, int label_width, int box_width, const std::string& design = "",
                        ui::Control* frame = nullptr) {
    if (label != nullptr) {
        // The label's name swaps the three-letter prefix, so txtLimit gets lblLimit. The name must
        // therefore have at least three characters, because substr throws beyond the end.
        auto& caption = Place<ui::Label>(form, ui::ControlKind::Label, "lbl" + name.substr(3), left,
                                         top + 40, label_width, 300, frame);
        caption.caption = label;
    }
    auto& box = Place<ui::TextBox>(form, ui::ControlKind::TextBox, name,
                                   left + (label != nullptr ? label_width : 0), top, box_width,
                                   LineHeight, frame);
    box.SetText(design);
    return box;
}

// Only the value 1 counts as ticked; any other value reads as off.
bool Ticked(ui::Form& form, const std::string& name, int index = -1) {
    return form.Get<ui::CheckBox>(name, index).value() == 1;
}

void Tick(ui::Form& form, const std::string& name, bool on, int index = -1) {
    form.Get<ui::CheckBox>(name, index).SetValue(on ? 1 : 0);
}

std::string Text(ui::Form& form, const std::string& name) {
    return form.Get<ui::TextBox>(name).text();
}

void SetText(ui::Form& form, const std::string& name, const std::string& text) {
    form.Get<ui::TextBox>(name).SetText(text);
}

// Writes a switch in the server's command form with its own leading space, so results can be
// appended directly: Partial gives " Partial" when on and " Partial No" when off.
std::string YesNo(bool on, const char* word) {
    return std::string(" ") + word + (on ? "" : " No");
}

// Gives the form in which a switch is compared with the settings reply, unlike YesNo, which gives
// the form used in commands.
std::string Flag(bool on) {
    return on ? "1" : "0";
}

// ---- Set Calculation Options

void DesignCalculation(ui::Form& form) {
    auto& frame = AddFrame(form, "fraMissing", "Missing Observations", 120, 60, 4200, 1000);
    // The box has no label because the frame's caption already names it; the label width of 0 is
    // then unused.
    AddTextBox(form, "txtMissing", nullptr, 180, 360, 0, 720, "0", &frame);
    auto& bar = Place<ui::ScrollBar>(form, ui::ControlKind::HScrollBar, "hsbMissing", 1020, 380,
                                     3000, 290, &frame);
    bar.min = 0;
    bar.max = 99;
    bar.large_change = 10;
    // The box is fetched again by name because the reference returned by AddTextBox was not kept.
    // The bar's range and page step are set before the two are tied together.
    LinkBoxAndBar(form.Get<ui::TextBox>("txtMissing"), bar);
}

// Fields in a settings reply are separated by semicolons and addressed by number, here field 1,
// the same number CalculationFields uses for the check after sending.
void ShowCalculation(ui::Form& form, const std::string& reply) {
    SetText(form, "txtMissing", NthField(1, reply, ';'));
}

// With the design value this gives "Calculation Missing 0". The box text goes in as typed; the Set
// word and the closing semicolon are added later by Ok.
built_text CalculationText(ui::Form& form, const ServerSession&) {
    return Built("Calculation Missing " + Text(form, "txtMissing"));
}

std::vector<expected_field> CalculationFields(ui::Form& form) {
    return {{1, Text(form, "txtMissing"), "Missing Observations"}};
}

// ---- Set Calendar Options

constexpr std::array<const char*, 7> DayCaptions = {
    "&Monday", "&Tuesday", "&Wednesday", "T&hursday", "&Friday", "&Saturday", "S&unday"};
// The position in this list is the value stored as month_end: January is 0 and February is 1.
// Reordering the captions would change the meaning of field 4.
constexpr std::array<const char*, 2> MonthCaptions = {"&January", "Fe&bruary"};

void DesignCalendar(ui::Form& form) {
    // A default-constructed CalendarOptions supplies the starting values, and these stay on screen
    // if the settings reply is empty when the window loads.
    const CalendarOptions design;
    auto& days = AddFrame(form, "fraDays", "Active Days", 120, 60, 1800, 2460);
    // The array index of each box is its position in CalendarOptions::days, which ReadCalendar and
    // ShowCalendar rely on.
    for (std::size_t d = 0; d < DayCaptions.size(); ++d)
        AddCheck(form, "chkDay", DayCaptions[d], 120, 260 + static_cast<int>(d) * 300, 1560,
                 design.days[d], &days, static_cast<int>(d));
    auto& week = AddFrame(form, "fraWeekEnd", "Week Ending Day", 2040, 60, 1800, 2460);
    AddOptions(form, week, "optWeekEnd", WeekEndNames, design.week_end);
    auto& month = AddFrame(form, "fraMonth", "Bimonthly Ending Month", 3960, 60, 2400, 900);
    AddOptions(form, month, "optMonth", MonthCaptions, design.month_end);
    auto& lunar = AddFrame(form, "fraLunar", "Lunar Cycle", 3960, 1080, 2400, 1000);
    AddTextBox(form, "txtLunarDay", "&Date (yy:mm:dd):", 120, 300, 1440, 780, design.lunar, &lunar);
    AddCheck(form, "chkNotation", "&Colons In Dates Imply YY:MM:DD Notation", 120, 2640, 6000,
             design.notation);
}

// Collects the controls into one value, so that CalendarText and CalendarFields work from the same
// reading of the window.
CalendarOptions ReadCalendar(ui::Form& form) {
    CalendarOptions o;
    for (std::size_t d = 0; d < o.days.size(); ++d)
        o.days[d] = Ticked(form, "chkDay", static_cast<int>(d));
    // A negative result from Chosen becomes 0, so week_end is never below the first button's
    // index. The month below is treated in the same way.
    o.week_end = std::max(0, Chosen(form, "optWeekEnd"));
    o.lunar = Text(form, "txtLunarDay");
    o.month_end = std::max(0, Chosen(form, "optMonth"));
    o.notation = Ticked(form, "chkNotation");
    return o;
}

// The reverse of ReadCalendar: the reply is parsed into CalendarOptions first, and the same
// control names and indexes are then written.
void ShowCalendar(ui::Form& form, const std::string& reply) {
    const CalendarOptions o = CalendarFromReply(reply);
    for (std::size_t d = 0; d < o.days.size(); ++d)
        Tick(form, "chkDay", o.days[d], static_cast<int>(d));
    Choose(form, "optWeekEnd", o.week_end);
    SetText(form, "txtLunarDay", o.lunar);
    Choose(form, "optMonth", o.month_end);
    Tick(form, "chkNotation", o.notation);
}

built_text CalendarText(ui::Form& form, const ServerSession&) {
    const OptionText t = CalendarOptionText(ReadCalendar(form));
    // CalendarOptionText decides whether the choices can be expressed. The focus name chkDay is a
    // control array, so Ok finds no single control under it and falls back to element 0, the
    // Monday box.
    if (!t.refusal.empty()) return Refused(t.refusal, platform::BoxIconError, "chkDay");
    return Built(t.text);
}

// Lists what the server should report after the command. Numbers are those of the Calendar
// setting's fields; 6 to 8 of the same setting belong to the conversion dialog.
std::vector<expected_field> CalendarFields(ui::Form& form) {
    const CalendarOptions o = ReadCalendar(form);
    std::string days;
    // The comma is added only before the second and later days, so the list has no leading
    // separator, and it is empty when no day is ticked.
    for (std::size_t d = 0; d < o.days.size(); ++d)
        if (o.days[d]) days += (days.empty() ? "" : ",") + UpperCase(DayNames[d]);
    std::vector<expected_field> fields = {
        {1, days, "Active Days", FieldKind::List},
        {2, std::to_string(o.week_end), "Week Ending Day"},
        {4, std::to_string(o.month_end), "Bimonthly Ending Month"},
        {5, Flag(o.notation), "Notation"},
    };
    // An empty lunar date is left out of the list, so it is not compared with whatever the server
    // holds.
    if (!o.lunar.empty()) fields.push_back({3, o.lunar, "Lunar Date", FieldKind::Date});
    return fields;
}

// ---- Set Frequency Conversion Options (the calendar class's last three fields)

constexpr std::array<const char*, 9> CollapseWords = {
    "Empty", "Total", "Average", "Minimum", "Maximum", "First", "Last", "Range", "Spread"};
// Must stay in step with CollapseWords: the button's index picks the word sent to the server and
// is also the number compared with field 6.
constexpr std::array<const char*, 9> CollapseCaptions = {
    "&Empty: Total (None For Print / Tabulate)",
    "&Total",
    "&Average",
    "M&inimum",
    "Ma&ximum",
    "&First",
    "&Last",
    "&Range",
    "S&pread"};
// Interpolation buttons are elements 1 to 7.
constexpr std::array<const char*, 7> InterpolateWords = {
    "Spline", "Repeat", "Linear", "Geometric", "Prorate", "Lagrange", "Pattern"};
// Caption i belongs to button i + 1 and to InterpolateWords[i], so all three must be kept in the
// same order.
constexpr std::array<const char*, 7> InterpolateCaptions = {
    "C&ubic Spline", "Re&peat",     "Li&near",        "Ge&ometric",
    "Pr&orate",      "La&grangian", "Pattern &Series"};

void DesignConversion(ui::Form& form) {
    auto& collapse = AddFrame(form, "fraCollapse", "Collapse Method", 120, 60, 3900, 3000);
    AddOptions(form, collapse, "optCollapse", CollapseCaptions, 0);
    auto& interpolate =
        AddFrame(form, "fraInterpolate", "Interpolation Method", 4140, 60, 2400, 2400);
    // The last two arguments are the selected index and the first index, so the buttons are 1 to 7
    // and number 5, Prorate, starts selected.
    AddOptions(form, interpolate, "optInterpolate", InterpolateCaptions, 5, 1);
    AddCheck(form, "chkPartial", "&Convert Missing Beginning And End Periods", 120, 3180, 6400,
             true);
}

// Reads fields 6 to 8 of the Calendar reply. The numbers are used as button indexes without
// adjustment because the interpolation array already starts at 1.
void ShowConversion(ui::Form& form, const std::string& reply) {
    Choose(form, "optCollapse", IntSettingField(6, reply));
    Choose(form, "optInterpolate", IntSettingField(7, reply));
    Tick(form, "chkPartial", IntSettingField(8, reply) == 1);
}

built_text ConversionText(ui::Form& form, const ServerSession&) {
    const int collapse = std::max(0, Chosen(form, "optCollapse"));
    // The lower bound of 1 keeps the subscript below from going under zero, since the word list
    // starts at 0 while the buttons start at 1. Button 5 gives InterpolateWords[4], Prorate. With
    // the design values the whole text is "Calendar Collapse Empty Interpolate Prorate Partial".
    const int interpolate = std::max(1, Chosen(form, "optInterpolate"));
    return Built(std::string("Calendar Collapse ") +
                 CollapseWords[static_cast<std::size_t>(collapse)] + " Interpolate " +
                 InterpolateWords[static_cast<std::size_t>(interpolate - 1)] +
                 YesNo(Ticked(form, "chkPartial"), "Partial"));
}

// Applies the same lower bounds as ConversionText, so the numbers expected back describe the words
// that were sent.
std::vector<expected_field> ConversionFields(ui::Form& form) {
    return {
        {6, std::to_string(std::max(0, Chosen(form, "optCollapse"))), "Collapse Method"},
        {7, std::to_string(std::max(1, Chosen(form, "optInterpolate"))), "Interpolation Method"},
        {8, Flag(Ticked(form, "chkPartial")), "Convert Missing Beginning And End Periods"}};
}

// ---- Set Databank Options

constexpr std::array<const char*, 3> ModifyCaptions = {
    "Update It With &New Values", "Update &Missing Values Only", "&Recreate It With New Values"};
// Each entry carries its own leading space and the Modify keyword, and its position matches both
// ModifyCaptions and field 4 of the reply.
constexpr std::array<const char*, 3> ModifyWords = {" Modify Update", " Modify Extend",
                                                    " Modify Replace"};

void DesignDatabank(ui::Form& form) {
    AddCheck(form, "chkOverwrite", "&Overwrite Existing Objects", 120, 120, 3600, true);
    // This pair of buttons drives the Create word: Update It means Create No, and Report An Error
    // means Create. The pair in the next frame drives Update in the same way, with Create It
    // meaning Update No.
    auto& exists =
        AddFrame(form, "fraCreate", "If Named Series Already Exists:", 120, 540, 3000, 960);
    // The two choices are separately named buttons rather than one array, so they are read with
    // Selected instead of Chosen.
    auto& update_it = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optCreateNo",
                                              120, 260, 2760, 300, &exists);
    update_it.caption = "&Update It";
    update_it.SetValue(true);
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optCreateYes", 120, 560, 2760,
                            300, &exists)
        .caption = "Report An &Error";
    auto& missing =
        AddFrame(form, "fraUpdate", "If Named Series Does NOT Exist:", 3240, 540, 3000, 960);
    auto& create_it = Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optUpdateNo",
                                              120, 260, 2760, 300, &missing);
    create_it.caption = "&Create It";
    create_it.SetValue(true);
    Place<ui::OptionButton>(form, ui::ControlKind::OptionButton, "optUpdateYes", 120, 560, 2760,
                            300, &missing)
        .caption = "Report An Erro&r";
    auto& modify = AddFrame(form, "fraModify", "When Modifying A Series:", 120, 1620, 6120, 1260);
    AddOptions(form, modify, "optModify", ModifyCaptions, 0);
    AddTextBox(form, "txtLimit", "&Limit:", 120, 3000, 900, 960, "500");
}

bool Selected(ui::Form& form, const std::string& name) {
    return form.Get<ui::OptionButton>(name).value();
}

// Only the wanted button of each pair is set. Its partner is not cleared here, so the switch-over
// relies on option buttons in one frame excluding each other. Any field value other than 1 picks
// the No button.
void ShowDatabank(ui::Form& form, const std::string& reply) {
    Tick(form, "chkOverwrite", IntSettingField(1, reply) == 1);
    form.Get<ui::OptionButton>(IntSettingField(2, reply) == 1 ? "optCreateYes" : "optCreateNo")
        .SetValue(true);
    form.Get<ui::OptionButton>(IntSettingField(3, reply) == 1 ? "optUpdateYes" : "optUpdateNo")
        .SetValue(true);
    Choose(form, "optModify", IntSettingField(4, reply));
    SetText(form, "txtLimit", NthField(5, reply, ';'));
}

// With the design values this gives "Databank Overwrite Create No Update No Modify Update Limit
// 500".
built_text DatabankText(ui::Form& form, const ServerSession&) {
    std::string t = Ticked(form, "chkOverwrite") ? "Databank Overwrite" : "Databank Overwrite No";
    t += YesNo(Selected(form, "optCreateYes"), "Create");
    t += YesNo(Selected(form, "optUpdateYes"), "Update");
    t += ModifyWords[static_cast<std::size_t>(std::max(0, Chosen(form, "optModify")))];
    // An empty limit drops the Limit word altogether, and DatabankFields leaves out field 5 on the
    // same condition.
    if (const std::string limit = Text(form, "txtLimit"); !limit.empty()) t += " Limit " + limit;
    return Built(t);
}

std::vector<expected_field> DatabankFields(ui::Form& form) {
    std::vector<expected_field> fields = {
        {1, Flag(Ticked(form, "chkOverwrite")), "Overwrite"},
        {2, Flag(Selected(form, "optCreateYes")), "If Named Series Already Exists"},
        {3, Flag(Selected(form, "optUpdateYes")), "If Named Series Does NOT Exist"},
        {4, std::to_string(std::max(0, Chosen(form, "optModify"))), "When Modifying A Series"},
    };
    if (const std::string limit = Text(form, "txtLimit"); !limit.empty())
        fields.push_back({5, limit, "Limit"});
    return fields;
}

// ---- Set Savefile Options

void DesignSavefile(ui::Form& form) {
    AddCheck(form, "chkSave", "&Save QUORIN Session To A File", 120, 120, 4200, false);
    AddTextBox(form, "txtFileName", "File &Name:", 120, 540, 1080, 3300, "offline.lst");
    auto& files = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdFiles", 4620,
                                           510, 1200, 390);
    files.caption = " &Files...";
    // The handler keeps a reference to the form, which owns the button and so outlives the click.
    // Cancelling the file dialog, or returning from it with no name, leaves the present text in
    // place.
    files.events.Click = [&form] {
        ui::CommonDialog dialog;
        dialog.dialog_title = "Select Output Listing File";
        dialog.filter = "Listing Files (*.LST)|*.lst|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = ui::FileHideReadOnly;
        dialog.ShowOpen();
        if (!dialog.cancelled() && !dialog.file_name.empty())
            SetText(form, "txtFileName", dialog.file_name);
    };
    AddCheck(form, "chkAppend", "&Append To Existing File", 120, 960, 4200, false);
    auto& capture = AddFrame(form, "fraCapture", "Capture", 120, 1380, 2700, 1000);
    AddCheck(form, "chkOutput", "Command &Output", 120, 260, 2400, true, &capture);
    AddCheck(form, "chkInput", "Command &Input", 120, 580, 2400, false, &capture);
    AddCheck(form, "chkEject", "&Page Breaks", 3000, 1440, 2800, false);
    AddCheck(form, "chkMessages", "&Messages", 3000, 1760, 2800, true);
    AddCheck(form, "chkErrors", "&Errors", 3000, 2080, 2800, true);
    AddCheck(form, "chkReports", "&Report Output", 3000, 2400, 2800, true);
}

void ShowSavefile(ui::Form& form, const std::string& reply) {
    Tick(form, "chkSave", IntSettingField(1, reply) == 1);
    Tick(form, "chkAppend", IntSettingField(2, reply) == 1);
    // One reply field encodes two check boxes: 0 is output only, 1 input only, 2 both and 3
    // neither. Any other number leaves both boxes as they were. CaptureIndex is the reverse
    // mapping.
    switch (IntSettingField(3, reply)) {
        case 0:
            Tick(form, "chkOutput", true);
            Tick(form, "chkInput", false);
            break;
        case 1:
            Tick(form, "chkOutput", false);
            Tick(form, "chkInput", true);
            break;
        case 2:
            Tick(form, "chkOutput", true);
            Tick(form, "chkInput", true);
            break;
        case 3:
            Tick(form, "chkOutput", false);
            Tick(form, "chkInput", false);
            break;
        default:
            break;
    }
    // The name is unquoted for display; SavefileText converts it again for the server when the
    // command is built.
    SetText(form, "txtFileName", UnquotePath(NthField(4, reply, ';')));
    // Errors are field 6 and messages field 7, although SavefileText writes the Message word
    // before Errors. The order of words in the command does not follow the numbering of the reply.
    Tick(form, "chkEject", IntSettingField(5, reply) == 1);
    Tick(form, "chkErrors", IntSettingField(6, reply) == 1);
    Tick(form, "chkMessages", IntSettingField(7, reply) == 1);
    // The setting records muting while the box offers report output, so 1 means unticked. With any
    // other value the box keeps its ticked design state.
    if (IntSettingField(8, reply) == 1) Tick(form, "chkReports", false);
}

// The capture's index in the settings reply and its word.
int CaptureIndex(ui::Form& form) {
    const bool output = Ticked(form, "chkOutput");
    const bool input = Ticked(form, "chkInput");
    // Both boxes must be tested first, since the output test alone would also match that case and
    // give 0 instead of 2.
    return output && input ? 2 : output ? 0 : input ? 1 : 3;
}

// Builds the command in fixed word order. The session is needed because the form of the file name
// depends on whether the server runs on Windows.
built_text SavefileText(ui::Form& form, const ServerSession& session) {
    constexpr std::array<const char*, 4> CaptureWords = {"Output", "Input", "Both", "Neither"};
    std::string t = Ticked(form, "chkSave") ? "Savefile Save" : "Savefile Save No";
    t += YesNo(Ticked(form, "chkAppend"), "Append");
    t += std::string(" Capture ") + CaptureWords[static_cast<std::size_t>(CaptureIndex(form))];
    // A name of blanks only counts as empty, and then no Filename word is sent. SavefileFields
    // uses the same test before expecting field 4.
    if (const std::string name = Text(form, "txtFileName"); !Trim(name).empty())
        t += " Filename " + MapPathForServer(name, IsWindowsServer(session));
    t += YesNo(Ticked(form, "chkEject"), "Eject");
    t += YesNo(Ticked(form, "chkMessages"), "Message");
    t += YesNo(Ticked(form, "chkErrors"), "Errors");
    // The sense is turned round here: a ticked report box sends Mute No. SavefileFields negates
    // the box for field 8 for the same reason.
    t += Ticked(form, "chkReports") ? " Mute No" : " Mute";
    return Built(t);
}

std::vector<expected_field> SavefileFields(ui::Form& form) {
    std::vector<expected_field> fields = {
        {1, Flag(Ticked(form, "chkSave")), "Save Session To A File"},
        {2, Flag(Ticked(form, "chkAppend")), "Append"},
        {3, std::to_string(CaptureIndex(form)), "Capture"},
        {5, Flag(Ticked(form, "chkEject")), "Page Breaks"},
        {6, Flag(Ticked(form, "chkErrors")), "Errors"},
        {7, Flag(Ticked(form, "chkMessages")), "Messages"},
        {8, Flag(!Ticked(form, "chkReports")), "Report Output"},
    };
    if (const std::string name = Trim(Text(form, "txtFileName")); !name.empty())
        fields.push_back({4, name, "File Name"});
    return fields;
}

// ---- Set Syntax Options

constexpr std::array<const char*, 2> ArgCaptions = {"&Ignore", "&Abort"};
// The refusal message in SyntaxText spells out 0..9, so it has to be changed together with this
// value.
constexpr int MaxPromptLevel = 9;

void DesignSyntax(ui::Form& form) {
    auto& args = AddFrame(form, "fraArg", "Argument Errors", 120, 60, 2400, 960);
    AddOptions(form, args, "optArg", ArgCaptions, 0);
    AddTextBox(form, "txtLanguage", "&Language:", 2760, 180, 1200, 1620);
    auto& level = AddTextBox(form, "txtPromptLevel", "&Prompt Level:", 2760, 600, 1200, 600);
    // Codes below 32 pass so that editing keys such as Backspace keep working, and digits pass as
    // input. For other characters the code is set to 0 through the reference, which drops the key.
    level.events.KeyPress = [](int& ascii) {
        if (ascii < 32 || (ascii >= '0' && ascii <= '9')) return;
        ascii = 0;
    };
}

void ShowSyntax(ui::Form& form, const std::string& reply) {
    Choose(form, "optArg", IntSettingField(1, reply) == 1 ? 1 : 0);
    SetText(form, "txtLanguage", NthField(2, reply, ';'));
    const int level = IntSettingField(3, reply);
    // A negative level empties the box, and an empty box makes SyntaxText leave out the PROMPT
    // word.
    SetText(form, "txtPromptLevel", level >= 0 ? std::to_string(level) : "");
}

built_text SyntaxText(ui::Form& form, const ServerSession&) {
    const std::string level = Trim(Text(form, "txtPromptLevel"));
    // The length is tested first, so stoi sees at most two characters and cannot overflow. Thus 10
    // is refused by value and 007 by length, while 09 passes as 9. An empty level is allowed.
    if (!level.empty() && (level.size() > 2 || std::stoi(level) > MaxPromptLevel))
        return Refused("Prompt must be in range 0..9", platform::BoxIconWarning, "txtPromptLevel");
    std::string t = "Syntax";
    if (const std::string language = Text(form, "txtLanguage"); !language.empty())
        t += " LANGUAGE " + language;
    t += Chosen(form, "optArg") == 1 ? " ABORT" : " ABORT NO";
    if (!level.empty()) t += " PROMPT " + level;
    return Built(t);
}

// The language and the prompt level are expected back only when they were sent, under the same
// conditions as in SyntaxText.
std::vector<expected_field> SyntaxFields(ui::Form& form) {
    std::vector<expected_field> fields = {{1, Flag(Chosen(form, "optArg") == 1), "Abort"}};
    if (const std::string language = Text(form, "txtLanguage"); !language.empty())
        fields.push_back({2, language, "Language"});
    if (const std::string level = Trim(Text(form, "txtPromptLevel")); !level.empty())
        fields.push_back({3, level, "Prompt Level"});
    return fields;
}

// ---- Set File Options

void DesignFile(ui::Form& form) {
    AddTextBox(form, "txtSearchPath", "&Search Path:", 120, 180, 1680, 3300);
    AddTextBox(form, "txtCurrentDir", "&Current Directory:", 120, 660, 1680, 3300);
    for (int i = 0; i < 2; ++i) {
        auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdPath",
                                                5220, 150 + i * 480, 1080, 390, nullptr, i);
        button.caption = "Pat&h...";
        // The pointer refers to a string literal, so the handler can keep it by value after the
        // loop has ended. Button 0 fills the search path and button 1 the current directory.
        const char* box = i == 0 ? "txtSearchPath" : "txtCurrentDir";
        button.events.Click = [&form, box] {
            if (const std::string path = PickPath(); !path.empty()) SetText(form, box, path);
        };
    }
    // This box affects only the local process: it appears in neither FileText nor FileFields, and
    // FileAfterOk alone reads it.
    AddCheck(form, "chkWindows", "&Use As Windows Current Directory", 1800, 1140, 4400, false);
}

void ShowFile(ui::Form& form, const std::string& reply) {
    // A quoted path may itself contain semicolons, so splitting on them directly would cut it
    // apart. Only the separators outside quotes become plus signs, and the fields are then split
    // on those.
    const std::string fields = ReplaceUnquotedSemicolons(Trim(reply), "+");
    SetText(form, "txtSearchPath", UnquotePath(NthField(1, fields, '+')));
    SetText(form, "txtCurrentDir", UnquotePath(NthField(2, fields, '+')));
}

// The current directory is required and checked before anything is sent, while the search path may
// be empty. Both refusals put the focus on the directory box.
built_text FileText(ui::Form& form, const ServerSession& session) {
    const std::string folder = Trim(Text(form, "txtCurrentDir"));
    if (folder.empty())
        return Refused("Specify a Current Directory.", platform::BoxIconInformation,
                       "txtCurrentDir");
    if (EngineFolderMissing(session, folder))
        return Refused("The Current Directory does not exist: " + UnquotePath(folder),
                       platform::BoxIconError, "txtCurrentDir");
    return Built("FILE PATH=" + QuotePath(Text(form, "txtSearchPath")) +
                 " DIRECTORY=" + QuotePath(folder));
}

std::vector<expected_field> FileFields(ui::Form& form) {
    return {{1, Text(form, "txtSearchPath"), "Search Path", FieldKind::Path},
            {2, Text(form, "txtCurrentDir"), "Current Directory", FieldKind::Path}};
}

// Runs once OK has succeeded, whether the text was sent or only stored in a slot. It changes the
// working directory of the whole process, which affects how relative paths resolve everywhere in
// it.
void FileAfterOk(ui::Form& form) {
    if (!Ticked(form, "chkWindows")) return;
    std::error_code ignored;
    // Passing an error_code selects the overload that does not throw for file system errors, so a
    // folder that cannot be entered on this machine does not stop the window from closing.
    std::filesystem::current_path(UnquotePath(Text(form, "txtCurrentDir")), ignored);
}

// ---- Set Screen Options

constexpr std::array<const char*, 3> ScrollWords = {"Partial", "None", "Full"};
constexpr int MaxHold = 60;

void DesignScreen(ui::Form& form) {
    auto& frame = AddFrame(form, "fraScreen", "Screen Output", 120, 60, 4200, 1080);
    auto& scroll_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblScroll", 120, 340, 900, 300, &frame);
    scroll_label.caption = "&Scroll:";
    auto& scroll = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbScroll", 1080, 300,
                                       1200, 330, &frame);
    scroll.style = 2;
    for (const char* word : ScrollWords)
        scroll.AddItem(word);
    auto& hold_label =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblHold", 2400, 340, 700, 300, &frame);
    hold_label.caption = "&Hold:";
    auto& hold = Place<ui::ComboBox>(form, ui::ControlKind::ComboBox, "cmbHold", 3120, 300, 900,
                                     330, &frame);
    hold.style = 2;
    // Item n sits at list index n, so the hold value from 0 to 60 can be used directly as an index
    // in ShowScreen.
    for (int n = 0; n <= MaxHold; ++n)
        hold.AddItem(std::to_string(n));
    AddCheck(form, "chkMessage", "&Message", 120, 1260, 2000, false);
    AddCheck(form, "chkMute", "M&ute", 2280, 1260, 2000, false);
}

void ShowScreen(ui::Form& form, const std::string& reply) {
    Tick(form, "chkMessage", IntSettingField(1, reply) == 1);
    Tick(form, "chkMute", IntSettingField(2, reply) == 1);
    auto& scroll = form.Get<ui::ComboBox>("cmbScroll");
    const int index = IntSettingField(3, reply);
    // The reply holds a position in ScrollWords, 0 for Partial, 1 for None and 2 for Full. A
    // number outside the list leaves the selection alone.
    if (index >= 0 && index < scroll.list_count()) scroll.SetListIndex(index);
    long hold = 0;
    // Text that is not a whole number leaves the box untouched. A number outside the list is
    // pulled to its nearest end, so 75 selects 60. Clamping comes before the cast, so a large long
    // cannot be cut to a wrong int.
    if (ParseWhole(NthField(4, reply, ';'), hold))
        form.Get<ui::ComboBox>("cmbHold").SetListIndex(
            static_cast<int>(std::clamp<long>(hold, 0, MaxHold)));
}

// A combo box with nothing selected adds no words, so that part of the setting is not mentioned in
// the command. ScreenFields then expects nothing for it either.
built_text ScreenText(ui::Form& form, const ServerSession&) {
    std::string t = "Screen" + YesNo(Ticked(form, "chkMessage"), "Message") +
                    YesNo(Ticked(form, "chkMute"), "Mute");
    const auto& scroll = form.Get<ui::ComboBox>("cmbScroll");
    if (scroll.list_index() >= 0) t += " Scroll " + scroll.List(scroll.list_index());
    const auto& hold = form.Get<ui::ComboBox>("cmbHold");
    if (hold.list_index() >= 0) t += " Hold " + hold.List(hold.list_index());
    return Built(t);
}

std::vector<expected_field> ScreenFields(ui::Form& form) {
    std::vector<expected_field> fields = {{1, Flag(Ticked(form, "chkMessage")), "Message"},
                                          {2, Flag(Ticked(form, "chkMute")), "Mute"}};
    const auto& scroll = form.Get<ui::ComboBox>("cmbScroll");
    // Scroll is compared by its position, because the reply gives a number, although the command
    // sends the word. Hold is compared by the item's text, which is the number itself.
    if (scroll.list_index() >= 0)
        fields.push_back({3, std::to_string(scroll.list_index()), "Scroll"});
    const auto& hold = form.Get<ui::ComboBox>("cmbHold");
    if (hold.list_index() >= 0) fields.push_back({4, hold.List(hold.list_index()), "Hold"});
    return fields;
}

// ---- the table

constexpr std::array Dialogs{
    ClassDialog{"SetCalculation", "Set Calculation Options", 8000, "Calculation", 7,
                "Could not Set Calculation Options.", false, "Set ", 4560, 1900, DesignCalculation,
                ShowCalculation, CalculationText, CalculationFields, nullptr},
    ClassDialog{"SetCalendar", "Set Calendar Options", 8100, "Calendar", 2,
                "Could not Set Calendar Options.", false, "Set ", 6600, 3700, DesignCalendar,
                ShowCalendar, CalendarText, CalendarFields, nullptr},
    ClassDialog{"SetConversion", "Set Frequency Conversion Options", 16600, "Calendar", 6,
                "Could not Set Frequency Conversion Options.", false, "Set ", 6780, 4300,
                DesignConversion, ShowConversion, ConversionText, ConversionFields, nullptr},
    ClassDialog{"SetDatabank", "Set Databank Options", 8200, "Databank", 3,
                "Could not Set Databank Options.", false, "Set ", 6480, 4100, DesignDatabank,
                ShowDatabank, DatabankText, DatabankFields, nullptr},
    ClassDialog{"SetSavefile", "Set Savefile Options", 8700, "Savefile", 5,
                "Could not Set Savefile Options.", false, "Set ", 6060, 3500, DesignSavefile,
                ShowSavefile, SavefileText, SavefileFields, nullptr},
    ClassDialog{"SetSyntax", "Set Syntax Options", 8800, "SYNTAX", 8,
                "Could not Set Syntax Options.", false, "Set ", 5700, 1900, DesignSyntax,
                ShowSyntax, SyntaxText, SyntaxFields, nullptr},
    ClassDialog{"SetFile", "Set File Options", 8910, "FILE", 9, "Could not set File options.", true,
                "SET ", 6540, 2300, DesignFile, ShowFile, FileText, FileFields, FileAfterOk},
    ClassDialog{"SetScreen", "Set Screen Options", 8900, "Screen", 10,
                "Could not Set Screen Options.", false, "Set ", 4560, 2400, DesignScreen,
                ShowScreen, ScreenText, ScreenFields, nullptr},
};

constexpr int ButtonWidth = 1200;
constexpr int ButtonHeight = 400;

// Handles OK for every window in the table. A refusal or a failed command shows a message and
// returns early, leaving the window open with the user's input; only success reaches after_ok and
// Hide.
void Ok(const ClassDialog& d, ui::Form& form, ServerSession& session, OptionDialogMode& mode) {
    const built_text t = d.text(form, session);
    if (!t.refusal.empty()) {
        platform::ShowMessageBox(t.refusal, d.caption, platform::BoxOk | t.icon);
        if (!t.focus.empty()) {
            ui::Control* focus = form.Find(t.focus);
            // Names of control arrays, such as chkDay, are found only with an index, so the second
            // lookup tries element 0.
            if (focus == nullptr) focus = form.Find(t.focus, 0);
            if (focus != nullptr) form.SetFocus(*focus);
        }
        return;
    }
    // With slots present nothing is sent: the text is kept without the Set word and semicolon,
    // under the row's own slot number. The calendar and conversion dialogs share a class word but
    // have slots 2 and 6, so neither overwrites the other.
    if (mode.option_slots != nullptr) {
        mode.option_slots->slot[static_cast<std::size_t>(d.slot)] = t.text;
    } else {
        // For the missing observations dialog the string passed on is "Set Calculation Missing
        // 0;".
        std::string command = client::ApplyDialogWords(d.set_word + t.text + ";");
        // Starts at a value other than 0, so success is assumed only if the call reports it.
        std::int16_t out_mode = -1;
        ExecuteCommand(session, command, 0, out_mode);
        std::vector<std::string> not_taken;
        // Accepted is not enough: a word of another meaning sets another option.
        if (out_mode == 0)
            not_taken = FieldsNotTaken(d.expected(form), GetOptionSetting(session, d.class_word));
        if (out_mode != 0 || !not_taken.empty()) {
            platform::ShowMessageBox(FailureMessage(d.failure_text, not_taken), d.caption,
                                     platform::BoxOk | (d.error_icon ? platform::BoxIconError
                                                                     : platform::BoxIconWarning));
            return;
        }
    }
    if (d.after_ok != nullptr) d.after_ok(form);
    // Hidden, not unloaded: its opener unloads it once the modal show returns.
    form.Hide();
}

// Builds the window around the row's own controls. The handlers keep references to the row, the
// form, the session and the mode, so session and mode must outlive the form; the row is in static
// storage.
void DesignClassDialog(const ClassDialog& d, ui::Form& form, ServerSession& session,
                       OptionDialogMode& mode) {
    form.caption = d.caption;
    form.help_context_id = d.help_topic;
    form.border_style = 3;
    form.left = 1800;
    form.top = 1800;
    form.Resize(d.width, d.height);
    d.design(form);
    const int top = d.height - ButtonHeight - 180;
    // Centres the two buttons with a gap of 120. At width 4560 OK starts at 1020 and Cancel at
    // 2340, ending at 3540, which leaves 1020 on the right as well.
    const int left = d.width / 2 - ButtonWidth - 60;
    auto& ok = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdOK", left, top,
                                        ButtonWidth, ButtonHeight);
    ok.caption = "OK";
    ok.SetDefault(true);
    auto& cancel =
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "cmdCancel",
                                 left + ButtonWidth + 120, top, ButtonWidth, ButtonHeight);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);
    ok.events.Click = [&d, &form, &session, &mode] { Ok(d, form, session, mode); };
    // Closes without building any text, so neither the server nor a slot is changed.
    cancel.events.Click = [&form] { form.Hide(); };
    form.events.Load = [&d, &form, &session, &mode] {
        // The mode's own set-up comes before the settings are read, and the row's show function
        // then overwrites the design values.
        mode.InitForm(form);
        // An empty reply (already told to the user) leaves the design values.
        if (const std::string reply = GetOptionSetting(session, d.class_word); !reply.empty())
            d.show(form, reply);
    };
}

}  // namespace

// Marks success by leaving refusal empty, which is what Ok tests before using the text.
built_text Built(std::string text) {
    built_text t;
    t.text = std::move(text);
    return t;
}

// The reason must not be empty, since Ok would otherwise take the result for success with an empty
// command. The focus may be empty, and then the focus stays where it is.
built_text Refused(std::string why, std::uint32_t icon, std::string focus) {
    built_text t;
    t.refusal = std::move(why);
    t.icon = icon;
    t.focus = std::move(focus);
    return t;
}

// The span refers to the static table, so it stays valid for the whole run and its rows cannot be
// changed through it.
std::span<const ClassDialog> ClassDialogs() {
    return Dialogs;
}

// Compares the whole name, including case, and returns a pointer into the static table that the
// caller must not free. An unknown name gives null.
const ClassDialog* FindClassDialog(std::string_view form_name) {
    for (const ClassDialog& d : Dialogs)
        if (form_name == d.form_name) return &d;
    return nullptr;
}

void RegisterClassDialogs(ServerSession& session, OptionDialogMode& mode) {
    // Capturing d by reference is sound because it names a table element, not a loop copy. Session
    // and mode are captured in the same way and must live as long as the registered forms can be
    // created.
    for (const ClassDialog& d : Dialogs)
        ui::App().RegisterForm(d.form_name, [&d, &session, &mode](ui::Form& form) {
            DesignClassDialog(d, form, session, mode);
        });
}

}  // namespace quorin::frontend::options
