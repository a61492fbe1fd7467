// The Save Forecast dialog's OK (save_forecast.h).

#include "modeldrv/core/save_forecast.h"

#include <utility>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// Parses Init commands and runs one press of OK as a chain of checks, where a failed check or a No
// returns an outcome that is not saved. The bank is settled first, then the label, then the engine
// does its work, and the settings are written at the end. The focus in the outcome is set at the
// start of each stage, so an early return already names the right box. InitBaseBank reads the same
// form of Init text that Ok writes for the new system.
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool HoldsQuote(const std::string& text) {
    return text.find_first_of("\"'") != std::string::npos;
}

std::string WithoutQuotes(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (c != '"' && c != '\'') kept += c;
    return kept;
}

}  // namespace

// Drops the first word whatever it is, then takes the folder and the bank: OWNMOD "/data/my
// models/" OTHER; gives /data/my models/ and OTHER. Text without a blank, or with an unclosed
// quote, gives two empty fields, which Ok takes as no bank to compare.
init_bank_type InitBaseBank(const std::string& init_command) {
    std::string rest = Trim(init_command);
    const std::size_t blank = rest.find(' ');
    if (blank == std::string::npos) return {};
    rest = Trim(rest.substr(blank + 1));
    init_bank_type bank;
    if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
        // A quoted folder may hold blanks: it ends at its closing quote.
        const std::size_t close = rest.find(rest.front(), 1);
        if (close == std::string::npos) return {};
        bank.folder = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
    } else {
        // Without a further blank, end is npos: the whole rest becomes the folder and the bank
        // stays empty.
        const std::size_t end = rest.find(' ');
        bank.folder = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end);
    }
    bank.bank = Trim(rest);
    // The semicolon goes before the first field is taken, so "BASE ;" becomes "BASE " and then
    // "BASE".
    if (!bank.bank.empty() && bank.bank.back() == ';') bank.bank.pop_back();
    bank.bank = Trim(frontend::NthField(1, bank.bank, ' '));
    return bank;
}

SaveForecastDialog::SaveForecastDialog(ModelRegister& model_register,
                                       const current_model_system_type& current,
                                       DriverEngine& engine, DriverPresenter& presenter,
                                       std::string work_folder)
    : register_(model_register),
      current_(current),
      engine_(engine),
      presenter_(presenter),
      work_folder_(std::move(work_folder)) {}

// Showing the box does not end the press: the caller must still return its outcome.
bool SaveForecastDialog::Stop(const std::string& text, bool problem) {
    presenter_.ShowInfo(text, problem ? ProgramTitle : SaveForecastCaption);
    return false;
}

