// The Model Information dialog's checks and save (model_info.h).

#include "modeldrv/core/model_info.h"

#include <algorithm>
#include <cmath>

#include "frontend/session/profile_store.h"
#include "frontend/session/text_routines.h"
#include "modeldrv/core/save_forecast.h"
#include "modeldrv/core/solve_commands.h"

namespace quorin::modeldrv {

namespace {

using frontend::Trim;
using frontend::UpperCase;

// Moves a model system's settings between the dialog's grid of text rows, the settings file and
// the running engine. The two fill functions build a grid from the session or from the file,
// CheckModelInfo turns a grid into typed values or the first complaint, and SaveModelSystem runs
// that check before it changes the bank, the file, the register and the open session, in that
// order. Grids are indexed by the row numbers of this table, so a row moved here has to be moved
// in the checks and the fills too.
constexpr std::array<model_info_row_type, ModelInfoRowCount + 1> Rows{{
    {"", "", nullptr},
    {"Model Frequency:", "Annual, Quarterly, or Monthly", "Model Frequency "},
    {"First Year of Forecast:", "Year in YYYY format", "First Year of Forecast "},
    {"First Period of Forecast:", "Quarter or Month number, 1 for Annual",
     "First Period of Forecast "},
    {"Last Year of Forecast:", "Year in YYYY format", "Last Year of Forecast "},
    {"Last Period of Forecast:", "Quarter or Month number, 1 for Annual",
     "Last Period of Forecast "},
    {"Name(s) of Models (separated by commas):", "Names of model objects", "Name(s) of Models "},
    {"Model Size:", "Enter Large or Small", "Model Size "},
    {"Name of Base Bank (including path):", "Bank containing baseline forecast and assumptions",
     "Name of Base Bank "},
    {"Name of Model Bank:", "Bank containing model object(s) and compilation lists",
     "Name of Model Bank "},
    {"Name of Utility Bank (Optional):", "Bank containing model-specific utilities", nullptr},
    {"Compilation File (Optional):", "Command file containing COMPILE command specifications",
     nullptr},
    {"Label for Model System:", "Descriptive label for current model system",
     "Label for Model System "},
    {"Number of Decimal Places (Optional):", "Enter a decimal setting ranging from 0 to 6",
     nullptr},
    {"Change Series at Annual Frequency (Optional)?:", "Enter YES or NO", nullptr},
    {"Conversion (Optional):", "Choose from: AVERAGE, TOTAL, FIRST, LAST, MINIMUM, MAXIMUM",
     nullptr},
    {"Interpolate (Optional):", "Choose from: SPLINE, REPEAT, GEOMETRIC, LINEAR, PRORATE", nullptr},
    {"Change Function (Optional):", "Choose from: CAR, DIFF, PCH, PCHYA", nullptr},
    {"Change Method (Optional):",
     "Choose from: REPLACE, INCREASE, DECREASE, TIMES, CAR, DIFF, PCH, PCHYA", nullptr},
    {"Convergence Accelerator (Optional):", "Specify a real value ranging from 0 to 1", nullptr},
    {"Maximum Iterations During Solution (Optional):", "Specify an integer value greater than 1",
     nullptr},
    {"Minimum Iterations During Solution (Optional):", "Specify an integer value greater than 1",
     nullptr},
    {"Relative Convergence Criterion (Optional):", "Specify an integer value ranging from 0 to 8",
     nullptr},
    {"Absolute Convergence Criterion (Optional):", "Specify a real value greater than 0", nullptr},
}};

// True for either kind of quote. The base folder and the compilation file later go into command
// text through QuotePathIfNeeded, so a text that brings its own quotes is refused first.
bool HasQuote(const std::string& text) {
    return text.find('"') != std::string::npos || text.find('\'') != std::string::npos;
}

// The file part of a bank text: after the last separator, before the first ".".
std::string FilePart(const std::string& text) {
    // Both separators count, so "/data/base.bnk" gives "BASE". A text without a separator is used
    // whole, and one that ends in a separator gives an empty name, which CheckModelInfo refuses
    // for the base bank.
    const std::size_t cut = text.find_last_of("/\\");
    std::string file = cut == std::string::npos ? text : text.substr(cut + 1);
    return UpperCase(file.substr(0, file.find('.')));
}

// An absolute path as the engine's system takes it: "/..." or a drive form "X:...".
bool AbsolutePath(const std::string& text) {
    if (!text.empty() && text[0] == '/') return true;
    // The cast is needed because std::isalpha is undefined for a negative char value.
    return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 &&
           text[1] == ':';
}

// Compares by content and with case, so callers upper-case the word first.
bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

// Halves round away from zero, so 2.5 becomes 3. The result carries no sign of a failed read, so
// callers follow it with a range check.
int Rounded(const std::string& text) {
    return static_cast<int>(std::lround(LeadingNumber(text)));
}

}  // namespace

// Slot 0 is a blank placeholder, which makes an index equal to the dialog's row number. A null
// third text belongs to a row that may be left empty.
const std::array<model_info_row_type, ModelInfoRowCount + 1>& ModelInfoRows() {
    return Rows;
}

// Stops at the first problem and returns it with the row it belongs to; row 0 goes with a conflict
// between two rows. A result with an empty message and stopped unset means the grid passed. The
// values are filled in as the checks advance, so they are complete only in that case. The question
// in ask is put at most once, when the base bank differs from that of the open system.
model_info_check_type CheckModelInfo(const model_info_grid_type& grid, const std::string& open_init,
                                     char decimal_point,
                                     const std::function<bool(const std::string&)>& ask) {
    model_info_check_type check;
    const auto cell = [&](int row) { return Trim(grid[static_cast<std::size_t>(row)]); };
    // Records the problem in check and also returns a copy of it. Callers that return bool, such
    // as bank_row, use it for the recording alone.
    const auto fail = [&](const std::string& message, int row) {
        check.message = message;
        check.row = row;
        return check;
    };
    const auto invalid = [&](const char* subject, int row) {
        return fail(std::string("Invalid ") + subject, row);
    };
    // Required rows are tested before any value is read, so an empty label is reported ahead of a
    // bad frequency. A row listed here must have a third text in the table, since a std::string
    // can not be built from null. The text ends in a blank and is completed to, say, "Model Size
    // not specified."
    for (int row : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12})
        if (cell(row).empty())
            return fail(std::string(Rows[static_cast<std::size_t>(row)].missing) + "not specified.",
                        row);

