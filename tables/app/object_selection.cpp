// The object selector in the tables program's three set-ups, and the two Transfer commands that
// put what it chooses into a table: series names, and the members of a list.
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/zolt32d/zolt32d.h"
#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/dialogs/common/selector_forms.h"
#include "frontend/session/server_session.h"
#include "platform/ui/message_box.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"
#include "tables/app/gridbook_window.h"
#include "tables/app/spread_grid.h"
#include "tables/app/tables_session.h"
#include "tables/core/series_names.h"

namespace quorin::tables {
namespace {

namespace fd = frontend::dialogs;

constexpr int SeriesKind = 2;
constexpr int ListKind = 12;
constexpr int AllBanks = 0;
constexpr int WritableBanks = 1;
constexpr int OneListWithBankAndVersion =
    fd::SelectorWithBank | fd::SelectorWithVersion | fd::SelectorSingle;
constexpr int SeriesWithVersion = fd::SelectorWithVersion;
// Room for the members of a list put into a table.
constexpr std::uint16_t ListRoom = 4096;

}  // namespace

void GridBook::RegisterObjectSelector() {
    selector_session_ = std::make_unique<frontend::ServerSession>();
    selector_env_ = std::make_unique<fd::DialogEnvironment>(*selector_session_);
    selector_env_->init_appearance = [](ui::Form& form) { StyleDialog(form); };
    // Find's search runs without output, as every quiet command of the session does.
    selector_env_->ports.run = [this](const std::string& command, int, bool& failed) {
        failed = session_ == nullptr || !session_->open() ||
                 DoMuteCmd(session_->session(), command.c_str()) != 0;
        return std::string();
    };
    // The selector's window comes with the Save List window of the front end's dialogs; the
    // tables program keeps its own Save List, registered after this.
    fd::RegisterSelectorForms(*selector_env_);
}

std::string GridBook::PickObjects(int kind, int bankScope, int flags) {
    if (selector_env_ == nullptr || session_ == nullptr || !session_->open()) return {};
    // The selector asks the engine itself: not while an exchange waits for it.
    if (exchange_ != nullptr && exchange_->Busy()) return {};
    selector_session_->handle = session_->session()->Handle;
    fd::SelectorRequest request;
    request.kind = kind;
    request.bank_scope = bankScope;
    request.flags = flags;
    ui::Form& form = fd::LoadObjectSelector(*selector_env_, request);
    form.help_context_id = SelectorHelpContext;
    form.Show(true);
    if (ui::Form* still = ui::App().FindForm(fd::SelectorFormName); still && still->loaded())
        ui::App().Unload(*still);
    selector_env_->selector_request = nullptr;
    return request.result;
}

std::string GridBook::SelectListName() {
    return PickObjects(ListKind, AllBanks, OneListWithBankAndVersion);
}

std::string GridBook::SelectListToSave() {
    return PickObjects(ListKind, WritableBanks, OneListWithBankAndVersion);
}

std::string GridBook::SelectSeriesNames() {
    return PickObjects(SeriesKind, AllBanks, SeriesWithVersion);
}

namespace {

// Where names go in the grid: the active row (column when transposed), else the selection's.
int StartOf(const ui::Spread& sheet, bool transposed) {
    return transposed ? NamesStart(sheet.active_col(), sheet.sel_col())
                      : NamesStart(sheet.active_row(), sheet.sel_row());
}

}  // namespace

void GridBook::GetSeriesNames() {
    const int slot = BindActive();
    if (slot == 0) return;
    const std::string chosen = SelectSeriesNames();
    if (chosen.empty()) return;
    TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    const bool transposed = doc.Options.Transpose != 0;
    SpreadCells cells(sheet);
    PlaceNames(cells, transposed, StartOf(sheet, transposed), ChosenNames(chosen));
    StoreFromSpread(doc, sheet);
    MarkModified(slot);
}

void GridBook::GetNamesInList() {
    const int slot = BindActive();
    if (slot == 0) return;
    const std::string list = SelectListName();
    if (list.empty() || session_ == nullptr || !session_->open()) return;
    std::vector<char> members(ListRoom + 1, '\0');
    std::int16_t count = 0;
    std::int16_t status = 0;
    const SrvResultCode result = SrvEnumList(&session_->session()->Handle, list.c_str(), ListRoom,
                                             members.data(), &count, &status);
    if (result != 0 || status != 0 || count == 0) {
        platform::ShowMessageBox("List " + list + " Not Found.", TablesTitle,
                                 platform::BoxIconError);
        return;
    }
    TableDocument& doc = *slots_.Slot(slot).Table;
    ui::Spread& sheet = Grid(slot);
    const bool transposed = doc.Options.Transpose != 0;
    SpreadCells cells(sheet);
    PlaceNames(cells, transposed, StartOf(sheet, transposed),
               ListMemberNames(members.data(), transposed));
    StoreFromSpread(doc, sheet);
    MarkModified(slot);
}

}  // namespace quorin::tables
