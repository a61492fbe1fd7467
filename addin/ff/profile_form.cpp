// The form is laid out in twips; its four pages are the controls shown under each tab of the
// tab strip. The workbook is reached by late-bound calls on the host; every call that fails
// ends its step quietly.
#include "addin/ff/profile_form.h"

#include <array>
#include <functional>

#include "addin/common/general.h"
#include "addin/fastfetch/module_utility.h"
#include "addin/fastfetch/quorin_data_form.h"
#include "addin/ff/fast_fetch.h"
#include "addin/ff/fast_fetch_object.h"
#include "addin/ff/quorin_edit_form.h"
#include "lite/password_scrambler.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace ui = quorin::ui;

namespace {

// The order matters when a stored frequency is only the beginning of an entry, because the first
// match is chosen: "Weekly" selects "Weekly Sunday".
constexpr std::array<const char*, 17> kProfileFrequencies = {"Annual",
                                                             "SemiAnnual",
                                                             "Quarterly",
                                                             "BiMonthly January",
                                                             "BiMonthly February",
                                                             "Monthly",
                                                             "Tenday",
                                                             "Weekly Sunday",
                                                             "Weekly Monday",
                                                             "Weekly Tuesday",
                                                             "Weekly Wednesday",
                                                             "Weekly Thursday",
                                                             "Weekly Friday",
                                                             "Weekly Saturday",
                                                             "Daily Monday-Friday",
                                                             "Daily Monday-Saturday",
                                                             "Daily Monday-Sunday"};
// Each entry begins with the word that is stored, so a stored "Down" finds its entry by prefix;
// the OK handler turns index 0 and 1 back into "Across" and "Down".
constexpr const char* kDirections[] = {"Across (Data And Dates)", "Down (Data and Dates)"};
// FindChoice gives a position in this list counted from 0, while GetArgument counts from 1, hence
// the at + 1 where a keyword is fetched back.
constexpr const char* kProfileOptions =
    "AutoClear,Dates,DateStyle,Direction,Editor,ShowFunctions,Labels,Minimize,Missing,Names,"
    "NameStyle,Range,Status,TextStyle,AutoUpdate,WebServer,Ignore";
// Passed as the look-in argument of Find, so that markers are sought in the formulas and not in
// the values the cells show.
constexpr int kFindInFormulas = -4123;

std::string YesNo(bool on) {
    return on ? "Yes" : "No";
}

// " \"a\", \"b\"" as the block writes its arguments: each in quotes as it stands.
std::string Marker(const std::string& name, const std::vector<std::string>& args) {
    // With the name "QuorinOption" and the arguments Dates and Yes the result is
    // =QuorinOption("Dates", "Yes").
    std::string out = "=" + name + "(";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ", ";
        out += "\"" + args[i] + "\"";
    }
    return out + ")";
}

// Argument n of a marker's formula, one pair of quotes taken off, trimmed.
std::string MarkerArg(int n, const std::string& formula) {
    std::string arg = GetArgument(n, ArgumentText(formula));
    // The size test keeps a lone quote, which is both front and back, from being cut. Trimming
    // afterwards also removes blanks that stood inside the quotes.
    if (arg.size() > 1 && arg.front() == '"' && arg.back() == '"')
        arg = arg.substr(1, arg.size() - 2);
    return Trim(arg);
}

// The sheets a marker search walks: the active sheet alone, or every worksheet in order.
std::vector<DispatchPtr> SearchSheets(const ProfileValues& v) {
    std::vector<DispatchPtr> sheets;
    if (v.update_sheet) {
        // Without an active sheet the list stays empty, and a search then simply finds nothing.
        if (DispatchPtr sheet = Obj(v.excel, "ActiveSheet")) sheets.push_back(sheet);
        return sheets;
    }
    const DispatchPtr all = Obj(Obj(v.excel, "ActiveWorkbook"), "Worksheets");
    const std::int32_t count = Int(all, "Count");
    // The host's collections count from 1; a sheet that cannot be fetched is left out.
    for (std::int32_t i = 1; i <= count; ++i)
        if (DispatchPtr sheet = Obj(all, "Item", {I(i)})) sheets.push_back(sheet);
    return sheets;
}