    modinfo_values_type& v = check.info.values;
    // The first letter decides, so "Quarterly" and "q" both give "Q".
    v.frequency = UpperCase(cell(1)).substr(0, 1);
    if (!OneOf(v.frequency, {"A", "Q", "M"})) return invalid("Model Frequency.", 1);
    // The highest period number within a year, used as the upper bound for both the first and the
    // last period: 1, 4 or 12.
    const int periods = v.frequency == "A" ? 1 : v.frequency == "Q" ? 4 : 12;
    v.first_year = Rounded(cell(2));
    if (v.first_year < 1901 || v.first_year > 2079) return invalid("First Year of Forecast.", 2);
    v.first_period = Rounded(cell(3));
    if (v.first_period < 1 || v.first_period > periods)
        return invalid("First Period of Forecast.", 3);
    v.last_year = Rounded(cell(4));
    // A last year equal to the first is accepted, so a forecast may lie within one year.
    if (v.last_year < 1901 || v.last_year > 2079 || v.last_year < v.first_year)
        return invalid("Last Year of Forecast.", 4);
    v.last_period = Rounded(cell(5));
    if (v.last_period < 1 || v.last_period > periods) return invalid("Last Period of Forecast.", 5);

    const std::string models = UpperCase(cell(6));
    const int count = frontend::CountFields(models, ',');
    if (count < 1) return invalid("Model Name(s).", 6);
    // Seven names pass and an eighth is refused.
    if (count > 7) return fail("Too many model objects.", 6);
    // Fields are numbered from 1. Trimming keeps the blanks around a comma out of the stored
    // names.
    for (int k = 1; k <= count; ++k)
        v.models.push_back(Trim(frontend::NthField(k, models, ',')));

    v.size = UpperCase(cell(7));
    if (!OneOf(v.size, {"SMALL", "LARGE"})) return invalid("Model Size.", 7);

