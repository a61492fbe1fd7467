// The form is laid out in twips. Its logic reaches the light automation object only by
// late-bound calls; a failed call reads as 0 or an empty text, so a conversion or a search that
// cannot be done leaves the form as it was.
#include "addin/fastfetch/quorin_data_form.h"

#include <array>
#include <cstdlib>
#include <span>

#include "addin/common/general.h"
#include "addin/fastfetch/library.h"
#include "addin/fastfetch/lite_calls.h"
#include "addin/fastfetch/login_forms.h"
#include "addin/fastfetch/module_utility.h"
#include "lite/password_scrambler.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/control.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ui_app.h"

namespace addin {

namespace ui = quorin::ui;
namespace com = quorin::com;

namespace {

// A row's place in the table is also its position in the frequency box. Ok saves that position and
// LoadSettings reads it back, so moving a row changes what saved settings mean.
struct FrequencyChoice {
    const char* entry;
    int code;
};
// Row 0, "*" with code 0, stands for no particular frequency. FrequencyPosition falls back to it
// for a code it does not find.
constexpr std::array<FrequencyChoice, kFrequencyEntries> kFrequencies = {{
    {"*", 0},
    {"Annual", 100},
    {"SemiAnnual", 600},
    {"Quarterly", 200},
    {"BiMonthly January", 701},
    {"BiMonthly February", 700},
    {"Monthly", 300},
    {"Tenday", 800},
    {"Weekly Sunday", 464},
    {"Weekly Monday", 432},
    {"Weekly Tuesday", 416},
    {"Weekly Wednesday", 408},
    {"Weekly Thursday", 404},
    {"Weekly Friday", 402},
    {"Weekly Saturday", 401},
    {"Daily Mon-Fri", 462},
    {"Daily Mon-Sat", 463},
    {"Daily Mon-Sun", 527},
}};

// The rows show one day, 23 February 2000, in the different styles. The request formula holds a
// row's position less kDateStyleOffset, so the order is part of what existing formulas mean. With
// fewer rows than kDateStyleEntries the array would end in null pointers; with more it does not
// compile.
constexpr std::array<const char*, kDateStyleEntries> kDateStyles = {"2000-23-02",
                                                                    "00-23-02",
                                                                    "2000-23-2",
                                                                    "00-23-2",
                                                                    "Wednesday 23/2/00",
                                                                    "Wed 23/2/00",
                                                                    "23/2/00",
                                                                    "Wednesday 23/2/2000",
                                                                    "Wed 23/2/2000",
                                                                    "23/2/2000",
                                                                    "Wednesday 23 February 2000",
                                                                    "Wed 23 Feb 2000",
                                                                    "23 February 2000",
                                                                    "23 Feb 2000",
                                                                    "2000Q1",
                                                                    "Feb 23 2000",
                                                                    "February 23 2000",
                                                                    "Wed Feb 23 2000",
                                                                    "Wednesday February 23 2000",
                                                                    "2/23/2000",
                                                                    "Wed 2/23/2000",
                                                                    "Wednesday 2/23/2000",
                                                                    "2/23/00",
                                                                    "Wed 2/23/00",
                                                                    "Wednesday 2/23/00",
                                                                    "00-2-23",
                                                                    "2000-2-23",
                                                                    "00-02-23",
                                                                    "2000-02-23",
                                                                    "2000",
                                                                    "00",
                                                                    "Feb-2000",
                                                                    "Feb-00",
                                                                    "02-2000",
                                                                    "02-00",
                                                                    "Q1-2000",
                                                                    "Q1-00"};

// The order must agree with the "Across,Down" list in ReadFormulaBack and with Ok, which writes
// "Down" for a position other than 0.
constexpr const char* kOrientations[] = {"Observations Across, Names Down",
                                         "Observations Down, Names Across"};

// The name identifies the menu entry on the form, the caption is what it shows, with "&" before
// its access key, and the word is what its click handler passes on.
struct FunctionItem {
    const char *name, *caption, *word;
};
// The word is put in front of the chosen items, so "PCH" turns GDP into PCH(GDP).
constexpr FunctionItem kFunctions[] = {
    {"cmdAbs", "&AbsoluteValue", "ABS"},
    {"cmdCar", "&Compound Annual Growth Rate", "CAR"},
    {"cmdDiff", "&Difference", "DIFF"},
    {"cmdDiffya", "Difference &Year Ago", "DIFFYA"},
    {"cmdExp", "&Exponential", "EXP"},
    {"cmdLog", "Natural &Logarithm", "LOG"},
    {"cmdDlog", "&Natural Logarithm Difference", "DLOG"},
    {"cmdDlogya", "Natural Lo&garithm Difference Year Ago", "DLOGYA"},
    {"cmdPch", "&Percent Change", "PCH"},
    {"cmdPchya", "Percent C&hange Year Ago", "PCHYA"},
    {"cmdSar", "&Simple Annual Growth Rate", "SAR"},
};
// These words are method names for ApplyConversion, which joins them to "Convert": "Average" turns
// GDP into ConvertAverage(GDP).
constexpr FunctionItem kConversions[] = {
    {"cmdConvertAverage", "&Average", "Average"}, {"cmdConvertFirst", "&First", "First"},
    {"cmdConvertLast", "&Last", "Last"},          {"cmdConvertMaximum", "&Maximum", "Maximum"},
    {"cmdConvertMinimum", "Mi&nimum", "Minimum"}, {"cmdConvertRange", "&Range", "Range"},
    {"cmdConvertSpread", "&Spread", "Spread"},    {"cmdConvertTotal", "&Total", "Total"},
};

// Keys of the settings sections applied at load, in their order.
constexpr const char* kSettingKeys[] = {"Expressions", "Frequency", "Start Period", "End Period",
                                        "Local Banks", "Names",     "Dates",        "Labels",
                                        "Orientation", "Format",    "Save"};
// "User" has to stay ahead of "Password": LoadSettings unprotects the password with the user name
// that is already in its box.
constexpr const char* kWebSettingKeys[] = {
    "Expressions", "Frequency", "Start Period", "End Period",  "User",   "Password", "Billing",
    "Names",       "Dates",     "Labels",       "Orientation", "Format", "Save"};

com::Variant S(const std::string& text) {
    return com::Variant::Str(text);
}

// The frequency letter a period text names ("Q" of "94Q1"); "" when it names none.
std::string PeriodLetter(const std::string& period) {
    // Blanks, digits, "/" and ":" are dropped and what is left must be a single character. "94Q1"
    // leaves "Q"; "1/1/94" leaves nothing and "Today - 12" leaves "TODAY-", so both name no
    // frequency. What is left is not checked to be a letter; FrequencyChanged lets setFrequency
    // decide.
    std::string rest;
    for (char c : period)
        if (c != ' ' && c != '/' && c != ':' && !(c >= '0' && c <= '9')) rest += c;
    rest = Trim(UpperCase(rest));
    // B, D and W are turned away although they are single letters, so a period text with one of
    // them counts as naming no frequency.
    if (rest.size() != 1 || rest == "B" || rest == "D" || rest == "W") return "";
    return rest;
}

// The state of one showing of the form.
class DataForm {
  public:
    // The form and the call are held by reference and must outlive this object. The settings
    // section follows the kind of form and is used for both reading and writing.
    DataForm(ui::Form& form, QuorinDataCall& call)
        : form_(form), call_(call), section_(call.web ? kWebDataSection : kDataSection) {}
    void Load();
    void FrequencyChanged();
    void Ok();
    void Cancel();
    void Files();
    void Search();
    void MenuPress(int button);
    void Function(const std::string& word);
    void Conversion(const std::string& method);
    void Undo();
    void ToggleBoth();