// Every cell of the search's sheets whose formula holds "=" name "(", in sheet and find
// order, with its sheet; the walk of a sheet ends when find-next comes back to the first.
void FindMarkers(const ProfileValues& v, const std::string& name,
                 const std::function<void(const DispatchPtr& sheet, const DispatchPtr& cell,
                                          const std::string& formula)>& each) {
    const std::string what = "=" + name + "(";
    for (const DispatchPtr& sheet : SearchSheets(v)) {
        // The range is read from v anew for every sheet, so a callback that changes v.range
        // affects the sheets still to come.
        const DispatchPtr range = Obj(sheet, "Range", {S(v.range)});
        const DispatchPtr first =
            Obj(range, "Find", {S(what), Variant::Missing(), I(kFindInFormulas)});
        if (!first) continue;
        const std::string first_address = Text(first, "Address");
        // The cells are gathered before any callback runs. A callback may empty a cell, and if
        // that were the first one, find-next would never return to the address that ends the walk.
        std::vector<DispatchPtr> cells{first};
        for (DispatchPtr cell = first;;) {
            cell = Obj(range, "FindNext", {Variant::Object(cell)});
            if (!cell || Text(cell, "Address") == first_address) break;
            cells.push_back(cell);
        }
        for (const DispatchPtr& cell : cells)
            each(sheet, cell, Text(cell, "Formula"));
    }
}

// A bank that is already listed is not added again, so one named both in the profile file and in
// the workbook appears once.
void AddBank(std::string& list, const std::string& bank) {
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i)
        if (SameText(Trim(GetArgument(i, list)), bank)) return;
    if (!list.empty()) list += ",";
    list += bank;
}

}  // namespace

// Builds the marker formulas that WriteWorkbookProfile puts into one column, a row for each. The
// title and five options are always there; frequency, period, banks and link appear only when they
// have something to say.
std::vector<std::string> ProfileBlock(const ProfileValues& v) {
    std::vector<std::string> block{Marker("QuorinComment", {v.title})};
    block.push_back(Marker("QuorinOption", {"Direction", v.direction}));
    block.push_back(Marker("QuorinOption", {"Dates", v.dates}));
    block.push_back(Marker("QuorinOption", {"Names", v.names}));
    block.push_back(Marker("QuorinOption", {"Labels", v.labels}));
    block.push_back(Marker("QuorinOption", {"Date Style", v.date_style}));
    if (!v.frequency.empty()) block.push_back(Marker("QuorinFrequency", {v.frequency}));
    // A single period serves as both ends: a start of "1990" without an end gives a period from
    // "1990" to "1990".
    if (!v.period1.empty() || !v.period2.empty())
        block.push_back(Marker("QuorinPeriod", {v.period1.empty() ? v.period2 : v.period1,
                                                v.period2.empty() ? v.period1 : v.period2}));
    // Local banks come first with the flag "No", web banks after them with "Yes";
    // ReadWorkbookProfile sorts them back by that second argument. Blank list entries give no
    // line.
    for (const auto& [list, web] :
         {std::pair{&v.local_banks, "No"}, std::pair{&v.web_banks, "Yes"}}) {
        const int count = CountArguments(*list);
        for (int i = 1; i <= count; ++i)
            if (const std::string bank = Trim(GetArgument(i, *list)); !bank.empty())
                block.push_back(Marker("QuorinBank", {bank, web}));
    }
    // Web banks alone are enough for a link line, even when user, password and billing are all
    // empty.
    if (!v.user.empty() || !v.password.empty() || !v.billing.empty() || !v.web_banks.empty())
        block.push_back(
            Marker("QuorinLink", {v.user, lite::ProtectPassword(v.password, v.user), v.billing}));
    return block;
}