    // The base bank: an absolute path whose folder ends at its last separator, "/" or "\"; the
    // folder keeps its case.
    const std::string base = cell(8);
    if (HasQuote(base) || !AbsolutePath(base)) return invalid("Base Bank.", 8);
    const std::size_t cut = base.find_last_of("/\\");
    // The separator stays on the folder, so folder and bank can later be joined without adding
    // one: "/data/base.bnk" splits into "/data/" and "BASE".
    check.info.folder = base.substr(0, cut + 1);
    check.info.bank = FilePart(base);
    // A path such as "/data/" has a folder but no bank name.
    if (check.info.bank.empty()) return invalid("Base Bank.", 8);
    // With no Init text to compare against, the question is skipped.
    if (!Trim(open_init).empty()) {
        std::string init = Trim(open_init);
        // One closing semicolon and the leading command word are dropped, so "OWNMOD /data/ BASE;"
        // leaves "/data/ BASE".
        if (!init.empty() && init.back() == ';') init.pop_back();
        const std::size_t blank = init.find(' ');
        const std::string part = blank == std::string::npos ? "" : Trim(init.substr(blank + 1));
        // Put together in the same way as InitSetting does it, so an unchanged bank compares
        // equal. If one of the two changes its layout, the other has to follow, or the question
        // would come up on an ordinary save.
        std::string typed = frontend::QuotePathIfNeeded(check.info.folder) + " " + check.info.bank;
        if (UpperCase(part) != UpperCase(typed)) {
            std::string squeezed;
            // The blanks are taken out for the wording of the question only; the comparison above
            // has used the text with them.
            for (char c : part)
                if (c != ' ') squeezed += c;
            if (!ask("The specified Base Bank (" + base +
                     ") is different from the Base Bank specified in the current model system's "
                     "initialization file (" +
                     squeezed +
                     ").  If you want to save this as a separate model system / forecast "
                     "scenario, be sure to specify a new Model System ID String and Label before "
                     "continuing.  Do you wish to continue?")) {
                // There is no message here, because the user has just answered No; SaveModelSystem
                // sees stopped and returns without an error box.
                check.stopped = true;
                check.row = 8;
                return check;
            }
        }
    }
    // The bank name is already in upper case and without its extension, so "work.bnk" is caught as
    // well.
    for (const char* reserved : {"WORK", "SUPPORT"})
        if (check.info.bank == reserved)
            return fail(std::string("The ") + reserved + " bank is not a valid Base Bank.", 8);

    // Shared by the model and utility bank rows. On failure the problem is already stored in
    // check, and the caller just returns it.
    const auto bank_row = [&](int row, const char* subject, const char* kind,
                              std::string& value) -> bool {
        const std::string text = cell(row);
        if (HasQuote(text)) {
            invalid(subject, row);
            return false;
        }
        // Cuts at the first ".", so "lib.bnk" is stored as "LIB". A folder in front is kept here,
        // which is why the reserved names are compared with FilePart instead of with this value.
        value = UpperCase(text.substr(0, text.find('.')));
        for (const char* reserved : {"WORK", "SUPPORT"})
            if (FilePart(text) == reserved) {
                fail(std::string("The ") + reserved + " bank is not a valid " + kind + " Bank.",
                     row);
                return false;
            }
        return true;
    };
    if (!bank_row(9, "Model Bank.", "Model", v.model_bank)) return check;
    // The utility bank is optional: an empty row skips the check and leaves the value as it was
    // initialised.
    if (!cell(10).empty() && !bank_row(10, "Utility Bank.", "Utility", v.utility_bank))
        return check;
    check.info.compile_file = UpperCase(cell(11));
    // An empty text has no quote and passes, which keeps the compilation file optional.
    if (HasQuote(check.info.compile_file)) return invalid("Compilation File.", 11);
    check.info.label = cell(12);

    // An empty row means 2 decimal places.
    v.decimals = cell(13).empty() ? 2 : Rounded(cell(13));
    if (v.decimals < 0 || v.decimals > 6) return invalid("Number of Decimal Places.", 13);
    const std::string annual = UpperCase(cell(14));
    // As with the frequency, the first letter is enough, so "y" and "YES" are the same answer.
    if (!annual.empty() && annual[0] != 'Y' && annual[0] != 'N')
        return invalid("Change Frequency Specification.", 14);
    // Stored as a code: 2 for yes, 1 for no or an empty row. Both fill functions turn the codes
    // back into words.
    v.channual = !annual.empty() && annual[0] == 'Y' ? 2 : 1;
    if (v.channual == 2 && v.frequency == "A")
        return fail("Annual model frequency and annual change frequency are not compatible.", 0);

