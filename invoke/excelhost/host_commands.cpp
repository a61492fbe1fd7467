// Command bars hold controls in order; a control found by caption or position; pop-ups hold
// controls of their own. A bar or control object keeps the list it lives in, so Delete takes
// it out there.
#include "invoke/excelhost/host_commands.h"

#include <algorithm>
#include <cctype>

#include "invoke/excelhost/host.h"

namespace quorin::excelhost {

namespace {

using com::Args;
using com::CallResult;
using com::Dispatch;
using com::Member;
using com::MemberTable;
using com::Param;
using com::Variant;
using com::VarType;

// Bit flags, so one table entry can serve several kinds of call: kGet | kMethod lets a member with
// arguments be reached both as a property and as a method.
constexpr unsigned kGet = com::PropertyGet, kPut = com::PropertyPut, kMethod = com::Method;
// Both take a value of whatever type and differ only in the flag that lets the caller leave the
// argument out. The lambdas sort out the type themselves, with ToInt, ToText or a look at type().
const Param kAny{VarType::Variant, false};
const Param kOptional{VarType::Variant, true};
using Controls = std::vector<std::shared_ptr<CommandControl>>;

CallResult Value(Variant v) {
    return CallResult::Value(std::move(v));
}
// Success with an empty variant, for puts and for methods that have no result.
CallResult Nothing() {
    return CallResult::Value(Variant());
}
// An argument can be absent in two ways: the list ends before it, or its place is there but marked
// missing, as the second and third are in Add(1, , , 2). The size is tested first so that a[i] is
// not read past the end.
bool Given(Args a, std::size_t i) {
    return a.size() > i && !a[i].Target().is_missing();
}
// Folds case for name lookups, one byte at a time, so letters of several bytes are not folded as
// letters. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
// Writes out only when the conversion succeeds. Callers rely on this by putting a default in out
// first and calling only when the argument was given.
bool ToInt(const Variant& v, int& out) {
    Variant converted;
    if (com::ChangeType(v, VarType::I4, converted) != com::hr::Ok) return false;
    out = converted.int_value();
    return true;
}
bool ToText(const Variant& v, std::string& out) {
    Variant converted;
    if (com::ChangeType(v, VarType::Str, converted) != com::hr::Ok) return false;
    out = converted.text();
    return true;
}

// ---- a control

class ControlObject : public Dispatch {
  public:
    // The list must live inside the object that owner points to: a bar for top-level controls, a
    // pop-up control for nested ones. The two are always passed as a pair, and mixing them up
    // would leave the list pointer without protection.
    ControlObject(std::shared_ptr<HostApp> a, std::shared_ptr<CommandControl> c,
                  std::shared_ptr<void> owner, Controls* list)
        : app(std::move(a)), control(std::move(c)), keep(std::move(owner)), in(list) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    // Shared with the entry in the list, so a change made through this object shows in the bar,
    // and the object stays usable after the control was taken out of the list.
    std::shared_ptr<CommandControl> control;
    std::shared_ptr<void> keep;  // what holds the list the control stands in
    // Not owned; valid as long as keep is held. It points at the vector itself, not at an element,
    // so inserts and erases that move the elements do not disturb it.
    Controls* in;
};

// The cast is unchecked. It holds because the function is used in the lambdas of ControlObject's
// own table, which receive an object of that class as self. The other Self functions follow the
// same rule.
ControlObject& ControlSelf(Dispatch& d) {
    return static_cast<ControlObject&>(d);
}

// A view on a list that belongs to a bar or a pop-up. It copies nothing, so several views of one
// list agree and see each other's additions and deletions at once.
class ControlsObject : public Dispatch {
  public:
    ControlsObject(std::shared_ptr<HostApp> a, std::shared_ptr<void> owner, Controls* list)
        : app(std::move(a)), keep(std::move(owner)), controls(list) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<void> keep;
    Controls* controls;
};

ControlsObject& ControlsSelf(Dispatch& d) {
    return static_cast<ControlsObject&>(d);
}

// Serves the Controls member of both bars and pop-ups. Without an argument the caller gets the
// collection; with one, the call goes straight on to Item, so Controls("Print") gives the same
// result, or the same error, as Controls.Item("Print"). The temporary collection may go
// afterwards, since the control object handed back carries its own copies of owner and list.
CallResult ControlsOf(const std::shared_ptr<HostApp>& app, std::shared_ptr<void> owner,
                      Controls* list, Args a) {
    auto controls = std::make_shared<ControlsObject>(app, std::move(owner), list);
    if (!Given(a, 0)) return Value(Variant::Object(controls));
    return controls->Call("Item", {a[0].Target()});
}

// Expands to two table entries with the same id and name, one for reading and one for writing:
// CONTROL_TEXT(1, "Caption", caption) makes the get and put of Caption. FIELD is pasted in as a
// member name of CommandControl. The put reads text() with no conversion of its own, so the
// declared parameter type and the accessor must be changed together.
#define CONTROL_TEXT(ID, NAME, FIELD)                                                             \
    {ID,                                                                                          \
     NAME,                                                                                        \
     kGet,                                                                                        \
     {},                                                                                          \
     [](Dispatch& self, Args) { return Value(Variant::Str(ControlSelf(self).control->FIELD)); }}, \
    {                                                                                             \
        ID, NAME, kPut, {{VarType::Str}}, [](Dispatch& self, Args a) {                            \
            ControlSelf(self).control->FIELD = a[0].Target().text();                              \
            return Nothing();                                                                     \
        }                                                                                         \
    }
#define CONTROL_INT(ID, NAME, FIELD)                                                             \
    {ID,                                                                                         \
     NAME,                                                                                       \
     kGet,                                                                                       \
     {},                                                                                         \
     [](Dispatch& self, Args) { return Value(Variant::I4(ControlSelf(self).control->FIELD)); }}, \
    {                                                                                            \
        ID, NAME, kPut, {{VarType::I4}}, [](Dispatch& self, Args a) {                            \
            ControlSelf(self).control->FIELD = a[0].Target().int_value();                        \
            return Nothing();                                                                    \
        }                                                                                        \
    }
#define CONTROL_BOOL(ID, NAME, FIELD)                                                              \
    {ID,                                                                                           \
     NAME,                                                                                         \
     kGet,                                                                                         \
     {},                                                                                           \
     [](Dispatch& self, Args) { return Value(Variant::Bool(ControlSelf(self).control->FIELD)); }}, \
    {                                                                                              \
        ID, NAME, kPut, {{VarType::Bool}}, [](Dispatch& self, Args a) {                            \
            ControlSelf(self).control->FIELD = a[0].Target().bool_value();                         \
            return Nothing();                                                                      \
        }                                                                                          \
    }

// The table is built once, on the first call, and shared by all control objects. Its lambdas
// therefore capture nothing and must reach their control through self.
const MemberTable& ControlObject::Members() const {
    static const MemberTable table(
        "Office.CommandBarControl",
        {
            CONTROL_TEXT(1, "Caption", caption),
            CONTROL_TEXT(2, "OnAction", on_action),
            CONTROL_TEXT(3, "TooltipText", tooltip),
            CONTROL_INT(4, "FaceId", face_id),
            CONTROL_INT(5, "Style", style),
            CONTROL_INT(6, "State", state),
            CONTROL_BOOL(7, "BeginGroup", begin_group),
            CONTROL_BOOL(8, "Visible", visible),
            {9,
             "Type",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 // Read only, because the type is settled in Add and decides whether Controls may
                 // be used.
                 return Value(Variant::I4(ControlSelf(self).control->type));
             }},
            {10,
             "Controls",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 ControlObject& o = ControlSelf(self);
                 // Type 10 is the pop-up, the one kind Add makes besides the button, type 1. A
                 // button is refused here even though its record has a controls field too.
                 if (o.control->type != 10)
                     return self.Fail(kHostError, "The control holds no controls");
                 // The owner passed on is the pop-up itself, not o.keep, because the nested list
                 // lives inside the pop-up. The nested collection thus stays valid even when the
                 // pop-up is deleted from its bar.
                 return ControlsOf(o.app, o.control, &o.control->controls, a);
             }},
            {11,
             "Delete",
             kMethod,
             {kOptional},
             [](Dispatch& self, Args) {
                 ControlObject& o = ControlSelf(self);
                 // Compares pointers, so another control with the same caption stays. o.control is
                 // this object's own reference, which keeps the control alive through the erase; a
                 // second Delete finds nothing and still succeeds.
                 std::erase(*o.in, o.control);
                 return Nothing();
             }},
            {12,
             "Execute",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 ControlObject& o = ControlSelf(self);
                 // Uses the text that was put into OnAction. A control with an empty one fails
                 // with the host error from RunMacro.
                 return RunMacro(*o.app, o.control->on_action);
             }},
        });
    return table;
}