// Overlays the values with those of the profile file. Without such a file everything stays as the
// caller set it.
void ReadProfileFile(ProfileValues& v) {
    const std::string file = LocateFile(v.profile);
    if (file.empty()) return;
    // A key that is absent or empty leaves the former value in place, and the result tells whether
    // a new one was read.
    auto read = [&file](const char* section, const char* key, std::string& into) {
        const std::string value = ReadIniString(section, key, "", file);
        if (!value.empty()) into = value;
        return !value.empty();
    };
    read("QUORIN", "Frequency", v.frequency);
    read("QUORIN", "Start Period", v.period1);
    read("QUORIN", "End Period", v.period2);
    read("QUORIN", "Local Banks", v.local_banks);
    read("QUORIN", "Web Banks", v.web_banks);
    // Has to precede the password, which is decoded with the user name.
    read("Link", "User", v.user);
    // Decoded only if it came from the file just now; a password already held in v is plain text
    // and must not be decoded again.
    if (read("Link", "Password", v.password))
        v.password = lite::UnprotectPassword(v.password, v.user);
    read("Link", "Billing", v.billing);
    read("Options", "Direction", v.direction);
    // Whatever spelling the file uses is brought to "Yes" or "No", but only when the key was
    // there.
    if (read("Options", "Dates", v.dates)) v.dates = YesNo(ParseBoolean(v.dates, true));
    if (read("Options", "Names", v.names)) v.names = YesNo(ParseBoolean(v.names, true));
    if (read("Options", "Labels", v.labels)) v.labels = YesNo(ParseBoolean(v.labels, false));
    read("Options", "DateStyle", v.date_style);
}

void WriteProfileFile(const ProfileValues& v) {
    std::string file = LocateFile(v.profile);
    // When no existing file is found, the profile's own name is used as the file to write.
    if (file.empty()) file = v.profile;
    const std::pair<const char*, const std::pair<const char*, const std::string*>> keys[] = {
        {"QUORIN", {"Frequency", &v.frequency}}, {"QUORIN", {"Start Period", &v.period1}},
        {"QUORIN", {"End Period", &v.period2}},  {"QUORIN", {"Local Banks", &v.local_banks}},
        {"QUORIN", {"Web Banks", &v.web_banks}}, {"Link", {"User", &v.user}},
        {"Link", {"Billing", &v.billing}},       {"Options", {"Direction", &v.direction}},
        {"Options", {"Dates", &v.dates}},        {"Options", {"Names", &v.names}},
        {"Options", {"Labels", &v.labels}},      {"Options", {"DateStyle", &v.date_style}}};
    // Empty values are written too, which clears an older entry; ReadProfileFile then treats that
    // key as absent.
    for (const auto& [section, key] : keys)
        WriteIniString(section, key.first, *key.second, file);
    // Kept out of the table because the table points at fields of v, whereas this text is computed
    // for the file. The user name used here must be the one stored with it.
    WriteIniString("Link", "Password", lite::ProtectPassword(v.password, v.user), file);
}