    // An empty row takes the fallback. The result still goes through the list that follows, so a
    // fallback has to be one of the listed words, and abbreviations are refused.
    const auto word = [&](int row, const char* fallback) {
        const std::string text = UpperCase(cell(row));
        return text.empty() ? std::string(fallback) : text;
    };
    v.conversion = word(15, "AVERAGE");
    if (!OneOf(v.conversion, {"AVERAGE", "TOTAL", "FIRST", "LAST", "MINIMUM", "MAXIMUM"}))
        return invalid("Conversion.", 15);
    v.interpolation = word(16, "SPLINE");
    if (!OneOf(v.interpolation, {"SPLINE", "REPEAT", "GEOMETRIC", "LINEAR", "PRORATE"}))
        return invalid("Interpolate.", 16);
    v.change_function = word(17, "CAR");
    if (!OneOf(v.change_function, {"CAR", "DIFF", "PCH", "PCHYA"}))
        return invalid("Change Function.", 17);
    v.change_method = word(18, "REPLACE");
    if (!OneOf(v.change_method,
               {"REPLACE", "INCREASE", "DECREASE", "TIMES", "CAR", "DIFF", "PCH", "PCHYA"}))
        return invalid("Change Method.", 18);

    // Rows 19 to 23 must hold numbers, read by the locale's rules; an empty row takes the
    // default.
    const auto number = [&](int row, double fallback, double& value) {
        if (cell(row).empty()) {
            value = fallback;
            return true;
        }
        // False when the text can not be read as a number, which the callers treat like a value
        // out of range.
        return ReadTypedNumber(cell(row), decimal_point, value);
    };
    // Shared by the five rows below, so it has to be copied into v before the next call overwrites
    // it.
    double value = 0;
    if (!number(19, 0.2, value) || value < 0 || value > 1)
        return invalid("Convergence Accelerator.", 19);
    v.omega = value;
    // The rounded value is tested, the same one that is stored: 1.5 becomes 2 and passes, 1.4
    // becomes 1 and is refused.
    if (!number(20, 25, value) || std::lround(value) <= 1)
        return invalid("Maximum Iterations.", 20);
    v.limit = static_cast<int>(std::lround(value));
    if (!number(21, 2, value) || std::lround(value) <= 1) return invalid("Minimum Iterations.", 21);
    v.floor = static_cast<int>(std::lround(value));
    // The maximum is at least 2 by now, so the default minimum of 2 can not fail here; a larger
    // typed one can, such as 30 against the default maximum of 25.
    if (v.floor > v.limit)
        return fail("Minimum iterations can not be greater than Maximum iterations.", 0);
    // Rounded before the test, so 8.4 is taken as 8 and 8.5 is refused as 9.
    if (!number(22, 4, value) || std::lround(value) < 0 || std::lround(value) > 8)
        return invalid("Relative Convergence Criterion Value.", 22);
    v.accuracy = static_cast<int>(std::lround(value));
    // Zero is refused here, while the accelerator in row 19 accepts it.
    if (!number(23, 0.1, value) || value <= 0)
        return invalid("Absolute Convergence Criterion Value.", 23);
    v.absolute = value;
    return check;
}