// Item has id 0, which automation treats as the default member, so a caller may write the index
// directly after the collection.
const MemberTable& ControlsObject::Members() const {
    static const MemberTable table(
        "Office.CommandBarControls",
        {
            {0,
             "Item",
             kGet | kMethod,
             {kAny},
             [](Dispatch& self, Args a) {
                 ControlsObject& o = ControlsSelf(self);
                 Controls& list = *o.controls;
                 // Only a real string is looked up as a caption; the text "2" means a control
                 // captioned 2, not the second one. Case is ignored but every other character
                 // counts, so "File" does not find "&File". The first match in list order wins.
                 if (a[0].Target().type() == VarType::Str) {
                     const std::string wanted = Upper(a[0].Target().text());
                     for (const auto& c : list)
                         if (Upper(c->caption) == wanted)
                             return Value(Variant::Object(
                                 std::make_shared<ControlObject>(o.app, c, o.keep, &list)));
                     return self.Fail(com::hr::BadIndex);
                 }
                 int index = 0;
                 // Other types are converted to a number, and a value that cannot be converted is
                 // a type mismatch rather than a bad index.
                 if (!ToInt(a[0], index)) return self.Fail(com::hr::TypeMismatch);
                 // Positions count from 1. With three controls 1 to 3 are accepted, 3 reads
                 // list[2], and 0 or 4 is a bad index. Testing for less than 1 first keeps a
                 // negative number from becoming a huge size_t.
                 if (index < 1 || static_cast<std::size_t>(index) > list.size())
                     return self.Fail(com::hr::BadIndex);
                 return Value(Variant::Object(std::make_shared<ControlObject>(
                     o.app, list[static_cast<std::size_t>(index - 1)], o.keep, &list)));
             }},
            {1,
             "Count",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(
                     Variant::I4(static_cast<std::int32_t>(ControlsSelf(self).controls->size())));
             }},
            {2,
             "Add",
             kMethod,
             {kOptional, kOptional, kOptional, kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 // Of the five optional arguments the first, the type, and the fourth, the
                 // position to insert before, are read; the others are accepted and have no
                 // effect. All checks come before the insert, so a refused call leaves the list as
                 // it was.
                 ControlsObject& o = ControlsSelf(self);
                 Controls& list = *o.controls;
                 auto control = std::make_shared<CommandControl>();
                 if (Given(a, 0) && !ToInt(a[0], control->type))
                     return self.Fail(com::hr::TypeMismatch);
                 // Also covers an omitted type, where the default of CommandControl is what gets
                 // tested.
                 if (control->type != 1 && control->type != 10)
                     return self.Fail(kHostError, "The host makes buttons and pop-ups only");
                 // The default is one past the last position, which appends.
                 int before = static_cast<int>(list.size()) + 1;
                 if (Given(a, 3) && !ToInt(a[3], before)) return self.Fail(com::hr::TypeMismatch);
                 if (before < 1 || before > static_cast<int>(list.size()) + 1)
                     return self.Fail(com::hr::BadIndex);
                 // With three controls, before = 2 inserts at begin() + 1, between the first and
                 // second, and before = 4 gives end(). The check above lets through 1 to 4 here,
                 // so the iterator stays in range.
                 list.insert(list.begin() + (before - 1), control);
                 // The caller gets an object on the same control that now stands in the list, so a
                 // Caption or OnAction set afterwards reaches the bar.
                 return Value(Variant::Object(
                     std::make_shared<ControlObject>(o.app, control, o.keep, &list)));
             }},
        });
    return table;
}

