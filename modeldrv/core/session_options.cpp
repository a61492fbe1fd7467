// The options dialog in its three modes (session_options.h).

#include "modeldrv/core/session_options.h"

#include <algorithm>
#include <iterator>

#include "client/srv_dialog_words.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/model_register.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// Loads the options dialog from engine globals and, on OK, sends the choices back as commands; the
// mode decides which bank and range globals take part. RunOptionsOk first checks that bank and
// range are filled in, then changes the bank if it differs, sets the range through
// OptionsRangeCommand and sends the single options. A failed bank or range step ends OK with
// false, and commands that already succeeded are not taken back. A failed single option shows a
// box and the rest still go out.
std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

// Gives the index of the item equal to the value, ignoring case and outer blanks. An empty or
// unknown value gives 0, so the first item is selected instead of none. The array size is deduced,
// so tables of different lengths can be passed.
template <std::size_t N>
int ItemOf(const char* const (&items)[N], const std::string& value) {
    const std::string wanted = UpperCase(Trim(value));
    for (std::size_t k = 0; k < N; ++k)
        if (UpperCase(items[k]) == wanted) return static_cast<int>(k);
    return 0;
}

// Fields count from 1: for "2009:4", piece 1 is 2009 and piece 2 is 4.
std::string Piece(const std::string& text, int n) {
    return Trim(frontend::NthField(n, text, ':'));
}

bool Sent(DriverEngine& engine, const std::string& command) {
    return !engine.Execute(command).Failed();
}

}  // namespace

const char* OptionsCaption(options_mode mode) {
    switch (mode) {
        case options_mode::session:
            return "Session Options";
        case options_mode::change:
            return "Change Series Options";
        case options_mode::display:
            break;
    }
    return "Display Options";
}

int OptionsHelpTopic(options_mode mode) {
    return mode == options_mode::session ? 1650 : mode == options_mode::change ? 1675 : 1600;
}

options_load_type LoadOptions(DriverEngine& engine, options_mode mode, bool annual_system) {
    options_load_type load;
    const std::string frequency = UpperCase(Global(engine, "#MODFREQ"));
    // Any frequency other than Q or M counts as annual, including one that cannot be read. The
    // frequency, conversion and interpolate fields then keep their defaults.
    load.annual = frequency != "Q" && frequency != "M";
    if (!load.annual) {
        load.frequencies = {frequency == "Q" ? "Quarterly" : "Monthly", "Annual"};
        // The global counts from 1 and the item from 0, so "2" selects item 1, Annual.
        // RunOptionsOk adds the 1 back when it sends the choice.
        load.frequency_item = Global(engine, "#CHANNUAL") == "2" ? 1 : 0;
        load.conversion_item = ItemOf(ConversionItems, Global(engine, "#DPCONV"));
        load.interpolate_item = ItemOf(InterpolateItems, Global(engine, "#CHINTRP"));
    }
    const std::string decimals = Global(engine, "#DPDECI");
    // Without a setting 2 is chosen; other values are held within 0 to 6, so 9 becomes 6.
    load.decimals_item =
        decimals.empty() ? 2 : std::clamp(static_cast<int>(LeadingNumber(decimals)), 0, 6);
    load.function_item = ItemOf(FunctionItems, Global(engine, "#CHTRMETH"));
    load.method_item = ItemOf(MethodItems, Global(engine, "#CHCHMETH"));

    // The three tables must keep one order: first year, first period, last year, last period. The
    // code below takes years from places 0 and 2 and periods from 1 and 3. Session and change
    // share their last two names and differ in the first two.
    const char* const session_range[] = {"#CHFFY", "#CHFFP", "#CHLFY", "#CHLFP"};
    const char* const change_range[] = {"#CHFDY", "#CHFDP", "#CHLFY", "#CHLFP"};
    const char* const display_range[] = {"#DPFY", "#DPFP", "#DPLY", "#DPLP"};
    const char* const* range = mode == options_mode::session  ? session_range
                               : mode == options_mode::change ? change_range
                                                              : display_range;
    const std::string first_year = Global(engine, range[0]);
    const std::string last_year = Global(engine, range[2]);
    // Year 2000 and period 1 become "2000:1", the form OptionsRangeCommand splits again. An annual
    // system shows the bare year.
    load.first = annual_system ? first_year : first_year + ":" + Global(engine, range[1]);
    load.last = annual_system ? last_year : last_year + ":" + Global(engine, range[3]);
    const bool display = mode == options_mode::display;
    load.folder = Global(engine, display ? "#DPPATH" : "#BASEPATH");
    load.bank = Global(engine, display ? "#DPBANK" : "#BASEBANK");
    // The two are joined without a separator, so the path global has to bring its own.
    load.bank_text = load.folder + load.bank;
    load.bank_caption = display ? "Display/Comparison Bank" : "BaseBank";
    return load;
}

