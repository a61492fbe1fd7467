/*
 * Plays the add-in workbook towards the host: a code object given to the host as AddInCode turns
 * calls of macros and worksheet functions into calls on the add-in object. Its member table is
 * built from the function names followed by the macro names, and a member's identifier is its
 * position in that joined list. Open creates and connects host, add-in and code, and needs their
 * classes registered beforehand. Close takes the connections apart in a fixed order.
 */
#include "addin/test/workbook_double.h"

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "platform/com/registry.h"

namespace addin::test {

namespace com = quorin::com;
using com::Args;
using com::CallResult;
using com::Dispatch;
using com::DispatchPtr;
using com::Variant;

namespace {

// The macros and their members.
const std::vector<std::pair<std::string, std::string>>& Macros() {
    // The position in this list sets a macro's identifier, counted on after the functions. Member
    // names are spelled out because they are not always the macro name without its prefix:
    // FF_Profile calls "profile" in lower case.
    static const std::vector<std::pair<std::string, std::string>> macros = {
        {"FF_Quick", "Quick"},
        {"FF_Update", "Update"},
        {"FF_Clear", "Clear"},
        {"FF_Preview", "Preview"},
        {"FF_Status", "Status"},
        {"FF_Help", "Help"},
        {"FF_Edit", "Edit"},
        {"FF_Functions", "Functions"},
        {"FF_Links", "Links"},
        {"FF_Profile", "profile"},
        {"FF_Proxy", "Proxy"},
        {"FF_Convert", "Convert"},
        {"FF_Minimize", "Minimize"},
        {"FF_LocalBanks", "LocalBanks"},
        {"FF_WebBanks", "WebBanks"},
        {"FF_UpdateSheet", "UpdateSheet"},
        {"FF_UpdateSheets", "UpdateSheets"},
        {"FF_About", "About"},
        {"FF_CloseAddIn", "CloseAddIn"},
    };
    return macros;
}

// These fifteen names take identifiers 0 to 14.
constexpr const char* kFunctions[] = {
    "QuorinAssign", "QuorinBank",     "QuorinComment",    "QuorinData",      "QuorinDates",
    "QuorinExport", "QuorinFindDate", "QuorinFindDetail", "QuorinFrequency", "QuorinLink",
    "QuorinNames",  "QuorinOption",   "QuorinPeriod",     "QuorinRun",       "QuorinText"};

// The workbook's code: each member calls the add-in object's member of the same name. The
// object is held weakly, as the host holds the code and the object holds the host.
class WorkbookCode : public Dispatch {
  public:
    explicit WorkbookCode(const DispatchPtr& addin) : addin_(addin) {}
    const com::MemberTable& Members() const override { return table_; }
    // Gives null once the add-in object has been released, which Forward checks for.
    DispatchPtr addin() const { return addin_.lock(); }

  private:
    std::weak_ptr<Dispatch> addin_;
    static const com::MemberTable table_;
};

// A name that is not a macro comes back unchanged, so FF_Status gives "Status" and QuorinText
// stays QuorinText.
std::string MemberOf(const std::string& name) {
    for (const auto& [macro, member] : Macros())
        if (macro == name) return member;
    return name;
}

CallResult Forward(Dispatch& self, const std::string& name) {
    // The locked pointer keeps the add-in object alive until the call returns. The cast holds
    // because these handlers are entered only in WorkbookCode's table.
    const DispatchPtr addin = static_cast<WorkbookCode&>(self).addin();
    if (!addin) return CallResult::Fail(com::hr::Fail, "The add-in is gone");
    return addin->Call(MemberOf(name));
}

// One handler per member: the member's identifier picks its name.
template <int id>
CallResult Handler(Dispatch& self, Args) {
    const int functions = static_cast<int>(std::size(kFunctions));
    // Identifier 3 gives QuorinData; identifier 19 is 19 - 15 = 4 in the macros, which is
    // FF_Status.
    const std::string name = id < functions ? kFunctions[id] : Macros()[id - functions].first;
    return Forward(self, name);
}

// A handler is passed the object and the arguments but not the identifier, so each identifier gets
// its own instance of Handler. The comma fold runs left to right, which keeps the members in
// identifier order.
template <int... ids>
std::vector<com::Member> MakeMembers(std::integer_sequence<int, ids...>) {
    std::vector<com::Member> members;
    const int functions = static_cast<int>(std::size(kFunctions));
    (members.push_back({ids,
                        ids < functions ? kFunctions[ids] : Macros()[ids - functions].first,
                        com::Method,
                        {},
                        &Handler<ids>}),
     ...);
    return members;
}

// 34 is 15 functions plus 19 macros and must change with either list: a smaller number drops the
// last macros, a larger one reads past the end of Macros().
const com::MemberTable WorkbookCode::table_("FF.Workbook",
                                            MakeMembers(std::make_integer_sequence<int, 34>()));

}  // namespace

bool WorkbookDouble::RegisterLibraries(std::string& error) {
    // Stops at the first library that fails; those before it stay registered.
    for (const char* library : {QUORIN_EXCELHOST, QUORIN_ZOLTLITE, QUORIN_FASTFETCH, QUORIN_FF})
        if (com::RegisterServerLibrary(library, false, &error) != 0) return false;
    return true;
}

bool WorkbookDouble::Open(bool web, std::string& error) {
    const CallResult host = com::CreateObject("Excel.Application");
    const CallResult addin = com::CreateObject("FF.FastFetch");
    // If both creations fail, the host's description is the one reported. The members are left
    // untouched in that case.
    if (!host.ok() || !addin.ok()) {
        error = host.ok() ? addin.description : host.description;
        return false;
    }
    host_ = host.value.object();
    addin_ = addin.value.object();
    code_ = std::make_shared<WorkbookCode>(addin_);
    host_->Put("AddInCode", Variant::Object(code_));
    const std::string title = web ? "Veltran FastFetch XLS" : "Veltran QUORIN XLS";
    host_->Call("AddIns").value.object()->Call(
        "Add", {Variant::Str(web ? "/opt/addin/FastFetch.xla" : "/opt/addin/QUORINXLS.xla"),
                Variant::Bool(true), Variant::Str(title)});
    // The add-in receives its host before Create, and Create is skipped if that fails. After a
    // failure here the members stay set, so Close still has work to do.
    CallResult step = addin_->Put("Excel", Variant::Object(host_));
    if (step.ok()) step = addin_->Call("Create", {Variant::Bool(web)});
    if (!step.ok()) error = step.description;
    return step.ok();
}

void WorkbookDouble::Close() {
    // Destroy runs while the host is still there. The host then drops the code object before it
    // quits. The null checks let Close follow a failed Open or an earlier Close.
    if (addin_) addin_->Call("Destroy");
    if (host_) {
        host_->Put("AddInCode", Variant());
        host_->Call("Quit");
    }
    addin_.reset();
    code_.reset();
    host_.reset();
}

CallResult WorkbookDouble::RunMacro(const std::string& macro) {
    // Goes through the host, not straight to the code object. Needs host_, which Open sets and
    // Close clears.
    return host_->Call("Run", {Variant::Str(macro)});
}

}  // namespace addin::test