// ---- a bar

class BarObject : public Dispatch {
  public:
    // Holds the bar by shared ownership, so the object still answers after Delete has taken the
    // bar out of the application.
    BarObject(std::shared_ptr<HostApp> a, std::shared_ptr<CommandBar> b)
        : app(std::move(a)), bar(std::move(b)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<CommandBar> bar;
};

BarObject& BarSelf(Dispatch& d) {
    return static_cast<BarObject&>(d);
}

const MemberTable& BarObject::Members() const {
    static const MemberTable table(
        "Office.CommandBar",
        {
            {1,
             "Name",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Str(BarSelf(self).bar->name)); }},
            {2,
             "Visible",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::Bool(BarSelf(self).bar->visible)); }},
            {2,
             "Visible",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 BarSelf(self).bar->visible = a[0].Target().bool_value();
                 // Called after the flag is stored, so that it works from the new value.
                 BarSelf(self).app->ShowCommandBars();
                 return Nothing();
             }},
            {3,
             "Controls",
             kGet | kMethod,
             {kOptional},
             [](Dispatch& self, Args a) {
                 BarObject& o = BarSelf(self);
                 // The bar is the owner here: holding it keeps its controls vector in place for
                 // the collection and for the control objects made from it.
                 return ControlsOf(o.app, o.bar, &o.bar->controls, a);
             }},
            {4,
             "Reset",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 BarSelf(self).bar->Reset();
                 return Nothing();
             }},
            {5,
             "Delete",
             kMethod,
             {},
             [](Dispatch& self, Args) {
                 BarObject& o = BarSelf(self);
                 // Tested before anything changes, so a refused Delete leaves both the list and
                 // the display alone.
                 if (o.bar->built_in) return self.Fail(kHostError, "A built-in bar stays");
                 // Removes by pointer, while o.bar keeps the bar itself alive. The list must be
                 // changed before ShowCommandBars, which would otherwise still find the deleted
                 // bar in it.
                 std::erase(o.app->command_bars, o.bar);
                 o.app->ShowCommandBars();
                 return Nothing();
             }},
            {6,
             "Position",
             kGet,
             {},
             [](Dispatch& self, Args) { return Value(Variant::I4(BarSelf(self).bar->position)); }},
        });
    return table;
}