// Overlays the values with the markers of the workbook and finds the cell at which the block
// starts. The order of the searches counts: the options come before the banks, since they may set
// the range to search and the flag for banks without one of their own.
void ReadWorkbookProfile(ProfileValues& v) {
    if (!v.excel) return;
    // Cleared first because excel_cell also serves as the found flag below; a cell left from an
    // earlier call would hide the real one.
    v.excel_sheet = v.excel_cell = nullptr;
    FindMarkers(
        v, "QuorinComment",
        [&v](const DispatchPtr& sheet, const DispatchPtr& cell, const std::string& formula) {
            // The first comment marker whose text equals the title wins.
            if (v.excel_cell || MarkerArg(1, formula) != v.title) return;
            v.excel_sheet = sheet;
            v.excel_cell = cell;
        });
    // Without an earlier block the active cell becomes the start, so a new block goes where the
    // user stands.
    if (!v.excel_cell) {
        v.excel_sheet = Obj(v.excel, "ActiveSheet");
        v.excel_cell = Obj(v.excel, "ActiveCell");
    }
    FindMarkers(v, "QuorinOption",
                [&v](const DispatchPtr&, const DispatchPtr&, const std::string& formula) {
                    // An unknown option gives -1 and thus an empty keyword, which none of the
                    // branches takes. Options have no first-one-wins flag, so a later marker
                    // overrides an earlier one.
                    const int at = FindChoice(kProfileOptions, MarkerArg(1, formula), -1);
                    const std::string keyword =
                        at >= 0 ? Trim(GetArgument(at + 1, kProfileOptions)) : "";
                    const std::string value = MarkerArg(2, formula);
                    if (keyword == "Dates") {
                        v.dates = YesNo(ParseBoolean(value, true));
                    } else if (keyword == "DateStyle") {
                        v.date_style = value;
                    } else if (keyword == "Direction") {
                        const int d = FindChoice("Across,Down", value, -1);
                        // Any other text leaves the direction as it was.
                        if (d >= 0) v.direction = d == 0 ? "Across" : "Down";
                    } else if (keyword == "Labels") {
                        v.labels = YesNo(ParseBoolean(value, false));
                    } else if (keyword == "Names") {
                        v.names = YesNo(ParseBoolean(value, true));
                    } else if (keyword == "Range") {
                        // Takes effect at once: the remaining sheets of this search and all
                        // searches after it use the new range.
                        v.range = value;
                    } else if (keyword == "WebServer") {
                        v.web = YesNo(ParseBoolean(value, v.web == "Yes"));
                    }
                });
    // For these three kinds only the first marker found counts. Separate flags are needed because
    // a marker with empty arguments counts as well, which an empty value could not show.
    bool frequency = false, period = false, link = false;
    FindMarkers(v, "QuorinFrequency",
                [&](const DispatchPtr&, const DispatchPtr&, const std::string& formula) {
                    if (frequency) return;
                    frequency = true;
                    v.frequency = MarkerArg(1, formula);
                });
    FindMarkers(v, "QuorinPeriod",
                [&](const DispatchPtr&, const DispatchPtr&, const std::string& formula) {
                    if (period) return;
                    period = true;
                    v.period1 = MarkerArg(1, formula);
                    v.period2 = MarkerArg(2, formula);
                });
    FindMarkers(v, "QuorinBank",
                [&v](const DispatchPtr&, const DispatchPtr&, const std::string& formula) {
                    const std::string bank = MarkerArg(1, formula);
                    std::string flag = MarkerArg(2, formula);
                    // A bank marker without a flag follows the WebServer option, or what the
                    // caller set in v.web.
                    if (flag.empty()) flag = v.web;
                    // Adds to the lists already read from the profile file instead of replacing
                    // them.
                    AddBank(ParseBoolean(flag, false) ? v.web_banks : v.local_banks, bank);
                });
    FindMarkers(v, "QuorinLink",
                [&](const DispatchPtr&, const DispatchPtr&, const std::string& formula) {
                    if (link) return;
                    link = true;
                    // The user comes first here too, since decoding the password on the next line
                    // needs it.
                    v.user = MarkerArg(1, formula);
                    v.password = lite::UnprotectPassword(MarkerArg(2, formula), v.user);
                    v.billing = MarkerArg(3, formula);
                });
}