  private:
    // The names must match those given to the controls in ShowQuorinDataForm. Some controls exist
    // on one kind of form alone, such as txtUser on the web form and txtLocalBanks on the local
    // one, which is why the methods test call_.web before asking for them.
    ui::TextBox& Box(const char* name) { return form_.Get<ui::TextBox>(name); }
    ui::ComboBox& Combo(const char* name) { return form_.Get<ui::ComboBox>(name); }
    ui::CheckBox& Check(const char* name) { return form_.Get<ui::CheckBox>(name); }
    ui::Menu& Both() { return form_.Get<ui::Menu>("cmdBoth"); }
    // A code that is not in the table chooses "*".
    void ChooseFrequencyCode(int code) {
        Combo("cmbFrequency").SetListIndex(FrequencyPosition(code));
    }
    void ReadFormulaBack();
    void LoadSettings();
    bool OpenBanks();
    bool WebLogin();
    void AppendSeries(const std::string& list);
    // The message comes first and the focus moves after it. It returns nothing, so a caller that
    // returns nothing can leave with "return Notice(...)".
    void Notice(const std::string& text, ui::Control* focus = nullptr) {
        ShowNotice(text);
        if (focus != nullptr) form_.SetFocus(*focus);
    }

    ui::Form& form_;
    // The call carries data both ways: the formula and the session login come in, and Ok and
    // WebLogin write new ones back.
    QuorinDataCall& call_;
    const char* section_;
};

// Fills the lists before any position is chosen in them, sets the starting choices, and then lets
// either the formula or the saved settings replace those. The tag is cleared so that a later "OK"
// in it can come from Ok alone.
void DataForm::Load() {
    form_.tag.clear();
    auto& frequencies = Combo("cmbFrequency");
    for (const auto& f : kFrequencies)
        frequencies.AddItem(f.entry);
    for (const char* o : kOrientations)
        Combo("cmbDirection").AddItem(o);
    for (const char* d : kDateStyles)
        Combo("cmbDateStyle").AddItem(d);
    frequencies.SetListIndex(0);
    Combo("cmbDirection").SetListIndex(0);
    Combo("cmbDateStyle").SetListIndex(kDateStyleOffset);
    // A call that brings a request formula is shown as that formula says, and the settings file is
    // then not asked for the fields. Any other text counts as a new request and starts from the
    // last saved one.
    if (call_.formula.starts_with("=QuorinData(")) {
        Check("chkSave").SetValue(1);
        ReadFormulaBack();
    } else {
        // This is a starting value; a "Save" key in the settings can tick the box again.
        Check("chkSave").SetValue(0);
        LoadSettings();
    }
    // The "Both" tick belongs to the menu and not to the request, so it is read from the settings
    // file on either path. Without a saved value the menu entry stays as it is.
    if (const std::string file = LocateFile(kOptionFile); !file.empty()) {
        const std::string both = ReadIniString(section_, "Both", "", file);
        if (!both.empty()) Both().checked = ParseBoolean(both, false);
    }
}

// Parts the formula leaves out arrive here already filled with the defaults of ReadRequestFormula.
// The banks or the login are taken according to the kind of form, since the other controls do not
// exist.
void DataForm::ReadFormulaBack() {
    const RequestFields f = ReadRequestFormula(call_.formula, call_.web);
    Box("txtStartPeriod").SetText(f.start_period);
    Box("txtEndPeriod").SetText(f.end_period);
    if (call_.web) {
        Box("txtUser").SetText(f.user);
        Box("txtPassword").SetText(f.password);
        Box("txtBilling").SetText(f.billing);
    } else {
        Box("txtLocalBanks").SetText(f.local_banks);
    }
    Box("txtExpressions").SetText(ListToLines(f.expressions));
    // The fallbacks are the same as in ReadRequestFormula: dates and names on, labels off, here
    // for a text that does not read as yes or no.
    Check("chkDates").SetValue(ParseBoolean(f.dates, true) ? 1 : 0);
    Check("chkLabels").SetValue(ParseBoolean(f.labels, false) ? 1 : 0);
    Check("chkNames").SetValue(ParseBoolean(f.names, true) ? 1 : 0);
    // Undoes the subtraction made in Ok. A number that falls outside the list leaves the style
    // chosen by Load.
    const int d = ParseInteger(f.date_style, 0) + kDateStyleOffset;
    if (d >= 0 && d < kDateStyleEntries) Combo("cmbDateStyle").SetListIndex(d);
    Combo("cmbDirection").SetListIndex(FindListChoice("Across,Down", f.direction, 0));
    // The formula holds the frequency as text, and the automation object turns it into a code:
    // setFrequency answers -1 when it accepts the text, and queryFrequency then gives the code.
    // With code 200 the box shows "Quarterly". For "*" or a refused text the code stays 0, which
    // chooses "*".
    int code = 0;
    if (f.frequency != "*" && CallInt(call_.quorin, "setFrequency", {S(f.frequency)}) == -1)
        code = CallInt(call_.quorin, "queryFrequency");
    ChooseFrequencyCode(code);
}

// Applies the saved values key by key. With no option file the starting choices made by Load
// stand.
void DataForm::LoadSettings() {
    const std::string file = LocateFile(kOptionFile);
    if (file.empty()) return;
    const auto keys = call_.web ? std::span<const char* const>(kWebSettingKeys)
                                : std::span<const char* const>(kSettingKeys);
    for (const char* key : keys) {
        std::string value = ReadIniString(section_, key, "", file);
        // A key that is missing or empty is passed over and its control keeps its starting value.
        if (value.empty()) continue;
        const std::string k = key;
        if (k == "User" || k == "Password" || k == "Billing") {
            // Ok stores a user or billing box left empty as "?", and here that mark becomes an
            // empty box again.
            if (value == "?") value.clear();
            // The user name is the key to the password, and it is in txtUser by now because "User"
            // comes earlier in the list.
            if (k == "Password") value = lite::UnprotectPassword(value, Box("txtUser").text());
            Box(k == "User"       ? "txtUser"
                : k == "Password" ? "txtPassword"
                                  : "txtBilling")
                .SetText(value);
            continue;
        }
        if (k == "Expressions") {
            Box("txtExpressions").SetText(ListToLines(value));
            continue;
        }
        if (k == "Start Period" || k == "End Period" || k == "Local Banks") {
            Box(k == "Start Period" ? "txtStartPeriod"
                : k == "End Period" ? "txtEndPeriod"
                                    : "txtLocalBanks")
                .SetText(value);
            continue;
        }
        // A value the control refuses ends the loading.
        const std::int32_t n = ParseInteger(value, -1);
        // These three are saved as list positions, not as texts.
        if (k == "Frequency" || k == "Orientation" || k == "Format") {
            auto& combo = Combo(k == "Frequency"     ? "cmbFrequency"
                                : k == "Orientation" ? "cmbDirection"
                                                     : "cmbDateStyle");
            // An unreadable number was turned into -1 and stops here too. Keys already applied
            // stay applied, and the later ones keep their starting values.
            if (n < 0 || n >= combo.list_count()) return;
            combo.SetListIndex(n);
            continue;
        }
        // The remaining keys are check boxes, for which Ok writes 0 or 1.
        if (n < 0 || n > 1) return;
        Check(k == "Names"    ? "chkNames"
              : k == "Dates"  ? "chkDates"
              : k == "Labels" ? "chkLabels"
                              : "chkSave")
            .SetValue(n);
    }
}

// Restates the two period texts in the newly chosen frequency. The automation object does the
// work: it is given the frequency the old texts name, then the period, then the new frequency, and
// is asked for the two ends again. If a step is refused, both boxes keep their text.
void DataForm::FrequencyChanged() {
    auto& frequencies = Combo("cmbFrequency");
    std::string frequency = Trim(frequencies.text());
    // A choice beginning with "*", B, D or W is handled as annual, so "Weekly Sunday" or
    // "BiMonthly January" gives "A" here.
    if (!frequency.empty() && std::string_view("*BDW").find(frequency.front()) != std::string::npos)
        frequency = "A";
    std::string start = Trim(Box("txtStartPeriod").text());
    std::string end = Trim(Box("txtEndPeriod").text());
    // One filled box serves for both ends. With both empty there is nothing to restate.
    if (start.empty()) start = end;
    if (end.empty()) end = start;
    if (start.empty()) return;
    const com::DispatchPtr& q = call_.quorin;
    // Besides answering, this sets the frequency on the automation object, and the setPeriod call
    // below relies on that.
    auto names_frequency = [&](const std::string& period) {
        const std::string letter = PeriodLetter(period);
        return !letter.empty() && CallInt(q, "setFrequency", {S(letter)}) == -1;
    };
    // The end is tried when the start names no frequency. Texts such as "1994" or "Today" name
    // none, and if that holds for both, the boxes are left alone.
    if (!names_frequency(start) && !names_frequency(end)) return;
    // The order matters: the period has to be set while the old frequency is in force. For "94Q1"
    // with "Monthly" chosen, Q is set first, then the period 94Q1, and then Monthly. Note the two
    // success signs: setPeriod answers anything but 0, setFrequency answers -1.
    if (CallInt(q, "setPeriod", {S(start), S(end)}) != 0 &&
        CallInt(q, "setFrequency", {S(frequency)}) == -1) {
        const std::int32_t code = CallInt(q, "queryFrequency");
        Box("txtStartPeriod")
            .SetText(
                CallText(q, "formatPeriod",
                         {com::Variant::I4(code), com::Variant::I4(CallInt(q, "queryPeriodStart")),
                          com::Variant::I4(-1), com::Variant::I4(0)}));
        Box("txtEndPeriod")
            .SetText(
                CallText(q, "formatPeriod",
                         {com::Variant::I4(code), com::Variant::I4(CallInt(q, "queryPeriodEnd")),
                          com::Variant::I4(0), com::Variant::I4(0)}));
    } else if (CallInt(q, "setPeriod", {S(end), S(start)}) != 0 &&
               CallInt(q, "setFrequency", {S(frequency)}) == -1) {
        // The period was not taken in the order typed, or the new frequency was refused, and the
        // second try with the ends exchanged succeeded. The results are exchanged again on the way
        // back: the start box gets the period's end and the end box its start, so the user's order
        // is kept. The third argument of formatPeriod goes with the end being asked for, not with
        // the box.
        const std::int32_t code = CallInt(q, "queryFrequency");
        Box("txtStartPeriod")
            .SetText(
                CallText(q, "formatPeriod",
                         {com::Variant::I4(code), com::Variant::I4(CallInt(q, "queryPeriodEnd")),
                          com::Variant::I4(0), com::Variant::I4(0)}));
        Box("txtEndPeriod")
            .SetText(
                CallText(q, "formatPeriod",
                         {com::Variant::I4(code), com::Variant::I4(CallInt(q, "queryPeriodStart")),
                          com::Variant::I4(-1), com::Variant::I4(0)}));
    }
}

// Collects the fields, checks them, and only then changes the call and the settings file. A failed
// check shows a notice and leaves the form open with nothing stored.
void DataForm::Ok() {
    RequestFields f;
    f.dates = Check("chkDates").value() ? "Yes" : "No";
    f.labels = Check("chkLabels").value() ? "Yes" : "No";
    f.names = Check("chkNames").value() ? "Yes" : "No";
    // The formula counts date styles from kDateStyleOffset, so the style at that position is
    // written as "0" and earlier ones are negative. ReadFormulaBack adds the offset again.
    f.date_style = std::to_string(Combo("cmbDateStyle").list_index() - kDateStyleOffset);
    f.direction = Combo("cmbDirection").list_index() != 0 ? "Down" : "Across";
    f.start_period = Trim(Box("txtStartPeriod").text());
    f.end_period = Trim(Box("txtEndPeriod").text());
    if (call_.web) {
        f.user = Trim(Box("txtUser").text());
        f.password = Trim(Box("txtPassword").text());
        f.billing = Trim(Box("txtBilling").text());
    } else {
        f.local_banks = Trim(Box("txtLocalBanks").text());
    }
    // Blank lines and empty items drop out in the conversion, so a box holding nothing else counts
    // as empty in the check below.
    f.expressions = LinesToList(Box("txtExpressions").text());
    f.frequency = Trim(Combo("cmbFrequency").text());
    if (f.expressions.empty()) return Notice("Enter the series", &Box("txtExpressions"));
    if (f.start_period.empty()) return Notice("Enter the start period", &Box("txtStartPeriod"));
    if (f.end_period.empty()) return Notice("Enter the end period", &Box("txtEndPeriod"));
    // A login box left empty is written as "?": the session's login is used when the data
    // are fetched.
    for (std::string* login : {&f.user, &f.password, &f.billing})
        if (call_.web && login->empty()) *login = "?";
    // Built after the "?" marks are in place, so the formula carries them, and the password is
    // protected with the user text as it stands now. Cancel does not come this way and leaves the
    // caller's formula alone.
    call_.formula = BuildRequestFormula(f, call_.web);
    call_.save = Check("chkSave").value() != 0;
    const std::string file = OptionFileForWriting();
    // The key names must match the key lists at the top of the file, or a value is written and not
    // found again at the next load.
    auto put = [&](const char* key, const std::string& value) {
        WriteIniString(section_, key, value, file);
    };
    put("Expressions", f.expressions);
    // The settings keep the position in the list, while the formula holds the entry's text.
    // LoadSettings expects the position.
    put("Frequency", std::to_string(Combo("cmbFrequency").list_index()));
    put("Start Period", f.start_period);
    put("End Period", f.end_period);
    if (call_.web) {
        put("User", f.user);
        // Protected with the same user text that is stored under "User", which LoadSettings needs
        // to read it back.
        put("Password", lite::ProtectPassword(f.password, f.user));
        put("Billing", f.billing);
    } else {
        put("Local Banks", f.local_banks);
    }
    put("Names", std::to_string(Check("chkNames").value()));
    put("Dates", std::to_string(Check("chkDates").value()));
    put("Labels", std::to_string(Check("chkLabels").value()));
    put("Orientation", std::to_string(Combo("cmbDirection").list_index()));
    put("Format", std::to_string(Combo("cmbDateStyle").list_index()));
    put("Save", std::to_string(Check("chkSave").value()));
    // Written as a word because Load reads it with ParseBoolean, unlike the 0 or 1 of the check
    // boxes.
    put("Both", Both().checked ? "True" : "False");
    // ShowQuorinDataForm looks at this tag once the form is hidden. The form is hidden and not
    // unloaded, so that the tag can still be read.
    form_.tag = "OK";
    form_.Hide();
}

// An empty tag makes ShowQuorinDataForm return false. Nothing is written to the settings, though a
// login made during a search stays in the call.
void DataForm::Cancel() {
    form_.tag.clear();
    form_.Hide();
}

// Adds one chosen bank file to the list. With cancel_error set, giving up the dialog shows in
// cancelled() and the box is left unchanged.
void DataForm::Files() {
    ui::CommonDialog dialog;
    dialog.cancel_error = true;
    dialog.default_ext = "bnk";
    dialog.dialog_title = "Open QUORIN Data Bank";
    dialog.filter = "QUORIN Data Banks (*.bnk)|*.bnk|All Files (*.*)|*.*";
    dialog.filter_index = 1;
    dialog.flags = 4100;
    dialog.ShowOpen();
    if (dialog.cancelled()) return;
    const std::string name = Trim(dialog.file_name);
    auto& banks = Box("txtLocalBanks");
    const std::string held = Trim(banks.text());
    // The list is separated by commas, so choosing b.bnk with a.bnk in the box gives
    // "a.bnk,b.bnk".
    banks.SetText(held.empty() ? name : held + "," + name);
}

// Closes every open bank and opens the ones in the box in their order, so that a search sees just
// what the box lists. It stops at the first bank that fails; those opened before it stay open.
// Both calls answer -1 for success, so a failed call, which reads as 0, counts as a refusal.
bool DataForm::OpenBanks() {
    const com::DispatchPtr& q = call_.quorin;
    if (CallInt(q, "bankClose", {S("*")}) != -1) {
        Notice("Cannot close the local QUORIN data banks");
        return false;
    }
    const std::string list = Trim(Box("txtLocalBanks").text());
    // The variable may be unset, and a string must not be made from a null pointer; the call below
    // passes an empty text then.
    const char* apath = std::getenv("APATH");
    const int count = CountArguments(list);
    for (int i = 1; i <= count; ++i) {
        const std::string item = GetArgument(i, list);
        std::string file = item, alias;
        // An entry may give the bank another name: "us.bnk as US" has " AS " at position 6, so the
        // file is "us.bnk" and the alias, from position 10, is "US". The search runs on an
        // upper-case copy and the cuts on the original, which works as long as UpperCase keeps the
        // length.
        if (const std::size_t as = UpperCase(item).find(" AS "); as != std::string::npos) {
            file = Trim(item.substr(0, as));
            alias = Trim(item.substr(as + 4));
        }
        if (CallInt(q, "bankOpen",
                    {S(file), S(alias), com::Variant::I4(-1), S(apath ? apath : "")}) != -1) {
            Notice("Cannot open local " + file);
            return false;
        }
    }
    return true;
}

// Links to the remote service with the first login found: what the boxes hold, then the login kept
// in the call from before, then the login form.
bool DataForm::WebLogin() {
    std::string user = Trim(Box("txtUser").text()), password = Trim(Box("txtPassword").text()),
                billing = Trim(Box("txtBilling").text());
    // "?" and "*" in a box count as left empty, so the session's login can take their place.
    for (std::string* s : {&user, &password, &billing})
        if (*s == "?" || *s == "*") s->clear();
    if (user.empty()) user = call_.login_user;
    if (password.empty()) password = call_.login_password;
    if (billing.empty()) billing = call_.login_billing;
    // A missing billing code alone does not bring up the login form. Giving up that form ends the
    // login without a notice.
    if ((user.empty() || password.empty()) && !ShowLoginForm(user, password, billing)) return false;
    ui::Application& app = ui::App();
    // The events are run so that the window and pointer can be brought up to date around the
    // remote call.
    app.SetMousePointer(ui::PointerHourglass);
    app.DoEvents();
    app.DoEvents();
    // Unlike bankOpen, this call succeeds with any answer but 0. A call that fails altogether
    // reads as 0 and so counts as a refused login.
    const bool linked =
        CallInt(call_.quorin, "remoteLink", {S(user), S(password), S(billing)}) != 0;
    app.DoEvents();
    app.DoEvents();
    // Set back before the result is looked at, so the normal pointer returns on success and
    // failure alike.
    app.SetMousePointer(ui::PointerDefault);
    if (!linked) {
        Notice("Login failed, check user id and password");
        return false;
    }
    // Kept only after the link is made, so a mistyped login does not push out one that worked. A
    // later search or request can then leave the boxes empty.
    call_.login_user = user;
    call_.login_password = password;
    call_.login_billing = billing;
    return true;
}

// The web form logs in and hands over to the web search; the local form opens its banks and sets a
// frequency first. Either way an empty result leaves the frequency box and the series as they
// were, and a result is added to the expression box.
void DataForm::Search() {
    if (call_.web) {
        // The login comes first, even when the caller supplied no web search.
        if (!WebLogin() || !call_.web_search) return;
        auto& frequencies = Combo("cmbFrequency");
        const std::string shown = frequencies.text();
        int index = shown.starts_with("W")   ? 8
                    : shown.starts_with("D") ? 9
                                             : frequencies.list_index();
        const std::string list = call_.web_search(call_.quorin, index);
        if (list.empty()) return;
        // The list position is set only once something was found.
        frequencies.SetListIndex(index);
        AppendSeries(list);
        return;
    }
    if (!OpenBanks()) return;
    std::string frequency = Trim(Combo("cmbFrequency").text());
    // The automation object is given "A" where the box shows "*", while the box itself keeps "*"
    // unless the search finds something.
    if (frequency == "*") frequency = "A";
    if (CallInt(call_.quorin, "setFrequency", {S(frequency)}) != -1)
        return Notice("Set Frequency failed", &Combo("cmbFrequency"));
    // A caller that supplied no local search is treated like a search that found nothing.
    const std::string list = call_.search ? call_.search(call_.quorin) : "";
    if (list.empty()) return;
    // The first series found decides the frequency shown. A code of 0, which a failed call also
    // gives, leaves the choice alone; a code missing from the table would show "*".
    if (const std::string first = GetArgument(1, list); !first.empty()) {
        const std::int32_t code = CallInt(call_.quorin, "listFrequency", {S(first)});
        if (code != 0) ChooseFrequencyCode(code);
    }
    AppendSeries(list);
}

// Adds the found series below the present ones and selects them, so that a function from the menu
// can be applied to them at once.
void DataForm::AppendSeries(const std::string& list) {
    auto& box = Box("txtExpressions");
    // Going to a list and back drops blank lines and makes sure the last line is ended. Without
    // that, the first new series would run on from an unfinished last line.
    const std::string kept = ListToLines(LinesToList(box.text()));
    const std::string added = ListToLines(list);
    box.SetText(kept + added);
    box.SetSelStart(static_cast<int>(kept.size()));
    // The last "\r\n" is left out of the selection. With "GDP" in the box and "CPI,M1" added, the
    // selection starts at 5 and covers 7 of the 9 new characters. The test matters for an empty
    // text, where the unsigned subtraction would wrap around to a huge number.
    box.SetSelLength(added.size() >= 2 ? static_cast<int>(added.size() - 2) : 0);
    form_.SetFocus(box);
}

// Answers the right button. The box is disabled while the menu is up and must be enabled again
// before it can be given the focus.
void DataForm::MenuPress(int button) {
    if (button != 2) return;
    auto& box = Box("txtExpressions");
    box.SetEnabled(false);
    form_.PopupMenu("mnuFunctions");
    box.SetEnabled(true);
    form_.SetFocus(box);
}

// With the "Both" entry ticked the original line is kept above the new one, so CPI becomes CPI and
// PCH(CPI); otherwise PCH(CPI) replaces it.
void DataForm::Function(const std::string& word) {
    ApplyFunction(Box("txtExpressions"), word, Both().checked);
}

// Conversions replace the chosen items whether or not "Both" is ticked.
void DataForm::Conversion(const std::string& method) {
    ApplyConversion(Box("txtExpressions"), method);
}

void DataForm::Undo() {
    UndoFunctions(Box("txtExpressions"));
}

// The new tick holds for this showing; it reaches the settings file when Ok runs.
void DataForm::ToggleBoth() {
    Both().checked = !Both().checked;
}

// The kind must be the one that belongs to T, as nothing here ties the two together. Positions
// count from the corner of the containing control, or of the form when that is null.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const char* name, ui::Control* in, int left, int top,
         int width, int height) {
    T& c = form.Add<T>(kind, name, -1, in);
    c.left = left, c.top = top, c.width = width, c.height = height;
    return c;
}

// Returned as a plain control so that it can be passed on as the container for the controls inside
// it.
ui::Control& Frame(ui::Form& form, const char* name, const char* caption, int left, int top,
                   int width, int height) {
    auto& frame =
        Place<ui::Frame>(form, ui::ControlKind::Frame, name, nullptr, left, top, width, height);
    frame.caption = caption;
    return frame;
}

}  // namespace