// Has no state besides the application and reads command_bars afresh on each call, so an older
// collection object also sees bars added or deleted since.
class BarsObject : public Dispatch {
  public:
    explicit BarsObject(std::shared_ptr<HostApp> a) : app(std::move(a)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
};

BarsObject& BarsSelf(Dispatch& d) {
    return static_cast<BarsObject&>(d);
}

const MemberTable& BarsObject::Members() const {
    static const MemberTable table(
        "Office.CommandBars",
        {
            {0,
             "Item",
             kGet | kMethod,
             {kAny},
             [](Dispatch& self, Args a) {
                 BarsObject& o = BarsSelf(self);
                 // Stays null unless a lookup succeeds. An unknown name, a position out of range
                 // and a value that is no number thus all end in the same bad index error, unlike
                 // Item of the controls, which reports the last as a type mismatch.
                 std::shared_ptr<CommandBar> bar;
                 int index = 0;
                 if (a[0].Target().type() == VarType::Str)
                     bar = o.app->FindBar(a[0].Target().text());
                 else if (ToInt(a[0], index) && index >= 1 &&
                          static_cast<std::size_t>(index) <= o.app->command_bars.size())
                     bar = o.app->command_bars[static_cast<std::size_t>(index - 1)];
                 if (!bar) return self.Fail(com::hr::BadIndex);
                 return Value(Variant::Object(std::make_shared<BarObject>(o.app, bar)));
             }},
            {1,
             "Count",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::I4(
                     static_cast<std::int32_t>(BarsSelf(self).app->command_bars.size())));
             }},
            {2,
             "Add",
             kMethod,
             {kOptional, kOptional, kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 // Reads the name and the position; the third and fourth arguments are accepted
                 // and have no effect. The new bar joins the application only after every check
                 // has passed.
                 BarsObject& o = BarsSelf(self);
                 auto bar = std::make_shared<CommandBar>();
                 if (Given(a, 0) && !ToText(a[0], bar->name))
                     return self.Fail(com::hr::TypeMismatch);
                 if (Given(a, 1) && !ToInt(a[1], bar->position))
                     return self.Fail(com::hr::TypeMismatch);
                 // An omitted name and an explicitly empty one are treated alike. The number is
                 // the count of bars before this one is added: with four bars present the new one
                 // becomes "Custom 4".
                 if (bar->name.empty())
                     bar->name = "Custom " + std::to_string(o.app->command_bars.size());
                 // Must follow the naming step so that a generated name is checked as well. It
                 // keeps two bars from being added under one name, which lookups by name depend
                 // on.
                 if (o.app->FindBar(bar->name))
                     return self.Fail(kHostError, "A bar of that name exists");
                 o.app->command_bars.push_back(bar);
                 return Value(Variant::Object(std::make_shared<BarObject>(o.app, bar)));
             }},
        });
    return table;
}