std::string OptionsRangeCommand(options_mode mode, bool annual_system, const std::string& first,
                                const std::string& last) {
    // An annual range has no period part, so both periods are sent as 1.
    const std::string fy = annual_system ? first : Piece(first, 1);
    const std::string fp = annual_system ? "1" : Piece(first, 2);
    const std::string ly = annual_system ? last : Piece(last, 1);
    const std::string lp = annual_system ? "1" : Piece(last, 2);
    std::string text;
    // The conditions overlap: session mode passes all three and sets every group, change mode
    // passes the second alone, and display mode the third alone. For change mode, "2000:1" and
    // "2009:4" give "ASSIGN CHFDY 2000;ASSIGN CHFDP 1;SET PERIOD 2000:1 2009:4;".
    if (mode == options_mode::session)
        text += "ASSIGN CHFFY " + fy + ";ASSIGN CHLFY " + ly + ";ASSIGN CHFFP " + fp +
                ";ASSIGN CHLFP " + lp + ";ASSIGN RESFY " + fy + ";ASSIGN RESFP " + fp + ";";
    if (mode != options_mode::display) text += "ASSIGN CHFDY " + fy + ";ASSIGN CHFDP " + fp + ";";
    if (mode != options_mode::change)
        text += "ASSIGN DPFY " + fy + ";ASSIGN DPLY " + ly + ";ASSIGN DPFP " + fp +
                ";ASSIGN DPLP " + lp + ";";
    return text + "SET PERIOD " + first + " " + last + ";";
}

// On entry bank and folder hold the current setting, and they are replaced when a new bank has
// been opened. Since the range is set after that, they may have changed even when the result is
// false.
bool RunOptionsOk(DriverEngine& engine, DriverPresenter& presenter, options_mode mode,
                  bool annual_system, const options_form_type& form, std::string& bank,
                  std::string& folder) {
    const bool display = mode == options_mode::display;
    const std::string bank_text = Trim(form.bank_text);
    if (bank_text.empty()) {
        presenter.ShowInfo(display ? "Enter a Display/Comparison Bank" : "Enter Basebank",
                           ProgramTitle);
        return false;
    }
    const std::string first = Trim(form.first);
    const std::string last = Trim(form.last);
    if (first.empty() || last.empty()) {
        presenter.ShowInfo("Enter Range", ProgramTitle);
        return false;
    }

    // The bank: its folder up to the last separator ("/" or "\"), its name up to the first ".".
    const std::size_t cut = bank_text.find_last_of("/\\");
    std::string new_folder = cut == std::string::npos ? "" : bank_text.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? bank_text : bank_text.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    // A name typed without a folder stays in the current one.
    if (new_folder.empty()) new_folder = folder;
    // An unchanged bank is neither closed nor reopened. The comparison heeds case, so another
    // spelling counts as a change.
    if (name != bank || new_folder != folder) {
        const std::string path = frontend::QuotePathIfNeeded(new_folder + name);
        const std::string assigns =
            "ASSIGN <GLOBAL> " + std::string(display ? "DPBANK" : "BASEBANK") + " LITERAL '" +
            name + "'; ASSIGN <GLOBAL> " + (display ? "DPPATH" : "BASEPATH") + " LITERAL '" +
            new_folder + "';";
        if (display) {
            // The result of this close is ignored, so just the assignments and the open decide
            // success. For the base bank the close is part of the same command text and shares its
            // result.
            engine.Execute("CLOSE #DPBANK;");
            if (!Sent(engine, assigns + "OPEN <AUTO=NO PROTECT=YES PRIMARY=NO> " + path + ";")) {
                presenter.ShowInfo("Cannot Set Display/Comparison Bank", ProgramTitle);
                return false;
            }
        } else {
            if (!Sent(engine, "CLOSE #BASEBANK;" + assigns +
                                  "OPEN <AUTO=NO PROTECT=YES PRIMARY=NO> " + path + ";")) {
                presenter.ShowInfo("Cannot Set Basebank", ProgramTitle);
                return false;
            }
        }
        bank = name;
        folder = new_folder;
        // In session mode the display bank follows the new base bank. These results are not
        // checked, so a failure here does not stop OK.
        if (mode == options_mode::session) {
            engine.Execute("CLOSE #DPBANK;");
            engine.Execute("ASSIGN <GLOBAL> DPBANK LITERAL '" + name +
                           "'; ASSIGN <GLOBAL> DPPATH LITERAL '" + new_folder + "';");
        }
    }

    if (!Sent(engine, OptionsRangeCommand(mode, annual_system, first, last))) {
        presenter.ShowInfo("Cannot Set Range", ProgramTitle);
        return false;
    }
    // Reports a failure but returns nothing, so one refused option neither blocks the later ones
    // nor changes the final result.
    const auto option = [&](const std::string& command, const char* what) {
        if (!Sent(engine, command))
            presenter.ShowInfo(std::string("Cannot Set ") + what, ProgramTitle);
    };
    if (!form.conversion.empty())
        option("ASSIGN CHCONV " + form.conversion + ";ASSIGN DPCONV " + form.conversion + ";",
               "Conversion");
    // The dialog's "DECIMALS" is the engine's PLACES: the text goes through the word table.
    option(client::ApplyDialogWords("ASSIGN CHDECI " + form.decimals + ";ASSIGN DPDECI " +
                                    form.decimals + ";SET REPORT DECIMALS " + form.decimals + ";"),
           "Decimals");
    // Item 1, Annual, is sent as 2, the value LoadOptions looks for.
    if (!form.frequency.empty())
        option("ASSIGN CHANNUAL  " + std::to_string(form.frequency_item + 1) + ";", "Frequency");
    option("ASSIGN CHTRMETH " + form.function + ";", "Function");
    if (!form.interpolate.empty())
        option("ASSIGN CHINTRP " + form.interpolate + ";", "Interpolate");
    option("ASSIGN CHCHMETH " + form.method + ";", "Method");
    return true;
}

}  // namespace quorin::modeldrv