// Fills the grid from the engine's globals, and takes the compilation file and label from the
// settings file of the current system. A failed read leaves its row empty and adds a message, and
// the remaining rows are still read, so the caller gets a partly filled grid together with the
// list of failures.
model_info_fill_type FillModelInfoFromSession(DriverEngine& engine,
                                              const current_model_system_type& current) {
    model_info_fill_type fill;
    // Upper-cases what it reads, so it does not suit texts whose case matters. A null what makes a
    // failure silent, as for the optional utility bank.
    const auto read = [&](const std::string& name, const char* what, std::string& into) {
        std::string value;
        if (!engine.ReadGlobal(name, value)) {
            if (what != nullptr)
                fill.failures.push_back(std::string("Could not retrieve the ") + what +
                                        " variable.");
            into.clear();
            return false;
        }
        into = UpperCase(Trim(value));
        return true;
    };
    std::string bank, path;
    read("#BASEBANK", "BASEBANK", bank);
    // The folder keeps its case: a file system may tell cases apart.
    if (!engine.ReadGlobal("#BASEPATH", path))
        fill.failures.push_back("Could not retrieve the BASEPATH variable.");
    // Joined without a separator, because RerunModInfoCommand assigns BASEPATH from a folder that
    // still ends in one.
    fill.grid[8] = Trim(path) + bank;
    fill.grid[1] = UpperCase(current.FrequencyName);
    read("#CHFFY", "STARTING YEAR", fill.grid[2]);
    read("#CHFFP", "STARTING PERIOD", fill.grid[3]);
    read("#CHLFY", "ENDING YEAR", fill.grid[4]);
    read("#CHLFP", "ENDING PERIOD", fill.grid[5]);
    std::string count;
    read("#MODELS", "MODEL OBJECT", count);
    std::string models;
    // The first model that can not be read ends the loop with a single message; the names found
    // before it are kept.
    for (int i = 1; i <= static_cast<int>(LeadingNumber(count)); ++i) {
        std::string model;
        if (!read("#MODEL" + std::to_string(i), "MODEL OBJECT", model)) break;
        models += (models.empty() ? "" : ",") + model;
    }
    fill.grid[6] = models;
    read("#MODBANK", "MODEL BANK", fill.grid[9]);
    read("#SIZE", "MODEL SIZE", fill.grid[7]);
    read("#UTBANK", nullptr, fill.grid[10]);
    const std::string file = ModelSettingsPath(current.Id);
    int missing = 0;
    const std::string obey = frontend::IniReadString(file, Trim(current.Id), "Obey", "", missing);
    // Takes off the five characters of "OBEY ", so "OBEY COMP.CMD;" becomes "COMP.CMD;". A text of
    // five characters or fewer holds no file name and gives an empty row.
    if (!Trim(obey).empty()) fill.grid[11] = UpperCase(Trim(obey.size() > 5 ? obey.substr(5) : ""));
    const std::size_t semicolon = fill.grid[11].find(';');
    // Drops the semicolon and what follows it, leaving "COMP.CMD".
    if (semicolon != std::string::npos) fill.grid[11] = Trim(fill.grid[11].substr(0, semicolon));
    fill.grid[12] = Trim(frontend::IniReadString(file, Trim(current.Id), "Label", "", missing));
    if (fill.grid[12].empty())
        fill.failures.push_back("Could not retrieve the MODEL SYSTEM LABEL variable.");
    read("#CHDECI", "NUMBER OF DECIMALS", fill.grid[13]);
    std::string annual;
    read("#CHANNUAL", "CHANGE ANNUAL", annual);
    // Reverses the code made by CheckModelInfo; a value other than 1 or 2 leaves the row empty.
    fill.grid[14] = annual == "1" ? "NO" : annual == "2" ? "YES" : "";
    read("#CHCONV", "CONVERSION", fill.grid[15]);
    read("#CHINTRP", "INTERPOLATE", fill.grid[16]);
    read("#CHTRMETH", "CHANGE FUNCTION", fill.grid[17]);
    read("#CHCHMETH", "CHANGE METHOD", fill.grid[18]);
    // The engine reads a command's current option as CURRENT CMND.
    read("CURRENT CMND SOLVE OMEGA", "CONVERGENCE ACCELERATOR", fill.grid[19]);
    read("CURRENT CMND SOLVE LIMIT", "MAXIMUM ITERATIONS", fill.grid[20]);
    read("CURRENT CMND SOLVE FLOOR", "MINIMUM ITERATIONS", fill.grid[21]);
    read("CURRENT CMND SOLVE ACCURACY", "RELATIVE CONVERGENCE", fill.grid[22]);
    read("CURRENT CMND SOLVE ABSOLUTE", "ABSOLUTE CONVERGENCE", fill.grid[23]);
    return fill;
}