save_forecast_outcome_type SaveForecastDialog::Ok(save_forecast_form_type& form) {
    save_forecast_outcome_type outcome;
    outcome.focus = save_forecast_focus::bank;

    // The path keeps its case: names of files differ by case on this system. Comparisons
    // with the registered banks ignore it.
    std::string path = Trim(form.bank);
    if (path.empty()) {
        Stop("Please specify a bank to receive the current forecast simulation.", false);
        return outcome;
    }
    if (path.find_first_of("/\\") == std::string::npos) {
        std::string folder = work_folder_;
        if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
        path = folder + path;
    }
    // The full path is written back before the remaining checks, so the box shows it even when the
    // press is refused later.
    form.bank = path;
    // With an empty work folder there may be no separator. Then last is npos, last + 1 wraps to 0,
    // the folder is empty and the whole text is the bank part. Otherwise "/data/models/qbase.bnk"
    // splits into "/data/models/" and "qbase".
    const std::size_t last = path.find_last_of("/\\");
    const std::string folder = path.substr(0, last + 1);
    const std::string bank = path.substr(last + 1).substr(0, path.substr(last + 1).find('.'));
    // A quote in the bank name would end the name inside the engine's command.
    if (bank.empty() || HoldsQuote(bank)) {
        Stop("Please specify a bank to receive the current forecast simulation.", false);
        return outcome;
    }

    std::string base_bank;
    if (!engine_.ReadGlobal("#BASEBANK", base_bank) || Trim(base_bank).empty()) {
        Stop("Problem Retrieving Current Base Bank Setting.", true);
        return outcome;
    }
    std::string base_path;
    if (!engine_.ReadGlobal("#BASEPATH", base_path) || Trim(base_path).empty()) {
        Stop("Problem Retrieving Current Base Path Setting.", true);
        return outcome;
    }
    // Folder and bank are compared as one joined text. The folder keeps its final separator, so a
    // base path matches when it ends with one too.
    const std::string chosen = UpperCase(folder) + UpperCase(bank);
    if (chosen == UpperCase(frontend::UnquotePath(base_path)) + UpperCase(Trim(base_bank))) {
        Stop("You cannot save the forecast to the current base line forecast bank.", false);
        return outcome;
    }
    const auto& ids = register_.active_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The open system is passed over here because its current base bank was already refused
        // above.
        if (UpperCase(ids[i]) == UpperCase(current_.Id)) continue;
        // Settings are asked for by position counted from 1, in the order of the active IDs.
        const int n = static_cast<int>(i) + 1;
        const init_bank_type other = InitBaseBank(register_.ModelSystemSetting(n, "Init"));
        if (other.bank.empty() || UpperCase(other.folder) + UpperCase(other.bank) != chosen)
            continue;
        // Several systems may name this bank. The question comes up for each of them, and a single
        // No ends the press.
        if (!presenter_.AskYesNo(
                "The specified forecast bank is registered as the base line forecast bank for "
                "model system '" +
                    Trim(register_.ModelSystemSetting(n, "Label")) +
                    "'.  Overwrite this forecast bank?",
                SaveForecastCaption))
            return outcome;
    }

    outcome.focus = save_forecast_focus::label;
    std::string label = Trim(form.label);
    if (label.empty()) {
        Stop("Please specify a label for the current forecast simulation.", false);
        return outcome;
    }
    if (label.size() > MaxLabelLength) {
        Stop("The specified label is greater than 75 characters.", false);
        return outcome;
    }
    // The label stands between single quotes in the SVMASTER command, so quotes are taken out. The
    // length was measured before this, so a label of 76 characters is refused even if removing
    // quotes would shorten it.
    label = WithoutQuotes(label);
    if (UpperCase(label) == UpperCase(Trim(current_.Label))) {
        Stop(
            "The specified label is used by the currently loaded model system.  Please specify a "
            "different label.",
            false);
        return outcome;
    }
    // A free ID is the default, and agreeing to overwrite replaces it with the ID of the system
    // that has the label. If several systems share the label and all are confirmed, the last one
    // is used.
    std::string target = register_.FirstFreeModelId();
    for (const std::string& id : ids) {
        if (UpperCase(id) == UpperCase(current_.Id)) continue;
        if (UpperCase(ModelSystemLabel(id)) != UpperCase(label)) continue;
        if (!presenter_.AskYesNo("The specified label is used by another model system.  Overwrite?",
                                 SaveForecastCaption))
            return outcome;
        target = id;
    }

    // Engine work first: the bank, then the status of the solution. Until both succeeded no
    // settings file or register mark has changed, so OK may simply be pressed again.
    outcome.focus = save_forecast_focus::none;
    presenter_.ShowStatus("Save Forecast...");
    const std::string sent_folder = frontend::QuotePathIfNeeded(folder);
    // Folder /tmp/, bank scen and label Scenario give: SVMASTER /tmp/ scen 'Scenario' ;
    if (engine_.Execute("SVMASTER " + sent_folder + " " + bank + " '" + label + "' ;").Failed()) {
        Stop("Problem Saving Forecast to Bank", true);
        return outcome;
    }
    // This must run before #CURRENTSTATUS is read, since it is what fills that global.
    if (engine_.Execute("SUMMARY;").Failed()) {
        Stop("Problem Creating Current Status Summary", true);
        return outcome;
    }
    std::string status;
    if (!engine_.ReadGlobal("#CURRENTSTATUS", status) || Trim(status).empty()) {
        Stop("Problem Retrieving Current Status Summary", true);
        return outcome;
    }
    status = UpperCase(Trim(status));

    // The copy comes first because the label, Init command and status below replace values of the
    // open system; copying afterwards could put the old ones back.
    CopyModelSettings(current_.Id, target, false, presenter_);
    const std::string file = target + ".INI";
    frontend::IniWriteString(file, target, "Label", label);
    frontend::IniWriteString(file, target, "Init", "OWNMOD " + sent_folder + " " + bank + ";");
    // Fields past the last key have no place in the settings file.
    int field = 1;
    // Keys and fields are paired purely by position: field 1 goes to Frequency, field 6 to Size.
    // Reordering the keys would store values under the wrong names.
    for (const char* key : StatusSummaryKeys)
        frontend::IniWriteString(file, target, key, Trim(frontend::NthField(field++, status, ',')));
    register_.WriteValue(target, "True");

    presenter_.ShowInfo("'" + label + "' saved successfully!", SaveForecastCaption);
    presenter_.ShowStatus("Ready...");
    outcome.saved = true;
    outcome.target_id = target;
    return outcome;
}

}  // namespace quorin::modeldrv
