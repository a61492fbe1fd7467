// RUN: the tables program started, shown or closed by the text of its window's title.
#include "invoke/ex_file.h"

#include <exception>

#include "invoke/client_commands.h"
#include "invoke/module_shell.h"
#include "invoke/shared_routines.h"

namespace quorin::invoke {

std::string ExFile::DoObject(std::string_view request) {
    try {
        const std::string text(request);
        fname = GetParameter("Fname", text, fname);
        param = GetParameter("Param", text, param);
        title = GetParameter("Title", text, title);
        style = GetIntegerParameter("Style", text, style);
        if (style < 0 || style > 4) style = kDefaultShowStyle;
        start = GetBooleanParameter("Start", text, start);
        clear = GetBooleanParameter("Clear", text, clear);
        if (start == clear) return ResumeErrorText("Execute failed");
        // An empty title matches no window.
        if (start) {
            return !title.empty() && StartOrShowProgram(fname, param, title, style)
                       ? "Resume 'Starting " + ApostrophesToBlanks(title) + "';"
                       : ResumeErrorText("Cannot start " + ApostrophesToBlanks(title));
        }
        return !title.empty() && CloseTitledWindow(title)
                   ? "Resume 'Closing " + ApostrophesToBlanks(title) + "';"
                   : ResumeErrorText("Cannot close " + ApostrophesToBlanks(title));
    } catch (const std::exception& error) {
        return ResumeErrorText(ApostrophesToBlanks(error.what()));
    }
}

namespace {

class ExFileObject : public com::Dispatch {
  public:
    const com::MemberTable& Members() const override;
    ExFile object;
};

ExFileObject& Self(com::Dispatch& self) {
    return static_cast<ExFileObject&>(self);
}

}  // namespace

const com::MemberTable& ExFileObject::Members() const {
    using com::Args;
    using com::CallResult;
    using com::Dispatch;
    using com::Variant;
    using com::VarType;
    static const com::MemberTable table(
        kExFileProgId, {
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