// Fills the same grid from the settings file alone, without asking the engine, so it works for a
// system that is not open. Failures are collected and reading goes on, as in the session version.
model_info_fill_type FillModelInfoFromSettings(const std::string& id) {
    model_info_fill_type fill;
    const std::string file = ModelSettingsPath(id);
    const std::string section = Trim(id);
    const auto read = [&](const char* key, bool upper, std::string& into,
                          const char* failure) -> bool {
        int missing = 0;
        into = Trim(frontend::IniReadString(file, section, key, "", missing));
        if (upper) into = UpperCase(into);
        // A key that is present but empty counts as a failure too. A null failure text keeps that
        // silent, as for Obey and Label.
        if (missing != 0 || into.empty()) {
            if (failure != nullptr) fill.failures.push_back(failure);
            return false;
        }
        return true;
    };
    // Removes the command word and one closing semicolon: "OBEY COMP.CMD;" gives "COMP.CMD". A
    // text without a blank has no argument and gives an empty string.
    const auto after_blank = [](std::string text) {
        const std::size_t blank = text.find(' ');
        text = blank == std::string::npos ? "" : Trim(text.substr(blank + 1));
        if (!text.empty() && text.back() == ';') text.pop_back();
        return Trim(text);
    };
    {
        int missing = 0;
        const std::string init = Trim(frontend::IniReadString(file, section, "Init", "", missing));
        if (missing != 0) fill.failures.push_back("Retrieval of basepath or basebank failed.");
        if (init.empty()) fill.failures.push_back("No basepath or basebank could be located.");
        // The folder keeps its case and loses its quotes.
        const init_bank_type base = InitBaseBank(init);
        // The two parts are joined into one path, the form in which row 8 is typed and checked.
        fill.grid[8] = base.folder + base.bank;
    }
    std::string obey;
    read("Obey", true, obey, nullptr);
    fill.grid[11] = after_blank(obey);
    read("ModelObjects", true, fill.grid[6], "Retrieval of model object(s) failed.");
    read("Label", false, fill.grid[12], nullptr);
    fill.label = fill.grid[12];
    // The Frequency key serves as the mark of the format: if it is missing or empty, the file
    // counts as older.
    fill.older_format =
        !read("Frequency", true, fill.grid[1], "Retrieval of model frequency failed.");
    const std::pair<int, std::pair<const char*, const char*>> rows[] = {
        {2, {"StartYear", "Retrieval of starting year failed."}},
        {3, {"StartPeriod", "Retrieval of starting period failed."}},
        {4, {"EndYear", "Retrieval of ending year failed."}},
        {5, {"EndPeriod", "Retrieval of ending period failed."}},
        {7, {"Size", "Retrieval of model size failed."}},
        {9, {"ModelBank", "Retrieval of model bank failed."}},
        {10, {"UtilityBank", "Retrieval of utility bank failed."}},
        {13, {"Decimals", "Retrieval of decimals setting failed."}},
        {14, {"Channual", "Retrieval of annual change setting failed."}},
        {15, {"Conversion", "Retrieval of conversion method failed."}},
        {16, {"Interpolate", "Retrieval of interpolation method failed."}},
        {17, {"ChangeFunction", "Retrieval of change function failed."}},
        {18, {"ChangeMethod", "Retrieval of change method failed."}},
        {19, {"Omega", "Retrieval of convergence accelerator failed."}},
        {20, {"Limit", "Retrieval of maximum iterations failed."}},
        {21, {"Floor", "Retrieval of minimum iterations failed."}},
        {22, {"Accuracy", "Retrieval of relative convergence criteria failed."}},
        {23, {"Absolute", "Retrieval of absolute convergence criteria failed."}},
    };
    // The keys must match those SaveModelSystem writes, or a saved setting would not be found
    // again.
    for (const auto& [row, key] : rows)
        read(key.first, true, fill.grid[static_cast<std::size_t>(row)], key.second);
    std::string& annual = fill.grid[14];
    // SaveModelSystem writes 1 or 2, but the words are accepted too. Other text stays in the grid
    // as read.
    if (annual == "1" || annual == "NO") annual = "NO";
    if (annual == "2" || annual == "YES") annual = "YES";
    return fill;
}

// The steps end in a save of the open system, which writes the Frequency key whose absence marks a
// file as older.
std::string OlderFormatNotice(const std::string& label) {
    return "Your initialization file for '" + label +
           "' is of an older format.  To update the initialization file so that all settings "
           "are retrieved...\r\n\r\n(1)  Cancel out of the current Model Information dialog "
           "box.\r\n(2)  Open the '" +
           label + "' model system.\r\n(3)  Re-enter the Model Information dialog box.\r\n(4)  " +
           "Click the OK button.\r\n\r\nThe initialization file will be subsequently updated.";
}

std::string ModelListSetting(const std::vector<std::string>& models) {
    std::string list;
    for (const std::string& model : models) {
        if (!list.empty()) list += ",";
        // Names are cut to 8 characters: "usmodel" and "forecasting" give
        // "USMODEL.MDL,FORECAST.MDL". The uncut names are saved separately under ModelObjects.
        list += UpperCase(model).substr(0, 8) + ".MDL";
    }
    return list;
}

// Gives, for example, "OWNMOD /data/ BASE;". CheckModelInfo takes this text apart again at its
// blanks and semicolon.
std::string InitSetting(const model_info_type& info) {
    return "OWNMOD " + frontend::QuotePathIfNeeded(info.folder) + " " + info.bank + ";";
}

std::string ObeySetting(const model_info_type& info) {
    // Without a compilation file the setting is saved as an empty text, which replaces an earlier
    // one.
    if (info.compile_file.empty()) return "";
    return "OBEY " + frontend::QuotePathIfNeeded(info.compile_file) + ";";
}