// Replaces the workbook's profile: old markers are emptied first, then the new block is written
// downwards from the start cell. ReadWorkbookProfile must have run before, since it sets
// excel_sheet and excel_cell.
void WriteWorkbookProfile(ProfileValues& v) {
    if (!v.excel) return;
    auto clear = [](const DispatchPtr&, const DispatchPtr& cell, const std::string&) {
        SetProp(cell, "Formula", S(""));
    };
    FindMarkers(v, "QuorinComment",
                [&v, &clear](const DispatchPtr& s, const DispatchPtr& c, const std::string& f) {
                    // Only the comment bearing this title is cleared; other comment markers stay.
                    if (MarkerArg(1, f) == v.title) clear(s, c, f);
                });
    FindMarkers(v, "QuorinOption",
                [&clear](const DispatchPtr& s, const DispatchPtr& c, const std::string& f) {
                    const int at = FindChoice(kProfileOptions, MarkerArg(1, f), -1);
                    const std::string k = at >= 0 ? Trim(GetArgument(at + 1, kProfileOptions)) : "";
                    // Limited to options the block itself writes, so others such as Range or
                    // WebServer survive.
                    if (k == "Dates" || k == "DateStyle" || k == "Direction" || k == "Labels" ||
                        k == "Names")
                        clear(s, c, f);
                });
    // These are cleared throughout the searched sheets, not only beside the start cell, so no
    // older marker can win over the new block when it is read again.
    for (const char* name : {"QuorinFrequency", "QuorinPeriod", "QuorinBank", "QuorinLink"})
        FindMarkers(v, name, clear);
    if (!v.excel_sheet || !v.excel_cell) return;
    const std::int32_t row = Int(v.excel_cell, "Row"), col = Int(v.excel_cell, "Column");
    // Serves as the row offset and, at the end, as the number of lines written. With a start in
    // row 5, column 2, the lines go to rows 5, 6, 7 and so on of column 2. A write that fails
    // stops the loop, and the count then covers the lines before it.
    v.excel_line = 0;
    for (const std::string& line : ProfileBlock(v)) {
        const DispatchPtr cell = Obj(v.excel_sheet, "Cells", {I(row + v.excel_line), I(col)});
        if (!SetProp(cell, "Formula", S(line))) return;
        ++v.excel_line;
    }
}

