// The register of model systems and the settings files. Register values are judged three ways
// (listed, label check, free) and the difference only shows for values written by hand; each
// reader below keeps its own rule.
#include "modeldrv/core/model_register.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

using frontend::IniReadString;
using frontend::IniWriteString;
using frontend::Trim;
using frontend::UpperCase;

namespace {

// Drops the not-found flag, so a caller cannot tell a missing key from one that holds the default;
// with the usual default, both read as "".
std::string Read(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& default_value = "") {
    int not_found = 0;
    return IniReadString(file, section, key, default_value, not_found);
}

// Unlike the file name, the section name is not cut to eight characters: an older system
// "longmodelname" has section LONGMODELNAME in a file named after its first eight characters.
std::string SectionOf(const std::string& id_or_name) {
    return UpperCase(Trim(id_or_name));
}

// Blanks at the ends and case do not count, so " macro model" equals "Macro Model". Two blank
// texts are equal as well.
bool SameText(const std::string& a, const std::string& b) {
    return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

// Expects a value from ReadValue, already trimmed and upper-cased. An empty value is not free by
// this test, so callers turn it into "0" first.
bool IsFree(const std::string& value) {
    return value == "0" || value == "FALSE";
}

}  // namespace

// CopyModelSettings copies a system's own section by this list, so a key missing here would be
// lost in a copy. The list is built on the first call and the reference stays valid for the rest
// of the run.
const std::vector<std::string>& ModelSettingKeys() {
    static const std::vector<std::string> keys = {
        "Label",       "List",     "Obey",       "Init",        "Frequency",      "StartYear",
        "StartPeriod", "EndYear",  "EndPeriod",  "Size",        "ModelBank",      "UtilityBank",
        "Decimals",    "Channual", "Conversion", "Interpolate", "ChangeFunction", "ChangeMethod",
        "Omega",       "Limit",    "Floor",      "Accuracy",    "Absolute",       "ModelObjects"};
    return keys;
}

std::string ModelId(int number) {
    return "MD" + std::to_string(number);
}

// Reads blanks, one sign, digits and a fraction, and ignores what follows: " 2x" gives 2, "-1"
// gives -1, "TRUE" gives 0.
double LeadingNumber(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    std::size_t end = at;
    if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
    const std::size_t digits_from = end;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0))
        ++end;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0))
            ++end;
    }
    // Neither a digit nor a point followed, so an empty text, a word or a lone sign counts as 0.
    if (end == digits_from) return 0;
    // Passing on just the scanned part keeps strtod from reading forms the scan does not know:
    // "1e5" gives 1, not 100000.
    const std::string number = text.substr(at, end - at);
    return std::strtod(number.c_str(), nullptr);
}

// Trimming comes before the cut, so leading blanks do not use up any of the eight characters. IDs
// up to MD150 fit whole.
std::string ModelSettingsPath(const std::string& id_or_name) {
    return frontend::ResolveProfilePath(Trim(id_or_name).substr(0, 8) + ".INI");
}

std::string ModelSystemLabel(const std::string& id) {
    return Trim(Read(ModelSettingsPath(id), SectionOf(id), "Label"));
}

void DeleteSettingsFile(const std::string& bare_name) {
    const std::string folder = frontend::AppDataDirectory();
    // Without a settings folder the bare name would be taken relative to the working directory, so
    // nothing is deleted. The name is appended directly, which requires the folder to end in a
    // separator.
    if (folder.empty()) return;
    ::unlink((folder + bare_name).c_str());
}

void DeleteFileQuietly(const std::string& path) {
    if (!path.empty()) ::unlink(path.c_str());
}

// ---- the register

ModelRegister::ModelRegister(std::string settings_file)
    : settings_file_(std::move(settings_file)) {}

// The upper-casing lets the rest of the class compare with "TRUE" and "FALSE" however the value
// was written. It applies to names and IDs read from the register too.
std::string ModelRegister::ReadValue(const std::string& key) const {
    return UpperCase(Trim(Read(settings_file_, RegisterSection, key)));
}

bool ModelRegister::WriteValue(const std::string& key, const std::string& value) const {
    return IniWriteString(settings_file_, RegisterSection, key, value);
}