// Opens the base bank again, runs its MODINFO and then sets the globals that depend on it. The
// assignments come after MODINFO because they take their years and periods from #CHFFY, #CHFFP,
// #CHLFY and #CHLFP. The bank is left open for CopyModInfoCommand; SaveModelSystem closes it
// afterwards.
std::string RerunModInfoCommand(const model_info_type& info) {
    const std::string& bank = info.bank;
    const std::string folder = frontend::QuotePathIfNeeded(info.folder);
    return "OPEN <PRI=NO PROTECT=NO> " + frontend::QuotePathIfNeeded(info.folder + bank) + ";" +
           bank + ":MODINFO;" + "ASSIGN <GLOBAL> DPBANK " + bank + ";" + "ASSIGN <GLOBAL> DPPATH " +
           folder + ";" + "ASSIGN <GLOBAL> BASEBANK " + bank + ";" + "ASSIGN <GLOBAL> BASEPATH " +
           folder + ";" + "ASSIGN <GLOBAL> DPFY  #CHFFY;" + "ASSIGN <GLOBAL> DPFP  #CHFFP;" +
           "ASSIGN <GLOBAL> DPLY  #CHLFY;" + "ASSIGN <GLOBAL> DPLP  #CHLFP;" +
           "ASSIGN <GLOBAL> CHFDY #CHFFY;" + "ASSIGN <GLOBAL> CHFDP #CHFFP;" +
           "ASSIGN <GLOBAL> RESFY #CHFFY;" + "ASSIGN <GLOBAL> RESFP #CHFFP;" + "DRIVER:SOLVEOPT;" +
           "DRIVER:MAKEALLSTOCH;";
}

// Copies out of the base bank, so it has to run while RerunModInfoCommand's OPEN is still in
// effect.
std::string CopyModInfoCommand(const model_info_type& info) {
    return "COPY PROCEDURE " + info.bank + ":MODINFO AS MYSIM:MODINFO;" +
           "OPEN <PRIMARY PROTECT=NO> MYSIM;";
}