// ---- add-ins

class AddInObject : public Dispatch {
  public:
    // The entry is shared with the application's list, so Installed set here is seen through other
    // objects of the same add-in.
    AddInObject(std::shared_ptr<HostApp> a, std::shared_ptr<AddInEntry> e)
        : app(std::move(a)), entry(std::move(e)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
    std::shared_ptr<AddInEntry> entry;
};

AddInObject& AddInSelf(Dispatch& d) {
    return static_cast<AddInObject&>(d);
}

// Accepts both kinds of slash: "C:\Lib\tools.xla" gives "tools.xla". A path without a slash comes
// back whole, and one that ends in a slash gives an empty name.
std::string FileOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const MemberTable& AddInObject::Members() const {
    static const MemberTable table(
        "Excel.AddIn",
        {
            {1,
             "Title",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(AddInSelf(self).entry->title));
             }},
            {2,
             "FullName",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(AddInSelf(self).entry->full_name));
             }},
            {3,
             "Name",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Str(FileOf(AddInSelf(self).entry->full_name)));
             }},
            {4,
             "Path",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 const std::string& full = AddInSelf(self).entry->full_name;
                 const std::size_t slash = full.find_last_of("/\\");
                 // The counterpart of FileOf, without the closing slash: "C:\Lib\tools.xla" gives
                 // "C:\Lib", and a bare file name gives an empty path.
                 return Value(
                     Variant::Str(slash == std::string::npos ? "" : full.substr(0, slash)));
             }},
            {5,
             "Installed",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(Variant::Bool(AddInSelf(self).entry->installed));
             }},
            {5,
             "Installed",
             kPut,
             {{VarType::Bool}},
             [](Dispatch& self, Args a) {
                 AddInObject& o = AddInSelf(self);
                 // The old value is saved before the put overwrites it, because the event belongs
                 // to the change from installed to not installed. Setting False twice fires it
                 // once, and setting True fires nothing.
                 const bool was = o.entry->installed;
                 o.entry->installed = a[0].Target().bool_value();
                 if (was && !o.entry->installed)
                     o.app->events.Fire("AddinUninstall",
                                        {Variant::Object(self.shared_from_this())});
                 return Nothing();
             }},
        });
    return table;
}

class AddInsObject : public Dispatch {
  public:
    explicit AddInsObject(std::shared_ptr<HostApp> a) : app(std::move(a)) {}
    const MemberTable& Members() const override;
    std::shared_ptr<HostApp> app;
};

AddInsObject& AddInsSelf(Dispatch& d) {
    return static_cast<AddInsObject&>(d);
}