// Builds the form, fills it from the profile file and the workbook, shows it, and gives true only
// if OK was pressed. The values are written back by the OK handler, not after the form closes.
bool ShowQuorinProfileForm(ProfileValues& values) {
    ui::Application& app = ui::App();
    // A form left over under the same name is unloaded first, so the lookups by name below concern
    // the new one.
    if (ui::Form* stale = app.FindForm(kQuorinProfileFormName)) app.Unload(*stale);
    ui::Form& form = app.NewForm(kQuorinProfileFormName);
    form.border_style = 3;
    form.Resize(6960, 4200);
    using K = ui::ControlKind;
    auto& tab = form.Add<ui::TabStrip>(K::TabStrip, "tabProfile");
    tab.left = 120, tab.top = 120, tab.width = 5280, tab.height = 3840;
    tab.tabs = {"&Period", "&Local Banks", "&Web Banks", "&Options"};
    // The first argument is a null pointer that is never read; its type alone tells which control
    // class to create. The tag "page0" to "page3" ties the control to its tab.
    auto place = [&form](auto* tag, K kind, const char* name, const char* caption, int page,
                         int left, int top, int width, int height) -> ui::Control& {
        using T = std::remove_pointer_t<decltype(tag)>;
        T& c = form.Add<T>(kind, name);
        c.left = left, c.top = top, c.width = width, c.height = height;
        c.tag = "page" + std::to_string(page);
        // Assigned only where the control class has such a member, so the same helper serves text
        // boxes and combo boxes, which pass "".
        if constexpr (requires { c.caption; }) c.caption = caption;
        return c;
    };
    // The page counts from 0 in the order of the tabs, and top is the position of the input
    // control in twips.
    struct Field {
        const char *label, *caption, *box;
        int page, top;
        bool combo, masked;
    };
    const Field fields[] = {
        {"lblFrequency", "Frequency:", "cmbFrequency", 0, 600, true, false},
        {"lblPeriod1", "Start Period:", "txtPeriod1", 0, 1080, false, false},
        {"lblPeriod2", "End Period:", "txtPeriod2", 0, 1560, false, false},
        {"lblLocal", "List of local data banks:", "txtLocal", 1, 600, false, false},
        {"lblUser", "User ID:", "txtUser", 2, 600, false, false},
        {"lblPassword", "Password:", "txtPassword", 2, 1080, false, true},
        {"lblBilling", "Billing:", "txtBilling", 2, 1560, false, true},
        {"lblWeb", "Banks:", "txtWeb", 2, 2040, false, false},
        {"lblDirection", "Direction:", "cmbDirection", 3, 600, true, false},
        {"lblDateStyle", "DateStyle:", "cmbDateStyle", 3, 1080, true, false},
    };
    for (const Field& f : fields) {
        // The label sits 45 twips lower than its box.
        place(static_cast<ui::Label*>(nullptr), K::Label, f.label, f.caption, f.page, 240,
              f.top + 45, 1680, 255);
        if (f.combo) {
            auto& combo =
                static_cast<ui::ComboBox&>(place(static_cast<ui::ComboBox*>(nullptr), K::ComboBox,
                                                 f.box, "", f.page, 1980, f.top, 2400, 315));
            combo.style = 2;
        } else {
            auto& box =
                static_cast<ui::TextBox&>(place(static_cast<ui::TextBox*>(nullptr), K::TextBox,
                                                f.box, "", f.page, 1980, f.top, 2400, 315));
            if (f.masked) box.password_char = '*';
        }
    }
    form.Get("txtWeb").tool_tip_text = "Enter a list of Web banks separated by commas";
    place(static_cast<ui::CheckBox*>(nullptr), K::CheckBox, "chkProfile", "Save Profile", 0, 240,
          2160, 2400, 315);
    place(static_cast<ui::CommandButton*>(nullptr), K::CommandButton, "btnFiles", "Files...", 1,
          1980, 1080, 1140, 375);
    // The three check boxes follow the two combo boxes of the options page, at 1560, 1980 and
    // 2400.
    int top = 1560;
    for (const auto& [name, caption] :
         {std::pair{"chkDates", "Dates"}, std::pair{"chkNames", "Names"},
          std::pair{"chkLabels", "Labels"}}) {
        place(static_cast<ui::CheckBox*>(nullptr), K::CheckBox, name, caption, 3, 240, top, 2000,
              315);
        top += 420;
    }
    // OK and Cancel carry no page tag, so show_page leaves them visible under every tab.
    auto& ok = form.Add<ui::CommandButton>(K::CommandButton, "btnOK");
    ok.caption = "OK";
    ok.left = 5580, ok.top = 240, ok.width = 1140, ok.height = 375;
    ok.SetDefault(true);
    auto& cancel = form.Add<ui::CommandButton>(K::CommandButton, "btnCancel");
    cancel.caption = "Cancel";
    cancel.left = 5580, cancel.top = 720, cancel.width = 1140, cancel.height = 375;
    cancel.SetCancel(true);

    auto combo = [&form](const char* name) -> ui::ComboBox& {
        return form.Get<ui::ComboBox>(name);
    };
    auto box = [&form](const char* name) -> ui::TextBox& { return form.Get<ui::TextBox>(name); };
    auto check = [&form](const char* name) -> ui::CheckBox& {
        return form.Get<ui::CheckBox>(name);
    };
    // Controls whose tag begins with "page" are shown or hidden; all others are left as they are.
    auto show_page = [&form](int page) {
        for (ui::Control* c : form.Controls())
            if (c->tag.starts_with("page")) c->visible = c->tag == "page" + std::to_string(page);
    };
    tab.events.Click = [&tab, show_page] { show_page(tab.tab()); };

    // Load.
    form.caption = values.title;
    for (const char* f : kProfileFrequencies)
        combo("cmbFrequency").AddItem(f);
    for (const char* d : kDirections)
        combo("cmbDirection").AddItem(d);
    for (int i = 0; i < kDateStyleEntries; ++i)
        combo("cmbDateStyle").AddItem(DateStyleEntry(i));
    // Defaults for stored values that match no entry; the lists must be filled before an index can
    // be chosen. kDateStyleOffset is the index of style 0.
    combo("cmbFrequency").SetListIndex(0);
    combo("cmbDirection").SetListIndex(0);
    combo("cmbDateStyle").SetListIndex(kDateStyleOffset);
    show_page(0);
    // The file is read first and the workbook second, so markers in the workbook take precedence
    // over the profile file.
    ReadProfileFile(values);
    ReadWorkbookProfile(values);
    auto choose_beginning = [](ui::ComboBox& list, const std::string& value) {
        // Every entry begins with an empty string, so without this test an empty value would
        // choose the first entry.
        if (value.empty()) return;
        const std::string wanted = UpperCase(value);
        for (int i = 0; i < list.list_count(); ++i)
            if (UpperCase(list.List(i)).starts_with(wanted)) {
                list.SetListIndex(i);
                return;
            }
    };
    choose_beginning(combo("cmbFrequency"), values.frequency);
    choose_beginning(combo("cmbDirection"), values.direction);
    box("txtPeriod1").SetText(values.period1);
    box("txtPeriod2").SetText(values.period2);
    box("txtLocal").SetText(values.local_banks);
    box("txtWeb").SetText(values.web_banks);
    box("txtUser").SetText(values.user);
    box("txtPassword").SetText(values.password);
    box("txtBilling").SetText(values.billing);
    check("chkDates").SetValue(ParseBoolean(values.dates, true) ? 1 : 0);
    check("chkNames").SetValue(ParseBoolean(values.names, true) ? 1 : 0);
    check("chkLabels").SetValue(ParseBoolean(values.labels, false) ? 1 : 0);
    // Text that is not a number leaves the default entry selected.
    if (Variant n; com::ChangeType(S(Trim(values.date_style)), VarType::I4, n) == com::hr::Ok) {
        // The list also holds negative styles, so style n stands at n + kDateStyleOffset; a number
        // outside the list is ignored.
        const int entry = n.int_value() + kDateStyleOffset;
        if (entry >= 0 && entry < kDateStyleEntries) combo("cmbDateStyle").SetListIndex(entry);
    }

    bool confirmed = false;
    // The handlers refer to locals of this function and must not outlive the call.
    ok.events.Click = [&] {
        // With no entry selected neither test holds, and the former direction stays.
        const int direction = combo("cmbDirection").list_index();
        if (direction == 0) values.direction = "Across";
        if (direction == 1) values.direction = "Down";
        values.dates = YesNo(check("chkDates").value() == 1);
        values.names = YesNo(check("chkNames").value() == 1);
        values.labels = YesNo(check("chkLabels").value() == 1);
        // The reverse of the shift made at loading: the index less the offset is the style number.
        values.date_style = std::to_string(combo("cmbDateStyle").list_index() - kDateStyleOffset);
        values.frequency = Trim(combo("cmbFrequency").text());
        values.period1 = Trim(box("txtPeriod1").text());
        values.period2 = Trim(box("txtPeriod2").text());
        values.local_banks = Trim(box("txtLocal").text());
        values.web_banks = Trim(box("txtWeb").text());
        values.user = Trim(box("txtUser").text());
        values.password = Trim(box("txtPassword").text());
        values.billing = Trim(box("txtBilling").text());
        // Must follow the assignments above, since the block is built from values. The profile
        // file is written only when its box is ticked, the workbook each time.
        WriteWorkbookProfile(values);
        if (check("chkProfile").value() == 1) WriteProfileFile(values);
        confirmed = true;
        form.Unload();
    };
    // Nothing is written on Cancel, but values already holds what the two readers loaded; a caller
    // has to go by the result.
    cancel.events.Click = [&form] { form.Unload(); };
    form.Get("btnFiles").events.Click = [box] {
        ui::CommonDialog dialog;
        dialog.cancel_error = true;
        dialog.default_ext = "bnk";
        dialog.dialog_title = "Open Local QUORIN Data Bank";
        dialog.filter = "QUORIN Data Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
        dialog.filter_index = 1;
        dialog.flags = 4100;
        dialog.ShowOpen();
        if (dialog.cancelled()) return;
        const std::string name = Trim(dialog.file_name);
        const std::string held = Trim(box("txtLocal").text());
        // A chosen file is added to the banks already typed, not put in their place: "a.bnk" and
        // then "b.bnk" give "a.bnk,b.bnk".
        box("txtLocal").SetText(held.empty() ? name : held + "," + name);
    };
    form.Show(true);
    // Both buttons unload the form themselves; this covers a form that is still loaded when Show
    // returns. confirmed is then false unless OK had set it.
    if (form.loaded()) app.Unload(form, ui::UnloadFromCode);
    return confirmed;
}

}  // namespace addin
