// A double of the light automation object for the forms' tests: it records each call as
// "member(arg,arg)" and answers through the test's function (0 when none is set).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"

namespace addin::testing {

namespace com = quorin::com;
using com::Variant;

inline constexpr const char* kMembers[] = {"bankClose",          "bankOpen",
                                           "setFrequency",       "setPeriod",
                                           "queryFrequency",     "queryPeriodStart",
                                           "queryPeriodEnd",     "formatPeriod",
                                           "listFrequency",      "bankCount",
                                           "bankPrefix",         "bankFile",
                                           "bankIndex",          "scanVersions",
                                           "listCount",          "listItem",
                                           "querySeriesVersion", "scan",
                                           "remoteLink",         "series",
                                           "seriesFrequency",    "seriesPeriodStart",
                                           "seriesPeriodEnd",    "seriesCaption",
                                           "seriesSource",       "seriesUpdated",
                                           "formatFrequency",    "formatDate",
                                           "remoteBanks",        "remoteSeries"};

// Records "member(arg,arg)" and answers through `respond` (0 when it is not set).
class LiteDouble final : public com::Dispatch {
  public:
    // Receives the arguments already turned into text, so a test compares strings whatever type
    // the caller passed.
    std::function<Variant(const std::string& member, const std::vector<std::string>& args)> respond;
    std::vector<std::string> calls;

    // The table is built on the first call and shared by all doubles. That works because its
    // entries hold no object state: the handler gets the object it is to answer for as an
    // argument.
    const com::MemberTable& Members() const override {
        static const com::MemberTable table =
            Table(std::make_index_sequence<std::size(kMembers)>());
        return table;
    }

  private:
    template <std::size_t I>
    static com::CallResult Answer(com::Dispatch& self, com::Args a) {
        auto& me = static_cast<LiteDouble&>(self);
        std::vector<std::string> args;
        std::string call = std::string(kMembers[I]) + "(";
        // A call of setPeriod with 1 and "x" is recorded as "setPeriod(1,x)", one without
        // arguments as "setPeriod()".
        for (std::size_t i = 0; i < a.size(); ++i) {
            Variant text;
            com::ChangeType(a[i].Target(), com::VarType::Str, text);
            args.push_back(text.text());
            if (i > 0) call.push_back(',');
            call.append(text.text());
        }
        // The call is recorded before `respond` runs, so an answering function that looks at
        // `calls` finds the current call last.
        me.calls.push_back(call + ")");
        return com::CallResult::Value(me.respond ? me.respond(kMembers[I], args) : Variant::I4(0));
    }
    // Expands the index pack into one entry per name, each with the same eight Variant parameters,
    // so the table does not describe the real argument list of a member.
    template <std::size_t... I>
    static com::MemberTable Table(std::index_sequence<I...>) {
        const com::Param in{com::VarType::Variant, true};
        return com::MemberTable("Test.LiteDouble", {com::Member{static_cast<com::DispId>(I + 1),
                                                                kMembers[I],
                                                                com::Method,
                                                                {in, in, in, in, in, in, in, in},
                                                                &Answer<I>}...});
    }
};

}  // namespace addin::testing