bool ModelRegister::DeleteValue(const std::string& key) const {
    return frontend::ProfileDeleteKey(RegisterSection, key, settings_file_);
}

// Rebuilds the active list, on which the labels, the ID list and ModelSystemSetting depend; call
// it again after the register changes. The searches for free IDs and for labels read the file each
// time and work without it.
void ModelRegister::Load() {
    active_.clear();
    for (int n = 1; n <= MaxModelSystems; ++n) {
        const std::string id = ModelId(n);
        const std::string value = ReadValue(id);
        // Any leading number other than 0 counts as in use here, such as 1, -1 or 2X, and so does
        // TRUE. Empty, 0 and FALSE are passed over.
        if (LeadingNumber(value) == 0 && value != "TRUE") continue;
        // A marked ID without a label is left out of the list, but its mark remains, so
        // FirstFreeModelId does not hand it out.
        if (!ModelSystemLabel(id).empty()) active_.push_back(id);
    }
}

std::string ModelRegister::ActiveModelIds() const {
    std::string list;
    for (const std::string& id : active_) {
        if (!list.empty()) list += ",";
        list += id;
    }
    return list;
}

std::vector<std::string> ModelRegister::GetModelLabels() const {
    std::vector<std::string> labels;
    // Counting from 1 matches ModelSystemSetting; the label of system n ends up at position n - 1,
    // in step with active_ids().
    for (int n = 1; n <= ActiveModelCount(); ++n)
        labels.push_back(ModelSystemSetting(n, "Label"));
    return labels;
}

// n is a place in the active list, not the number in the ID: with MD1 and MD3 active, n = 2 reads
// the settings of MD3.
std::string ModelRegister::ModelSystemSetting(int n, const std::string& key) const {
    if (n < 1 || n > ActiveModelCount()) return "";
    const std::string& id = active_[static_cast<std::size_t>(n - 1)];
    return Read(ModelSettingsPath(id), id, key);
}

int ModelRegister::CountFreeModelIds() const {
    int count = 0;
    for (int n = 1; n <= MaxModelSystems; ++n) {
        std::string value = ReadValue(ModelId(n));
        // An ID with no entry yet is free. A value such as NO is neither free nor, in Load, in
        // use.
        if (value.empty()) value = "0";
        if (IsFree(value)) ++count;
    }
    return count;
}

// Takes the lowest free number, so gaps are filled: with MD1 and MD3 marked it returns MD2.
// Nothing is reserved; the caller must write the mark before asking again, or it gets the same ID.
// When all are taken the result is empty.
std::string ModelRegister::FirstFreeModelId() const {
    for (int n = 1; n <= MaxModelSystems; ++n) {
        std::string value = ReadValue(ModelId(n));
        if (value.empty()) value = "0";
        if (IsFree(value)) return ModelId(n);
    }
    return "";
}

bool ModelRegister::ModelLabelInUse(const std::string& label, const std::string& open_id) const {
    for (int n = 1; n <= MaxModelSystems; ++n) {
        const std::string id = ModelId(n);
        const std::string value = ReadValue(id);
        // This test is narrower than the one in Load: the label is compared for values that start
        // with -1 or equal TRUE, while a value of 1 is passed over.
        if (LeadingNumber(value) != -1 && value != "TRUE") continue;
        // Leaves out the caller's own system so that it can keep its label. An empty open_id
        // matches no ID and leaves out none.
        if (SameText(id, open_id)) continue;
        if (SameText(ModelSystemLabel(id), label)) return true;
    }
    return false;
}

// Goes by the settings files alone and does not look at the register marks; the lowest matching ID
// wins.
std::string ModelRegister::FindModelIdByLabel(const std::string& label) const {
    for (int n = 1; n <= MaxModelSystems; ++n) {
        const std::string id = ModelId(n);
        if (SameText(ModelSystemLabel(id), label)) return id;
    }
    return "";
}

// ---- copying and converting