// A position outside the table gives an empty text, so a caller may pass -1 for no choice.
const char* FrequencyEntry(int position) {
    if (position < 0 || position >= kFrequencyEntries) return "";
    return kFrequencies[static_cast<std::size_t>(position)].entry;
}

// Stricter than FrequencyEntry: a position outside the table throws std::out_of_range. A negative
// one turns into a huge unsigned number and throws too.
const char* DateStyleEntry(int position) {
    return kDateStyles.at(static_cast<std::size_t>(position));
}

// Row 0 is skipped because it is also the answer for a code that is not found. Code 300 gives 6,
// "Monthly"; code 0 gives 0, "*".
int FrequencyPosition(int code) {
    for (std::size_t i = 1; i < kFrequencies.size(); ++i)
        if (kFrequencies[i].code == code) return static_cast<int>(i);
    return 0;
}

// Writes the fourteen arguments that ReadRequestFormula takes back by position. Fields that do not
// belong to the kind of request are written as empty quoted texts and not left out, since leaving
// one out would shift all that follow. A new argument therefore belongs at the end, in both
// functions.
std::string BuildRequestFormula(const RequestFields& f, bool web) {
    // Protected with the user text exactly as it goes into the formula, even if that is "?",
    // because the reader has nothing else to undo it with.
    const std::string password = web ? lite::ProtectPassword(f.password, f.user) : "";
    const std::string args[] = {f.expressions,
                                f.frequency,
                                f.start_period,
                                f.end_period,
                                web ? "" : f.local_banks,
                                "",
                                web ? f.user : "",
                                password,
                                web ? f.billing : "",
                                f.names,
                                f.dates,
                                f.labels,
                                f.direction,
                                f.date_style};
    std::string out = "=QuorinData(";
    for (std::size_t i = 0; i < std::size(args); ++i) {
        if (i > 0) out.append(", ");
        out.append(QuoteArgument(args[i]));
    }
    out.push_back(')');
    return out;
}

