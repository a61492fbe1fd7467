// The flows of opening and closing. Each engine command is one exchange; "fails" means the link
// reported an error or the engine ended in a reply mode other than 0.
#include "modeldrv/core/model_session.h"

#include "frontend/session/text_routines.h"
#include "modeldrv/core/driver_contract.h"

namespace quorin::modeldrv {

using frontend::Trim;
using frontend::UpperCase;

namespace {

constexpr const char* Ready = "Ready...";

}  // namespace

ModelSession::ModelSession(ModelRegister& model_register, DriverEngine& engine,
                           DriverPresenter& presenter)
    : register_(model_register), engine_(engine), presenter_(presenter) {}

bool ModelSession::Failed(const std::string& command) {
    return engine_.Execute(command).Failed();
}

void ModelSession::LoadRegister() {
    ResetCurrentModelSystem(current_);
    current_.LastModelId = register_.ReadValue("Resume");
    register_.Load();
}

void ModelSession::StartModelSystem(bool resume) {
    presenter_.ShowStatus("Opening Driver Bank...");
    if (Failed(OpenDriverCommand)) {
        presenter_.ShowInfo("Cannot open DRIVER.BNK.", ProgramTitle);
        CloseModelSystem();
        return;
    }
    presenter_.ShowStatus("Preparing Server...");
    const std::string setup =
        std::string("SETUP ") + (windows_engine ? "DOS" : "UNIX") + (resume ? " YES;" : " NO;");
    if (Failed(setup)) {
        presenter_.ShowInfo(
            "Setup procedure failed.  Be sure the program can find DRIVER.BNK "
            "and/or your Model Information is correct.",
            ProgramTitle);
        CloseModelSystem();
        return;
    }
    std::string fits;
    if (!engine_.ReadGlobal("#32BIT", fits) || UpperCase(Trim(fits)).empty()) {
        presenter_.ShowWarning(
            "The DRIVER bank is not compatible with this version of the QUORIN Windows Model "
            "Driver.",
            ShortTitle);
        CloseModelSystem();
        return;
    }
    presenter_.ShowStatus("Starting Model...");
    presenter_.SetOutputText("");
    if (!OpenModelSystem()) {
        CloseModelSystem();
        return;
    }
    register_.WriteValue("Resume", current_.Id);
    current_.LastModelId = current_.Id;
    RefreshCurrentModelSystem(current_, engine_);
    presenter_.SetOutputText("Current Model System:    " + Trim(current_.Label));
    presenter_.RefreshModelMenus(true);
    presenter_.ShowStatus(Ready);
}

bool ModelSession::OpenModelSystem() {
    const int n = current_.Index + 1;
    if (n < 1 || n > register_.ActiveModelCount()) return false;
    current_.Label = register_.ModelSystemSetting(n, "Label");
    current_.Id = register_.active_ids()[static_cast<std::size_t>(n - 1)];
    const std::string list = register_.ModelSystemSetting(n, "List");
    const std::string obey = register_.ModelSystemSetting(n, "Obey");
    const int files = frontend::CountFields(list, ',');
    for (int i = 1; i <= files; ++i) {
        if (!EnsureCompiledModel(Trim(frontend::NthField(i, list, ',')),
                                 Trim(frontend::NthField(i, obey, ','))))
            return false;
    }
    if (!InitializeModel(register_.ModelSystemSetting(n, "Init"))) return false;
    current_.IsOpen = true;
    return true;
}

bool ModelSession::EnsureCompiledModel(const std::string& file, const std::string& build_command) {
    if (frontend::FileExists(file)) return true;
    if (build_command.empty()) {
        presenter_.ShowInfo("Cannot Find " + file, ProgramTitle);
        return false;
    }
    if (!presenter_.AskYesNo("Cannot Find " + file + "\r\nOK to Compile Model?", ProgramTitle))
        return false;
    presenter_.ShowStatus("Compiling Model...");
    if (Failed(build_command)) {
        presenter_.ShowInfo("Cannot compile model " + current_.Id, ProgramTitle);
        return false;
    }
    return true;
}

bool ModelSession::InitializeModel(const std::string& init_command) {
    presenter_.ShowStatus("Initializing Model...");
    if (Failed(init_command)) {
        presenter_.ShowInfo("Cannot initialize model '" + current_.Label + "'", ProgramTitle);
        return false;
    }
    std::string state;
    engine_.ReadGlobal("#LOTUS_RC", state);
    if (UpperCase(Trim(state)) == "SUSPEND") {
        const std::string answer = UpperCase(Trim(presenter_.AskSimulationBank()));
        if (Failed(SimBankAnswerCommand(answer))) {
            presenter_.ShowInfo("Could not resume loading model '" + current_.Label + "'",
                                ProgramTitle);
            return false;
        }
    }
    std::string go_on;
    engine_.ReadGlobal("#GO2MMEN", go_on);
    if (UpperCase(Trim(go_on)) == "NO") {
        presenter_.ShowInfo("Model initialization cancelled", ProgramTitle);
        return false;
    }
    return true;
}

bool ModelSession::CloseModelSystem() {
    if (current_.IsOpen && !presenter_.AskYesNo("Close '" + current_.Label + "' ?", ProgramTitle))
        return false;
    presenter_.ShowStatus("Closing Model...");
    presenter_.SetOutputText("");
    if (Failed(OriginalCommand))
        presenter_.ShowInfo("Cannot close the current model", ProgramTitle);
    ResetCurrentModelSystem(current_);
    presenter_.RefreshModelMenus(false);
    presenter_.ShowStatus(Ready);
    return true;
}

void ModelSession::OpenModelCommand() {
    if (current_.IsOpen) {
        CloseModelSystem();
        if (current_.IsOpen) return;
    }
    current_.Index = presenter_.ChooseModelSystem();
    if (current_.Index < 0) return;
    StartModelSystem(false);
}

bool ModelSession::SelectLastModelSystem() {
    current_.LastModelId = register_.ReadValue("Resume");
    current_.Index = -1;
    const auto& ids = register_.active_ids();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == current_.LastModelId && !current_.LastModelId.empty()) {
            current_.Index = static_cast<int>(i);
            return true;
        }
    }
    presenter_.ShowInfo("Invalid Model Name", ProgramTitle);
    return false;
}