const MemberTable& AddInsObject::Members() const {
    static const MemberTable table(
        "Excel.AddIns",
        {
            {0,
             "Item",
             kGet | kMethod,
             {kAny},
             [](Dispatch& self, Args a) {
                 // A string matches either the title or the file name, ignoring case. An entry
                 // titled "My Tools" for "C:\Lib\tools.xla" is found by "my tools" or "TOOLS.XLA",
                 // but not by its full path. The first match in list order wins.
                 AddInsObject& o = AddInsSelf(self);
                 int index = 0;
                 if (a[0].Target().type() == VarType::Str) {
                     const std::string wanted = Upper(a[0].Target().text());
                     for (const auto& e : o.app->add_ins)
                         if (Upper(e->title) == wanted || Upper(FileOf(e->full_name)) == wanted)
                             return Value(Variant::Object(std::make_shared<AddInObject>(o.app, e)));
                     return self.Fail(com::hr::BadIndex);
                 }
                 // ToInt comes first because index has no meaningful value until it succeeds. A
                 // value that is no number is reported as a bad index here, not as a type
                 // mismatch.
                 if (!ToInt(a[0], index) || index < 1 ||
                     static_cast<std::size_t>(index) > o.app->add_ins.size())
                     return self.Fail(com::hr::BadIndex);
                 return Value(Variant::Object(std::make_shared<AddInObject>(
                     o.app, o.app->add_ins[static_cast<std::size_t>(index - 1)])));
             }},
            {1,
             "Count",
             kGet,
             {},
             [](Dispatch& self, Args) {
                 return Value(
                     Variant::I4(static_cast<std::int32_t>(AddInsSelf(self).app->add_ins.size())));
             }},
            // Add(file, copy, title): the title is what the add-in workbook carries as its own.
            {2,
             "Add",
             kMethod,
             {kAny, kOptional, kOptional},
             [](Dispatch& self, Args a) {
                 AddInsObject& o = AddInsSelf(self);
                 auto entry = std::make_shared<AddInEntry>();
                 if (!ToText(a[0], entry->full_name)) return self.Fail(com::hr::TypeMismatch);
                 // The default title, replaced only when the third argument is given. The second
                 // argument is accepted and not read.
                 entry->title = FileOf(entry->full_name);
                 if (Given(a, 2) && !ToText(a[2], entry->title))
                     return self.Fail(com::hr::TypeMismatch);
                 // Set directly on the entry, so adding fires no event, and a later Installed =
                 // False counts as an uninstall.
                 entry->installed = true;
                 o.app->add_ins.push_back(entry);
                 return Value(Variant::Object(std::make_shared<AddInObject>(o.app, entry)));
             }},
        });
    return table;
}

}  // namespace

// The way in for the rest of the host. Each call makes a new wrapper, which costs nothing in state
// because the bars themselves live in the application.
com::DispatchPtr CommandBarsObjectOf(std::shared_ptr<HostApp> app) {
    return std::make_shared<BarsObject>(std::move(app));
}

com::DispatchPtr AddInsObjectOf(std::shared_ptr<HostApp> app) {
    return std::make_shared<AddInsObject>(std::move(app));
}

// Runs a macro by name in the application's code object, without arguments. An empty name, an
// application without code and an unknown name all give the same host error, which quotes the
// name. No Dispatch object is at hand whose Fail could be used, so the ProgID is passed
// explicitly.
CallResult RunMacro(HostApp& app, const std::string& macro) {
    com::DispId id = 0;
    // The order matters: app.code is tested for null before IdOfName is called on it. The id only
    // proves that the name exists; the call below goes by name.
    if (macro.empty() || !app.code || !app.code->IdOfName(macro, id))
        return CallResult::Fail(kHostError, "The macro '" + macro + "' cannot be found",
                                kHostProgId);
    // The macro's own result goes back unchanged, so a failure inside it becomes the result of the
    // control's Execute.
    return app.code->Call(macro);
}

}  // namespace quorin::excelhost