// Reads the arguments by the positions BuildRequestFormula gives them, counted from 1. An argument
// that is missing or empty gets the default named in its call, so a formula without arguments asks
// for "A" from "81" to "85".
RequestFields ReadRequestFormula(const std::string& formula, bool web) {
    const std::string args = FormulaArguments(formula);
    RequestFields f;
    f.expressions = GetArgumentValue(1, args, "");
    f.frequency = GetArgumentValue(2, args, "A");
    f.start_period = GetArgumentValue(3, args, "81");
    f.end_period = GetArgumentValue(4, args, "85");
    if (web) {
        // The order matters. The password has to be unprotected with the user text as written, so
        // "?" is turned into an empty text only afterwards.
        f.user = GetArgumentValue(7, args, "");
        f.password = lite::UnprotectPassword(GetArgumentValue(8, args, ""), f.user);
        f.billing = GetArgumentValue(9, args, "");
        for (std::string* s : {&f.user, &f.password, &f.billing})
            if (*s == "?") s->clear();
    } else {
        f.local_banks = GetArgumentValue(5, args, "");
    }
    f.names = GetArgumentValue(10, args, "Yes");
    f.dates = GetArgumentValue(11, args, "Yes");
    f.labels = GetArgumentValue(12, args, "No");
    f.direction = GetArgumentValue(13, args, "Across");
    f.date_style = GetArgumentValue(14, args, "0");
    return f;
}