void ModelSession::LastModelCommand() {
    if (current_.IsOpen) {
        CloseModelSystem();
        if (current_.IsOpen) return;
    }
    SelectLastModelSystem();
    if (current_.Index < 0) return;
    StartModelSystem(true);
}

std::string ModelSession::LastModelCaption(bool& enabled) const {
    enabled = !current_.LastModelId.empty();
    if (!enabled) return "Last Model";
    return "&Resume '" + ModelSystemLabel(current_.LastModelId) + "'";
}

void ModelSession::OpenStartupModel(const std::string& command_line) {
    const std::string wanted = UpperCase(Trim(command_line));
    if (wanted.empty()) return;
    presenter_.SetBusyCursor(true);
    const std::vector<std::string> labels = register_.GetModelLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (UpperCase(Trim(labels[i])) == wanted) {
            current_.Index = static_cast<int>(i);
            StartModelSystem(false);
            presenter_.SetBusyCursor(false);
            return;
        }
    }
    presenter_.SetBusyCursor(false);
    presenter_.ShowWarning("The model system requested at program start-up, '" +
                               Trim(command_line) +
                               "', could not be located.  Use the Open Model dialog box to select "
                               "a model system.",
                           ShortTitle);
}

std::string ModelSession::BaseBankFile(const std::string& init_command) {
    // The path keeps its case: names of files differ by case on this system.
    const std::string init = Trim(init_command);
    if (init.empty()) return "";
    std::string file = frontend::NthField(2, init, ' ') + frontend::NthField(3, init, ' ');
    if (!file.empty() && file.back() == ';') file.pop_back();
    if (file.empty()) return "";
    // Only the name's own dot counts: folders here often hold dots ("./", "/home/a.b/").
    if (frontend::FileNamePart(file).find('.') == std::string::npos) file += ".BNK";
    return file;
}

bool ModelSession::DeleteModelSystem(int index, bool delete_bank) {
    if (register_.ActiveModelCount() == 0) {
        presenter_.ShowInfo("No models to delete.", ShortTitle);
        return false;
    }
    if (index < 0 || index >= register_.ActiveModelCount()) {
        presenter_.ShowInfo("Select a model for deletion", ShortTitle);
        return false;
    }
    const std::string id = register_.active_ids()[static_cast<std::size_t>(index)];
    const std::string label = register_.ModelSystemSetting(index + 1, "Label");
    if (!presenter_.AskYesNo("Delete the model '" + label + "' now?", ShortTitle)) return false;
    const std::string init = register_.ModelSystemSetting(index + 1, "Init");
    register_.WriteValue(id, "False");
    register_.Load();
    if (id == current_.LastModelId) {
        current_.LastModelId.clear();
        register_.WriteValue("Resume", "");
    }
    if (delete_bank) DeleteFileQuietly(BaseBankFile(init));
    DeleteSettingsFile(id + ".INI");
    return true;
}

std::string HandleHookRequest(const std::string& request, DriverPresenter& presenter) {
    const std::string what = UpperCase(frontend::NthPiece(request, 2, "$"));
    if (what == "STATUS") {
        presenter.ShowStatus(frontend::NthPiece(request, 3, "$"));
    } else if (what == "STATREADY") {
        presenter.ShowStatus(Ready);
    }
    return "";
}

}  // namespace quorin::modeldrv