// Saves to the open system if there is one, else to edit_id, else under a new id. Refusals by the
// checks come before the first write. Later failures return early and leave the earlier steps
// done, and result is set to 0 only at the very end, so the caller can tell a full save from a
// partial one. The row returned is the one the problem belongs to.
model_info_save_type SaveModelSystem(DriverEngine& engine, DriverPresenter& presenter,
                                     ModelRegister& model_register,
                                     current_model_system_type& current, const std::string& edit_id,
                                     const model_info_grid_type& grid, char decimal_point) {
    model_info_save_type saved;
    // A free id is needed only for a new system; saving an open or edited one works with the
    // register full.
    if (!current.IsOpen && Trim(edit_id).empty() && model_register.CountFreeModelIds() == 0) {
        presenter.ShowWarning("The limit of " + std::to_string(MaxModelSystems) +
                                  " model systems has been reached.  Delete one or more model "
                                  "systems.",
                              ProgramTitle);
        return saved;
    }
    // Stays empty when no system is open, which keeps CheckModelInfo from asking about a changed
    // base bank.
    std::string open_init;
    if (current.IsOpen) {
        int not_found = 0;
        open_init = frontend::IniReadString(ModelSettingsPath(current.Id), Trim(current.Id), "Init",
                                            "", not_found);
    }
    const model_info_check_type check =
        CheckModelInfo(grid, open_init, decimal_point, [&](const std::string& question) {
            return presenter.AskYesNo(question, ModelInfoCaption);
        });
    // Set before the early returns, so the caller learns the row after a refusal or a No as well.
    saved.row = check.row;
    if (check.stopped) return saved;
    if (!check.message.empty()) {
        presenter.Beep();
        presenter.ShowError(check.message, ModelInfoCaption);
        return saved;
    }
    const model_info_type& info = check.info;

    // The label is checked before anything is written: a refused label leaves the base bank
    // as it was.
    if (model_register.ModelLabelInUse(info.label, current.IsOpen ? Trim(current.Id) : "") &&
        UpperCase(info.label) != UpperCase(ModelSystemLabel(edit_id))) {
        // The second half of the condition lets an edited system keep its own label, even typed in
        // another case.
        presenter.ShowInfo("The label, '" + info.label +
                               "', is already in use.  Please specify another model system label.",
                           ModelInfoCaption);
        saved.row = 12;
        return saved;
    }

    const std::string opened = "OPEN <PRIMARY=YES PROTECT=NO MULTIPLE=NO> " +
                               frontend::QuotePathIfNeeded(info.folder + info.bank) + ";";
    // Nothing has been stored yet at this point, so a bank that will not open leaves the settings
    // and register unchanged.
    if (engine.ExecuteShared(opened, 3).Failed()) {
        presenter.ShowWarning("Could not OPEN Base Bank.  Check specification.", ModelInfoCaption);
        saved.row = 8;
        return saved;
    }
    if (engine.ExecuteShared(BuildModInfoText(info.values), 3).Failed()) {
        presenter.ShowWarning("Could not create MODInfo procedure.", ModelInfoCaption);
        // The bank was opened above, so it is closed on this way out too.
        engine.ExecuteShared("CLOSE " + info.bank + ";", 3);
        saved.row = 1;
        return saved;
    }
    // Closed before the settings are written; for an open system it is opened again further down,
    // this time not as primary.
    engine.ExecuteShared("CLOSE " + info.bank + ";", 3);

    std::string id = Trim(UpperCase(current.Id));
    if (!current.IsOpen) id = Trim(edit_id).empty() ? model_register.FirstFreeModelId() : edit_id;
    const std::string file = ModelSettingsPath(id);
    const modinfo_values_type& v = info.values;
    std::string models;
    for (const std::string& model : v.models)
        models += (models.empty() ? "" : ",") + model;
    // True when the open system's Init text starts with W in either case; rfind with position 0
    // tests the start alone. That Init is then left as it is in the file.
    const bool keep_init = current.IsOpen && UpperCase(Trim(open_init)).rfind('W', 0) == 0;
    const std::pair<const char*, std::string> settings[] = {
        {"Label", info.label},
        {"List", ModelListSetting(v.models)},
        {"Obey", ObeySetting(info)},
        {"Init", InitSetting(info)},
        {"Frequency", v.frequency},
        {"StartYear", std::to_string(v.first_year)},
        {"StartPeriod", std::to_string(v.first_period)},
        {"EndYear", std::to_string(v.last_year)},
        {"EndPeriod", std::to_string(v.last_period)},
        {"Size", v.size},
        {"ModelBank", v.model_bank},
        {"UtilityBank", v.utility_bank},
        {"Decimals", std::to_string(v.decimals)},
        {"Channual", std::to_string(v.channual)},
        {"Conversion", v.conversion},
        {"Interpolate", v.interpolation},
        {"ChangeFunction", v.change_function},
        {"ChangeMethod", v.change_method},
        {"Omega", StoredNumberText(v.omega)},
        {"Limit", std::to_string(v.limit)},
        {"Floor", std::to_string(v.floor)},
        {"Accuracy", std::to_string(v.accuracy)},
        {"Absolute", StoredNumberText(v.absolute)},
        {"ModelObjects", models},
    };
    // Optional values are written even when empty, so a setting that was cleared in the dialog
    // does not keep its old text.
    for (const auto& [key, value] : settings) {
        if (keep_init && std::string(key) == "Init") continue;
        frontend::IniWriteString(file, id, key, value);
    }
    // Comes after the settings, so the id is marked in the register once its file has been
    // written.
    model_register.WriteValue(id, "True");
    saved.id = id;

    // The session is touched only for an open system; for a new or closed one the save is finished
    // with the file and register.
    if (current.IsOpen) {
        bool failed = false;
        if (engine.ExecuteShared(RerunModInfoCommand(info), 3).Failed()) {
            presenter.Beep();
            presenter.ShowWarning("MODINFO execution failed.", ModelInfoCaption);
            failed = true;
        }
        // Tried even if the rerun failed, so the user gets a separate warning for each step that
        // goes wrong.
        if (engine.ExecuteShared(CopyModInfoCommand(info), 3).Failed()) {
            presenter.Beep();
            presenter.ShowWarning("Transfer of MODINFO procedure to MYSIM bank failed.",
                                  ModelInfoCaption);
            failed = true;
        }
        engine.ExecuteShared("CLOSE " + info.bank + ";", 3);
        // The bank procedure, settings and register entry are already written here; what is
        // skipped is the refresh of current and the success message.
        if (failed) return saved;
        RefreshCurrentModelSystem(current, engine);
        // Set after the refresh, so current ends up with the label just saved.
        current.Label = info.label;
    }
    presenter.ShowInfo("MODINFO procedure created successfully!", ModelInfoCaption);
    saved.result = 0;
    saved.row = 0;
    return saved;
}

}  // namespace quorin::modeldrv