void CopyModelSettings(const std::string& from_name, const std::string& to_id, bool delete_old,
                       DriverPresenter& presenter) {
    // The upper-cased name serves both as the section and as the base of the source path.
    const std::string from = SectionOf(from_name);
    const std::string source = ModelSettingsPath(from);
    const std::string target = Trim(to_id) + ".INI";
    const std::string section = SectionOf(to_id);
    for (const std::string& key : ModelSettingKeys()) {
        // A key missing in the source reads as "" and is still written, so a value left in the
        // target from before does not survive the copy.
        std::string value = Trim(Read(source, from, key));
        // Only the label has a length limit. One of 80 characters loses its last 5, and the
        // warning shows it in full before the cut.
        if (key == "Label" && value.size() > MaxLabelLength) {
            presenter.ShowWarning(
                "All Model System labels must be 75 characters or less.  "
                "Truncating " +
                    value + " .",
                ProgramTitle);
            value = value.substr(0, MaxLabelLength);
        }
        IniWriteString(target, section, key, value);
    }
    // The entries are numbered from 0, so the keys run from ITEM0 and CMND0 to ITEM14 and CMND14.
    for (int i = 0; i < UserMenuEntries; ++i) {
        for (const char* kind : {"ITEM", "CMND"}) {
            const std::string key = kind + std::to_string(i);
            IniWriteString(target, "UserMenu", key, Trim(Read(source, "UserMenu", key)));
        }
    }
    for (const char* key : {"Left", "Top"})
        IniWriteString(target, "PromptBox", key, Trim(Read(source, "PromptBox", key)));
    // The deletion has to stay last, since every loop above still reads from the source file.
    if (delete_old) DeleteSettingsFile(Trim(from).substr(0, 8) + ".INI");
}

void MigrateNamedModelSystems(const ModelRegister& model_register, DriverPresenter& presenter) {
    const std::string names = model_register.ReadValue("Names");
    // Once all names are converted the key is deleted, so later starts end here.
    if (names.empty()) return;
    // Names and Resume both come through ReadValue and are upper-cased alike, which makes the
    // plain comparison with name further down work.
    const std::string resume = model_register.ReadValue("Resume");
    std::string left_over;
    const int count = frontend::CountFields(names, ',');
    for (int i = 1; i <= count; ++i) {
        const std::string name = Trim(frontend::NthField(i, names, ','));
        // Skips the empty fields that doubled or trailing commas leave.
        if (name.empty()) continue;
        const std::string label = UpperCase(Trim(Read(ModelSettingsPath(name), name, "Label")));
        // A label already in use leads to the ID found by that label, whose settings the copy then
        // overwrites. Any other label takes the lowest free ID: with MD1 and MD2 marked, that is
        // MD3.
        std::string target = model_register.ModelLabelInUse(label, "")
                                 ? model_register.FindModelIdByLabel(label)
                                 : model_register.FirstFreeModelId();
        if (target.empty()) {
            // No ID to take it: the system keeps its older record until one is freed.
            if (!left_over.empty()) left_over += ",";
            left_over += name;
            presenter.ShowInfo("The model system " + name +
                                   " could not be converted: all 150 model-system IDs are in use."
                                   "  Delete a model system and start the driver again.",
                               ProgramTitle);
            continue;
        }
        // The mark must be written before the next name is handled, or FirstFreeModelId would
        // return the same ID again. It reads back as TRUE, which the label check counts as in use.
        model_register.WriteValue(target, "True");
        // Resume refers to a system by its old name, so it is moved to the new ID along with the
        // system.
        if (!resume.empty() && resume == name) model_register.WriteValue("Resume", target);
        CopyModelSettings(name, target, true, presenter);
    }
    // Names is changed after the loop, when it is known which systems found no ID. Those stay
    // listed and are tried again on the next run.
    if (left_over.empty()) {
        model_register.DeleteValue("Names");
    } else {
        model_register.WriteValue("Names", left_over);
    }
}

// ---- the open system

void ResetCurrentModelSystem(current_model_system_type& current) {
    // Clears the open flag, the ID and the index; the other fields keep the last system's values,
    // so check IsOpen before using them.
    current.IsOpen = false;
    current.Id.clear();
    current.Index = -1;
}