// Builds the form, shows it and waits for the user. It returns true when Ok ended it, and then the
// call holds the new formula and save choice.
bool ShowQuorinDataForm(QuorinDataCall& call) {
    ui::Application& app = ui::App();
    const char* name = call.web ? kQuorinDataWebFormName : kQuorinDataFormName;
    // A form of this name still loaded from an earlier showing is unloaded first, so the new one
    // starts with fresh controls.
    if (ui::Form* stale = app.FindForm(name)) app.Unload(*stale);
    ui::Form& form = app.NewForm(name);
    form.caption = call.web ? "Veltran Web Data Retrieval" + std::string(41, ' ') + "FastFetch XLS"
                            : "Veltran Local QUORIN Databank Retrieval" + std::string(19, ' ') +
                                  "FastFetch XLS";
    // The bank frame takes 930 twips and a gap of 30, so the web form moves what follows up by
    // 960. The series frame then starts at 720, the options end at 4500, and the login frame fits
    // from 4560 to 5490, above the save box at 5520.
    const int shift = call.web ? -960 : 0;  // the web form has no bank frame
    form.border_style = 3;
    form.Resize(7110, 5910);
    form.left = (app.screen_width() - form.width()) / 2;
    form.top = (app.screen_height() - form.height()) / 2;
    using K = ui::ControlKind;
    auto& logo = Place<ui::Label>(form, K::Label, "picLogo", nullptr, 120, 120, 5775, 495);
    logo.caption = "QUORIN FastFetch";
    logo.font.size = 14;
    logo.font.bold = true;
    if (!call.web) {
        auto& banks = Frame(form, "fraBanks", "&Local Databanks", 120, 720, 5775, 930);
        Place<ui::TextBox>(form, K::TextBox, "txtLocalBanks", &banks, 150, 360, 4310, 315)
            .tool_tip_text = "Enter local bank names separated by commas";
        Place<ui::CommandButton>(form, K::CommandButton, "btnFiles", &banks, 4650, 360, 975, 375)
            .caption = "&Files...";
    } else {
        auto& login = Frame(form, "fraLogin", "Login (prompt if blank)", 120, 4560, 5775, 930);
        // One row makes a label and the text box below it. The columns are 1860 twips apart, and a
        // masked box shows "*" for what is typed.
        const struct {
            const char *label, *caption, *box, *tip;
            int left;
            bool masked;
        } boxes[] = {
            {"lblUser", "&UserID:", "txtUser", "Enter Veltran data access UserID", 240, false},
            {"lblPassword", "&Password:", "txtPassword", "Enter Veltran data access Password", 2100,
             true},
            {"lblBilling", "&Billing Code:", "txtBilling", "Enter (optional) Billing Code", 3960,
             true},
        };
        for (const auto& b : boxes) {
            Place<ui::Label>(form, K::Label, b.label, &login, b.left, 240, 1575, 210).caption =
                b.caption;
            auto& box = Place<ui::TextBox>(form, K::TextBox, b.box, &login, b.left, 480, 1575, 285);
            box.tool_tip_text = b.tip;
            if (b.masked) box.password_char = '*';
        }
    }
    auto& series =
        Frame(form, "fraSeries", "Series Names or E&xpressions", 120, 1680 + shift, 5775, 1575);
    auto& box =
        Place<ui::TextBox>(form, K::TextBox, "txtExpressions", &series, 150, 240, 4310, 1215);
    box.multi_line = true;
    box.tool_tip_text = "Double click for index, right click for expressions";
    auto& search =
        Place<ui::CommandButton>(form, K::CommandButton, "btnSearch", &series, 4650, 240, 975, 375);
    search.caption = "&Search...";
    search.tool_tip_text =
        call.web ? "Search Veltran Web Databanks" : "Search Local QUORIN Databanks";
    auto& period = Frame(form, "fraPeriod", "Period", 120, 3330 + shift, 2415, 2130);
    Place<ui::Label>(form, K::Label, "lblFrequency", &period, 150, 270, 2055, 210).caption =
        "Frequen&cy:";
    Place<ui::ComboBox>(form, K::ComboBox, "cmbFrequency", &period, 150, 480, 2055, 315).style = 2;
    Place<ui::Label>(form, K::Label, "lblPeriod1", &period, 150, 870, 2055, 210).caption =
        "S&tart Date:";
    Place<ui::TextBox>(form, K::TextBox, "txtStartPeriod", &period, 150, 1080, 2055, 315)
        .tool_tip_text = "94Q1 or 94 or 1994 or 1/1/94 or 94:1:1 or Today - 12 or Today";
    Place<ui::Label>(form, K::Label, "lblPeriod2", &period, 150, 1470, 2055, 210).caption =
        "&End Date:";
    Place<ui::TextBox>(form, K::TextBox, "txtEndPeriod", &period, 150, 1680, 2055, 315)
        .tool_tip_text = "95Q4 or 95 or 1995 or 12/31/95 or 95:12:31 or Today - 12 or Today";
    auto& options = Frame(form, "fraOptions", "Options", 2640, 3330 + shift, 3255, 2130);
    // On the local form "L" is already the access key of the bank frame, so the labels box uses
    // "a" there.
    const std::pair<const char*, const char*> checks[] = {
        {"chkNames", "&Names"},
        {"chkDates", "&Dates"},
        {"chkLabels", call.web ? "&Labels" : "L&abels"}};
    // The boxes start at 150, 1215 and 2280, and the third, 975 wide, ends at 3255, the width of
    // the frame. There is no room for a fourth in this row.
    int left = 150;
    for (const auto& [name, caption] : checks) {
        auto& check = Place<ui::CheckBox>(form, K::CheckBox, name, &options, left, 300, 975, 255);
        check.caption = caption;
        // Ticked as a start; the formula or the saved settings set the boxes again in Load.
        check.SetValue(1);
        left += 1065;
    }
    Place<ui::Label>(form, K::Label, "lblOrientation", &options, 150, 750, 3015, 210).caption =
        "&Orientation:";
    Place<ui::ComboBox>(form, K::ComboBox, "cmbDirection", &options, 150, 960, 3015, 315).style = 2;
    Place<ui::Label>(form, K::Label, "lblFormat", &options, 150, 1470, 3015, 210).caption =
        "Date For&mat:";
    Place<ui::ComboBox>(form, K::ComboBox, "cmbDateStyle", &options, 150, 1680, 3015, 315).style =
        2;
    auto& save = Place<ui::CheckBox>(form, K::CheckBox, "chkSave", nullptr, 120, 5520, 4200, 255);
    save.caption = "Sa&ve Data Request as Excel Function";
    save.tool_tip_text = "Save the function";
    auto& ok =
        Place<ui::CommandButton>(form, K::CommandButton, "btnOK", nullptr, 6000, 120, 1025, 375);
    ok.caption = "OK";
    // Enter presses this button, except while the expression box has the focus.
    ok.SetDefault(true);
    auto& cancel = Place<ui::CommandButton>(form, K::CommandButton, "btnCancel", nullptr, 6000, 600,
                                            1025, 375);
    cancel.caption = "Cancel";
    cancel.SetCancel(true);

    // This object lives on the stack, and the handlers below hold a reference to it. The form must
    // therefore be unloaded before this function returns, as it is at the end.
    DataForm state(form, call);
    // Hidden because it serves as the right-click menu that MenuPress brings up. It has to be
    // added before the entries that name it as their parent.
    auto& menu = ui::AddMenu(form, "mnuFunctions", "&Functions");
    menu.visible = false;
    ui::AddMenu(form, "cmdBoth", "Add Series and &Function", "mnuFunctions").events.Click =
        [&state] { state.ToggleBoth(); };
    ui::AddMenu(form, "mnuSeparator1", "-", "mnuFunctions");
    // The word is copied into the handler, which then does not depend on the loop variable.
    for (const FunctionItem& f : kFunctions)
        ui::AddMenu(form, f.name, f.caption, "mnuFunctions").events.Click =
            [&state, word = std::string(f.word)] { state.Function(word); };
    ui::AddMenu(form, "mnuSeparator2", "-", "mnuFunctions");
    // This entry is the parent of the conversions, so it too comes before them.
    ui::AddMenu(form, "mnuConvert", "Con&vert", "mnuFunctions");
    for (const FunctionItem& c : kConversions)
        ui::AddMenu(form, c.name, c.caption, "mnuConvert").events.Click =
            [&state, method = std::string(c.word)] { state.Conversion(method); };
    ui::AddMenu(form, "mnuSeparator3", "-", "mnuFunctions");
    ui::AddMenu(form, "cmdUndo", "&Undo", "mnuFunctions").events.Click = [&state] { state.Undo(); };

    form.Get("cmbFrequency").events.Click = [&state] { state.FrequencyChanged(); };
    ok.events.Click = [&state] { state.Ok(); };
    cancel.events.Click = [&state] { state.Cancel(); };
    // The web form has no such button, and asking for it there would look for a control that was
    // not made.
    if (!call.web) form.Get("btnFiles").events.Click = [&state] { state.Files(); };
    search.events.Click = [&state] { state.Search(); };
    box.events.MouseDown = [&state](int button, int, int, int) { state.MenuPress(button); };
    // Enter in the expression box starts a new line.
    box.events.GotFocus = [&ok] { ok.SetDefault(false); };
    // Leaving the box gives Enter back to the OK button.
    box.events.LostFocus = [&ok] { ok.SetDefault(true); };
    // Closing from the window's close box is a Cancel that keeps the form loaded.
    form.events.QueryUnload = [&state](bool& cancel_unload, int mode) {
        // The unload at the end of this function comes with this mode and must go through;
        // cancelling it as well would keep the form loaded.
        if (mode == ui::UnloadFromCode) return;
        state.Cancel();
        cancel_unload = true;
    };
    // Runs once the controls and the menu exist, because it fills the lists and may set the tick
    // of the "Both" entry.
    state.Load();
    // Shown as modal, so the next line runs after Ok or Cancel has hidden the form.
    form.Show(true);
    // The tag is read before the unload, after which the form must not be used.
    const bool confirmed = form.tag == "OK";
    app.Unload(form, ui::UnloadFromCode);
    return confirmed;
}

}  // namespace addin
