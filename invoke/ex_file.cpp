// RUN: the tables program started, shown or closed by the text of its window's title.
#include "invoke/ex_file.h"

#include <cctype>
#include <exception>

#include "invoke/client_commands.h"
#include "invoke/module_shell.h"
#include "invoke/shared_routines.h"

namespace quorin::invoke {

namespace {

// Programs here carry no extension: a name ending in ".exe" that is not found as given is
// looked for without it, as given and in lower case (GRIDBOOK.EXE is gridbook).
std::string ProgramFileName(const std::string& name) {
    // A name of four characters or fewer cannot hold both a stem and ".exe". A name the search
    // finds as given is used without further trials.
    if (name.size() <= 4 || !SearchFile(name).empty()) return name;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The comparison ignores case, so ".EXE" and ".Exe" count too. Other extensions leave the name
    // as it is.
    if (extension != ".exe") return name;
    const std::string stem = name.substr(0, name.size() - 4);
    // The stem is tried in its own case first, since file names may differ by case alone. For
    // GRIDBOOK.EXE the trials are GRIDBOOK.EXE, GRIDBOOK and then gridbook.
    if (!SearchFile(stem).empty()) return stem;
    std::string lower = stem;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // When no form is found the name comes back as the request gave it, not as the last form
    // tried.
    return SearchFile(lower).empty() ? name : lower;
}

}  // namespace

// Reads the settings, checks that exactly one action is asked for, then carries it out by window
// title. The answer is a Resume text in each case.
std::string ExFile::DoObject(std::string_view request) {
    try {
        const std::string text(request);
        // The field's present value serves as the default, so settings made through the properties
        // or by an earlier request on this object stay in force. This holds for Start and Clear as
        // well: after a request with Start on, one that closes must also turn Start off.
        fname = GetParameter("Fname", text, fname);
        param = GetParameter("Param", text, param);
        title = GetParameter("Title", text, title);
        style = GetIntegerParameter("Style", text, style);
        // The same range rule as in the Style property, repeated because a request reaches the
        // field without passing through it. A style of 9 becomes 6.
        if (style < 0 || style > 4) style = kDefaultShowStyle;
        start = GetBooleanParameter("Start", text, start);
        clear = GetBooleanParameter("Clear", text, clear);
        // Start and Clear must differ. Both on is a contradiction and both off asks for nothing,
        // so either way the answer is an error.
        if (start == clear) return ResumeErrorText("Execute failed");
        // An empty title matches no window.
        if (start) {
            // The title is tested first, so with an empty one no program is started. Apostrophes
            // in the title become blanks because the answer puts it between apostrophes, where one
            // of its own would end the quoted text early.
            return !title.empty() && StartOrShowProgram(ProgramFileName(fname), param, title, style)
                       ? "Resume 'Starting " + ApostrophesToBlanks(title) + "';"
                       : ResumeErrorText("Cannot start " + ApostrophesToBlanks(title));
        }
        return !title.empty() && CloseTitledWindow(title)
                   ? "Resume 'Closing " + ApostrophesToBlanks(title) + "';"
                   : ResumeErrorText("Cannot close " + ApostrophesToBlanks(title));
    } catch (const std::exception& error) {
        // Exceptions derived from std::exception become an error answer here, so they do not reach
        // the client as a failed call.
        return ResumeErrorText(ApostrophesToBlanks(error.what()));
    }
}

namespace {

class ExFileObject : public com::Dispatch {
  public:
    // The settings live in the ExFile member, so they last as long as the client keeps this
    // object.
    const com::MemberTable& Members() const override;
    ExFile object;
};

ExFileObject& Self(com::Dispatch& self) {
    // The cast is not checked at run time. It holds because the handlers using it belong to the
    // table that ExFileObject itself returns.
    return static_cast<ExFileObject&>(self);
}

// The field is a template argument, so each text property gets a plain function of its own and the
// table needs no lambda for it. The three templates below work the same way.
template <std::string ExFile::*field>
com::CallResult TextGet(com::Dispatch& self, com::Args) {
    return com::CallResult::Value(com::Variant::Str(Self(self).object.*field));
}
template <std::string ExFile::*field>
com::CallResult TextPut(com::Dispatch& self, com::Args a) {
    Self(self).object.*field = a[0].Target().text();
    // A put has no value to give back, so it answers with an empty Variant.
    return com::CallResult::Value(com::Variant());
}
template <bool ExFile::*field>
com::CallResult FlagGet(com::Dispatch& self, com::Args) {
    return com::CallResult::Value(com::Variant::Bool(Self(self).object.*field));
}
template <bool ExFile::*field>
com::CallResult FlagPut(com::Dispatch& self, com::Args a) {
    Self(self).object.*field = a[0].Target().bool_value();
    return com::CallResult::Value(com::Variant());
}

}  // namespace

const com::MemberTable& ExFileObject::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    // Built on the first call and then shared by all objects of this type. The handlers therefore
    // must not capture an object; they take it from the self argument.
    static const com::MemberTable table(
        kExFileProgId,
        {
            {1,
             "Hsrv",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::I4(Self(self).object.hsrv));
             }},
            {1,
             "Hsrv",
             com::PropertyPut,
             {{VarType::I4}},
             [](Dispatch& self, Args a) {
                 Self(self).object.hsrv = a[0].Target().int_value();
                 return CallResult::Value(Variant());
             }},
            {3, "Fname", com::PropertyGet, {}, TextGet<&ExFile::fname>},
            {3, "Fname", com::PropertyPut, {{VarType::Str}}, TextPut<&ExFile::fname>},
            {4, "Param", com::PropertyGet, {}, TextGet<&ExFile::param>},
            {4, "Param", com::PropertyPut, {{VarType::Str}}, TextPut<&ExFile::param>},
            {5, "Title", com::PropertyGet, {}, TextGet<&ExFile::title>},
            {5, "Title", com::PropertyPut, {{VarType::Str}}, TextPut<&ExFile::title>},
            {6,
             "Style",
             com::PropertyGet,
             {},
             [](Dispatch& self, Args) {
                 return CallResult::Value(Variant::I2(Self(self).object.style));
             }},
            {6,
             "Style",
             com::PropertyPut,
             {{VarType::I2}},
             [](Dispatch& self, Args a) {
                 const auto style = static_cast<std::int16_t>(a[0].Target().int_value());
                 // Narrowed to 16 bits before the range test, so the test sees the value that will
                 // be stored. Style 3 is kept, while -1 and 5 become 6.
                 Self(self).object.style = style < 0 || style > 4 ? kDefaultShowStyle : style;
                 return CallResult::Value(Variant());
             }},
            {7, "Start", com::PropertyGet, {}, FlagGet<&ExFile::start>},
            {7, "Start", com::PropertyPut, {{VarType::Bool}}, FlagPut<&ExFile::start>},
            {8, "Clear", com::PropertyGet, {}, FlagGet<&ExFile::clear>},
            {8, "Clear", com::PropertyPut, {{VarType::Bool}}, FlagPut<&ExFile::clear>},
            {2,
             "DoObject",
             com::Method,
             {{VarType::Str}},
             [](Dispatch& self, Args a) {
                 return CallResult::Value(
                     Variant::Str(Self(self).object.DoObject(a[0].Target().text())));
             }},
        });
    return table;
}

com::DispatchPtr MakeExFileObject() {
    return std::make_shared<ExFileObject>();
}

}  // namespace quorin::invoke