void RefreshCurrentModelSystem(current_model_system_type& current, DriverEngine& engine) {
    if (!current.IsOpen) return;
    // Trims each global and turns a failed read into "", so one unreadable global does not stop
    // the others from being refreshed.
    auto global = [&engine](const char* name) {
        std::string value;
        if (!engine.ReadGlobal(name, value)) return std::string();
        return Trim(value);
    };
    current.Size = global("#SIZE");
    current.ModelCount = global("#MODELS");
    const std::string frequency = UpperCase(global("#MODFREQ"));
    if (frequency == "A") {
        current.FrequencyName = "Annual";
    } else if (frequency == "Q") {
        current.FrequencyName = "Quarterly";
    } else if (frequency == "M") {
        current.FrequencyName = "Monthly";
    } else {
        // An unknown code is shown as it is, upper-cased, and gets periods below like the
        // quarterly and monthly ones.
        current.FrequencyName = frequency;
    }
    // An annual range shows bare years, as in 2001; the others add the period, as in 2001:4.
    const bool annual = current.FrequencyName == "Annual";
    current.ChangeFirst = global("#CHFFY");
    if (!annual) current.ChangeFirst += ":" + global("#CHFFP");
    current.ChangeLast = global("#CHLFY");
    if (!annual) current.ChangeLast += ":" + global("#CHLFP");
    current.ModelBank = global("#MODBANK");
    current.UtilityBank = global("#UTBANK");
}

// ---- the MODInfo procedure

std::string StoredNumberText(double value) {
    char buffer[64];
    // to_chars gives the shortest digits that read back as the same value and does not depend on
    // the locale, so the point stays a point. Fixed form rules out exponents; a number too long
    // for the buffer, such as 1e70, ends as "0".
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    // Drops the zero before the point: 0.2 becomes .2 and -0.5 becomes -.5, while 0 and 10.5 stay
    // as they are.
    if (text.rfind("0.", 0) == 0) {
        text.erase(0, 1);
    } else if (text.rfind("-0.", 0) == 0) {
        text.erase(1, 1);
    }
    return text;
}

std::string BuildModInfoText(const modinfo_values_type& v) {
    std::string text;
    auto line = [&text](const std::string& body) { text += body + "\r\n"; };
    auto assign = [&line](const std::string& name, const std::string& value) {
        line("ASSIGN <GLOBAL> " + name + " " + value + ";");
    };
    line(
        "PROCEDURE <SYSTEM NO VERSION=NULL> MODInfo 'Provides Required Info. to the Model "
        "Driver';");
    assign("MODFREQ", v.frequency);
    assign("CHFFY", std::to_string(v.first_year));
    assign("CHFFP", std::to_string(v.first_period));
    assign("CHLFY", std::to_string(v.last_year));
    assign("CHLFP", std::to_string(v.last_period));
    // MODELS counts the entries of the list, blank ones included, whereas the loop below leaves
    // blank names out. MODEL1 is assigned in either case, with nothing after its name when the
    // list is empty.
    assign("MODELS", std::to_string(v.models.size()));
    assign("MODEL1", v.models.empty() ? std::string() : v.models[0]);
    // A name keeps its place in the number: A, blank, C gives MODEL1 and MODEL3 with MODELS at 3.
    // Names beyond the seventh are not written.
    for (std::size_t i = 1; i < 7 && i < v.models.size(); ++i)
        if (!Trim(v.models[i]).empty()) assign("MODEL" + std::to_string(i + 1), v.models[i]);
    assign("SIZE", v.size);
    assign("MODBANK", v.model_bank);
    assign("UTBANK", v.utility_bank);
    // The conversion is published under two globals, and so are the decimals below; change both
    // together.
    assign("CHCONV", v.conversion);
    assign("DPCONV", v.conversion);
    assign("CHDECI", std::to_string(v.decimals));
    assign("DPDECI", std::to_string(v.decimals));
    assign("CHINTRP", v.interpolation);
    assign("CHCHMETH", v.change_method);
    assign("CHTRMETH", v.change_function);
    assign("CHANNUAL", std::to_string(v.channual));
    // The real values go through StoredNumberText, so the procedure holds the same form as the
    // settings file, such as .2.
    assign("OMEGA", StoredNumberText(v.omega));
    assign("LIMIT", std::to_string(v.limit));
    assign("FLOOR", std::to_string(v.floor));
    assign("ACCURACY", std::to_string(v.accuracy));
    assign("ABSOLUTE", StoredNumberText(v.absolute));
    line("END;");
    return text;
}

}  // namespace quorin::modeldrv
