// The light automation object as a server library of the automation registry: registers the
// class under "ZoltLite.QuorinLite" and serves the 110 members of IQuorinLite at their fixed
// dispatch identifiers, each forwarding to the object's LiteContext. Callers may bind by
// identifier or by name; a wrong argument is refused by the member table (13, 450).
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lite/calendar.h"
#include "lite/comma_list.h"
#include "lite/proxy_login_form.h"
#include "lite/quorin_lite.h"
#include "platform/com/registry.h"

namespace {

using namespace quorin::com;
using lite::False;
using lite::FrequencyName;
using lite::ListCount;
using lite::ListItem;
using lite::LiteContext;
using lite::True;

// Turns calls that arrive by name or number into calls on a C++ object that keeps its state
// between them. ComCreateObject makes a QuorinLiteObject, whose LiteContext holds the open banks,
// the settings and the latest results. A call finds its entry in the member table, and the entry's
// handler casts the object back, reads its arguments by position and wraps the answer in a
// Variant. Many members only read what an earlier one left: series selects an entry that
// seriesName then reports, and compute fills what computeData reads. The table is shared by the
// objects and holds none of their state.
constexpr const char* kProgId = "ZoltLite.QuorinLite";

// Owns its LiteContext by value, so two objects never share open banks, settings, selections or
// results, and all of these end with the object. The context is built with its default bank
// folders and is public because the handlers, which are free lambdas, reach it through Ctx.
class QuorinLiteObject final : public Dispatch {
  public:
    const MemberTable& Members() const override;
    LiteContext context;
};

// Handlers receive the general Dispatch type, so this gets back to the concrete object. The cast
// is unchecked and relies on the table being handed out only by QuorinLiteObject::Members. Reusing
// these handlers in the table of another class would make it undefined behaviour.
LiteContext& Ctx(Dispatch& self) {
    // Returns a reference, so that a handler changes the object's own context. A copy would lose
    // every selection and setting as soon as the call ended.
    return static_cast<QuorinLiteObject&>(self).context;
}

// Reads argument i, counted from 0, as an integer. The position must be one declared kInt in the
// member's parameter list, because the type is settled there and not tested again here.
std::int32_t Int(Args a, std::size_t i) {
    // Target is applied first in all three readers, so the value is taken from what the argument
    // resolves to and not directly from the argument itself.
    return a[i].Target().int_value();
}

// Returns a reference to the argument's own text, without copying it. The context takes its texts
// as string views, so this is enough for the length of a call, but an operation that keeps a text
// must copy it, as SetAgent does.
const std::string& Text(Args a, std::size_t i) {
    return a[i].Target().text();
}

// The counterpart of Int for positions declared kReal. formatData is its one user, for the number
// to be formatted.
double Real(Args a, std::size_t i) {
    return a[i].Target().real_value();
}

// Results that are missing leave as the one missing value callers test for.
double Missing(double value) {
    // IsMissing decides what counts as missing, and whatever it accepts is replaced by the single
    // constant, so a caller can test for it with a plain equality. Other values pass unchanged.
    // computeData and convertData send their results through here.
    return lite::IsMissing(value) ? lite::MissingValue : value;
}

// The member results, as the table's callers receive them.
CallResult I4(std::int32_t value) {
    // Counts, indexes and truth results all travel as the same integer type, so the meaning of a
    // number depends on the member. For example, -1 from remoteLink is True, while -1 from
    // remoteIndex says that the bank was not found.
    return CallResult::Value(Variant::I4(value));
}

// Wraps the value exactly as given. A member whose result may be missing in more than one form has
// to call Missing first.
CallResult R8(double value) {
    return CallResult::Value(Variant::R8(value));
}

// Takes the text by value, so handlers may pass either a fresh result or a field of a stored
// entry. A field is copied on the way in, and the caller's text then stays valid when the next
// lookup replaces that entry.
CallResult Str(std::string value) {
    return CallResult::Value(Variant::Str(std::move(value)));
}

// The answer of members whose operation returns nothing, such as setCrucial and setAgent. A
// default Variant is handed back, so a caller gets no truth result to test.
CallResult Empty() {
    return CallResult::Value(Variant());
}

// These three constants spell out the parameter lists below. A list gives both the number and the
// types of a member's arguments, so it has to agree with the positions and readers used in the
// handler beside it; the compiler does not check that agreement.
constexpr Param kInt{VarType::I4};
constexpr Param kText{VarType::Str};
constexpr Param kReal{VarType::R8};

// The members in identifier order; each reads its arguments as the table converted them and
// forwards to the object's context.
std::vector<Member> LiteMembers() {
    // Identifiers run from 1 to 110 without gaps. A caller bound by identifier holds only the
    // number, so renumbering or reusing one would silently send its calls to another member. That
    // is why bankIndex can sit at 99, far from the other bank members: the position in the list
    // follows the number and not the subject.
    return {
        {1,
         "bankCaption",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).BankCaption(Int(a, 0))); }},
        {2,
         "bankClose",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).BankClose(Text(a, 0))); }},
        {3,
         "bankCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).BankCount()); }},
        {4,
         "bankFile",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).BankFilePath(Int(a, 0))); }},
        {5,
         "bankOpen",
         Method,
         {kText, kText, kInt, kText},
         [](Dispatch& self, Args a) {
             // The arguments are the bank, its prefix, the automatic search flag and the search
             // path. Three of the four are texts, so swapping two of them would still compile.
             return I4(Ctx(self).BankOpen(Text(a, 0), Text(a, 1), Int(a, 2), Text(a, 3)));
         }},
        {6,
         "bankPrefix",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).BankPrefix(Int(a, 0))); }},
        {7,
         "bankSearch",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).BankSearch(Int(a, 0))); }},
        {8,
         "compute",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Compute(Text(a, 0))); }},
        {9,
         "computeData",
         Method,
         {kInt, kInt},
         [](Dispatch& self, Args a) {
             // The first index picks the expression and the second the period, both counted from
             // 0. After computing two expressions, computeData(1, 0) reads the second expression
             // in the first period. It reads the results of the last compute and calculates
             // nothing itself.
             return R8(Missing(Ctx(self).Computed().Value(Int(a, 0), Int(a, 1))));
         }},
        {10,
         "computeErrorCode",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Computed().ErrorCode()); }},
        {11,
         "computeErrorText",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).Computed().ErrorText()); }},
        {12,
         "computeFrequency",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Computed().Frequency()); }},
        {13,
         "computePeriod",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Computed().PeriodAt(Int(a, 0))); }},
        {14,
         "computePeriodCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Computed().PeriodCount()); }},
        {15,
         "computeSeries",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).Computed().ExpressionAt(Int(a, 0))); }},
        {16,
         "computeSeriesCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Computed().ExpressionCount()); }},
        {17,
         "convert",
         Method,
         {kText, kText, kText},
         [](Dispatch& self, Args a) {
             // Passes the expressions, the method and the shift in that order. The results go to
             // the converter, which is separate from the compute engine, so convert and compute
             // each keep their own.
             return I4(Ctx(self).Convert(Text(a, 0), Text(a, 1), Text(a, 2)));
         }},
        {18,
         "convertData",
         Method,
         {kInt, kInt},
         [](Dispatch& self, Args a) {
             // Reads the converter's results and not those of compute, with the same treatment of
             // missing values as computeData.
             return R8(Missing(Ctx(self).Converted().Value(Int(a, 0), Int(a, 1))));
         }},
        {19,
         "convertErrorCode",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Converted().ErrorCode()); }},
        {20,
         "convertErrorText",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).Converted().ErrorText()); }},
        {21,
         "convertFrequency",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Converted().Frequency()); }},
        {22,
         "convertPeriod",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Converted().PeriodAt(Int(a, 0))); }},
        {23,
         "convertPeriodCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Converted().PeriodCount()); }},
        {24,
         "convertSeries",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).Converted().ExpressionAt(Int(a, 0))); }},
        {25,
         "convertSeriesCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).Converted().ExpressionCount()); }},
        {26,
         "dateCycle",
         Method,
         {kInt, kInt, kInt},
         [](Dispatch&, Args a) { return I4(LiteContext::DateCycle(Int(a, 0), Int(a, 1))); }},
        {27,
         "dateCycles",
         Method,
         {kInt, kInt, kInt},
         [](Dispatch&, Args a) { return I4(LiteContext::DateCycles(Int(a, 0), Int(a, 1))); }},
        {28,
         "dateDay",
         Method,
         {kInt, kInt, kInt},
         [](Dispatch&, Args a) {
             // The last argument chooses the part: 0 here for the day, 1 in dateMonth and 2 in
             // dateYear. The caller's third argument chooses which end of the period is meant, its
             // first day when it is not 0 and its last day when it is 0.
             return I4(LiteContext::DatePart(Int(a, 0), Int(a, 1), Int(a, 2), 0));
         }},
        {29,
         "dateMonth",
         Method,
         {kInt, kInt, kInt},
         [](Dispatch&, Args a) {
             // Uses the same period and the same choice of end as dateDay, so the two agree on one
             // date only when the caller passes both the same three arguments.
             return I4(LiteContext::DatePart(Int(a, 0), Int(a, 1), Int(a, 2), 1));
         }},
        {30,
         "dateYear",
         Method,
         {kInt, kInt, kInt},
         [](Dispatch&, Args a) {
             // The year comes back less 1900, so a period in 2001 gives 101 and the caller adds
             // 1900 to show it.
             return I4(LiteContext::DatePart(Int(a, 0), Int(a, 1), Int(a, 2), 2));
         }},
        {31,
         "formatData",
         Method,
         {kReal, kInt, kText},
         [](Dispatch&, Args a) {
             // A static operation, so the answer depends on the arguments alone and not on the
             // object's settings or selections.
             return Str(LiteContext::FormatData(Real(a, 0), Int(a, 1), Text(a, 2)));
         }},
        {32,
         "formatDate",
         Method,
         {kInt, kInt},
         [](Dispatch&, Args a) { return Str(LiteContext::FormatDate(Int(a, 0), Int(a, 1))); }},
        {33,
         "formatFrequency",
         Method,
         {kInt},
         [](Dispatch&, Args a) { return Str(FrequencyName(Int(a, 0))); }},
        {34,
         "formatPeriod",
         Method,
         {kInt, kInt, kInt, kInt},
         [](Dispatch&, Args a) {
             // Four integers in a row: frequency, period, which end of the period, and style.
             // Nothing but their order tells them apart, so it must match the declaration of
             // FormatPeriod exactly.
             return Str(LiteContext::FormatPeriod(Int(a, 0), Int(a, 1), Int(a, 2), Int(a, 3)));
         }},
        {35,
         "index",
         Method,
         {kText, kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Index(Text(a, 0), Int(a, 1))); }},
        {36,
         "indexBank",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).IndexEntry().bank); }},
        {37,
         "indexCaption",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).IndexEntry().caption); }},
        {38,
         "indexName",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).IndexEntry().name); }},
        {39,
         "indexType",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).IndexEntry().type); }},
        {40,
         "indexUpdated",
         Method,
         {},
         [](Dispatch& self, Args) {
             // Works on the entry chosen by the last index call. The result is a daily period
             // index and not a calendar date, and 0 means that the entry has no update date. The
             // other four updated members do the same for their own kind of object.
             return I4(LiteContext::UpdatedIndex(Ctx(self).IndexEntry()));
         }},
        {41,
         "indexVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).IndexEntry().version); }},
        {42,
         "list",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return Str(Ctx(self).List(Text(a, 0))); }},
        {43,
         "listCount",
         Method,
         {kText},
         [](Dispatch&, Args a) { return I4(ListCount(Text(a, 0))); }},
        {44,
         "listFrequency",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).ListFrequency(Text(a, 0))); }},
        {45,
         "listItem",
         Method,
         {kText, kInt},
         [](Dispatch&, Args a) { return Str(ListItem(Text(a, 0), Int(a, 1))); }},
        {46,
         "listSeries",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return Str(Ctx(self).ListSeries(Text(a, 0))); }},
        {47,
         "queryCrucial",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).QueryCrucial()); }},
        {48,
         "queryFrequency",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).QueryFrequency()); }},
        {49,
         "queryPeriodEnd",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).QueryPeriodEnd()); }},
        {50,
         "queryPeriodStart",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).QueryPeriodStart()); }},
        {51,
         "querySeriesVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).QuerySeriesVersion()); }},
        {52,
         "remoteBank",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).RemoteBank(Int(a, 0))); }},
        {53,
         "remoteClose",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).RemoteClose(Text(a, 0))); }},
        {54,
         "remoteCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).RemoteCount()); }},
        {55,
         "remoteLink",
         Method,
         {kText, kText, kText},
         [](Dispatch& self, Args a) {
             // Takes the user, the password and the billing text. A successful link ends the
             // session before it together with its banks, so remoteCount is 0 afterwards and the
             // banks have to be opened again.
             return I4(Ctx(self).RemoteLink(Text(a, 0), Text(a, 1), Text(a, 2)));
         }},
        {56,
         "remoteOpen",
         Method,
         {kText, kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).RemoteOpen(Text(a, 0), Int(a, 1))); }},
        {57,
         "remoteSearch",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).RemoteSearch(Int(a, 0))); }},
        {58,
         "remoteUnlink",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).RemoteUnlink()); }},
        {59,
         "series",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Series(Text(a, 0))); }},
        {60,
         "seriesBank",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).SeriesEntry().bank); }},
        {61,
         "seriesCaption",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).SeriesEntry().caption); }},
        {62,
         "seriesFrequency",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).SeriesEntry().frequency); }},
        {63,
         "seriesName",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).SeriesEntry().name); }},
        {64,
         "seriesPeriodEnd",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).SeriesEntry().last); }},
        {65,
         "seriesPeriodStart",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).SeriesEntry().first); }},
        {66,
         "seriesSource",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).SeriesEntry().source); }},
        {67,
         "seriesUpdated",
         Method,
         {},
         [](Dispatch& self, Args) {
             // Reads the series selection, which is kept apart from the index selection. A call of
             // index therefore does not change what seriesUpdated reports.
             return I4(LiteContext::UpdatedIndex(Ctx(self).SeriesEntry()));
         }},
        {68,
         "seriesVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).SeriesEntry().version); }},
        {69,
         "setCrucial",
         Method,
         {kInt},
         [](Dispatch& self, Args a) {
             // The context reduces the argument to 1 or 0, so setting 5 has the same effect as
             // setting 1. queryCrucial then answers -1 or 0, not the number that was passed.
             Ctx(self).SetCrucial(Int(a, 0));
             return Empty();
         }},
        {70,
         "setFrequency",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).SetFrequency(Text(a, 0))); }},
        {71,
         "setPeriod",
         Method,
         {kText, kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).SetPeriod(Text(a, 0), Text(a, 1))); }},
        {72,
         "version",
         Method,
         {},
         [](Dispatch&, Args) { return Str(std::string("Quorin Object version 1.0")); }},
        {73,
         "document",
         Method,
         {kText, kInt},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Document(Text(a, 0), Int(a, 1))); }},
        {74,
         "documentBank",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).DocumentEntry().bank); }},
        {75,
         "documentCaption",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).DocumentEntry().caption); }},
        {76,
         "documentCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).DocumentEntry().ItemCount()); }},
        {77,
         "documentName",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).DocumentEntry().name); }},
        {78,
         "documentType",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).DocumentEntry().type); }},
        {79,
         "documentUpdated",
         Method,
         {},
         [](Dispatch& self, Args) {
             // Uses the entry selected by document, so that member has to be called first for the
             // answer to concern the wanted object.
             return I4(LiteContext::UpdatedIndex(Ctx(self).DocumentEntry()));
         }},
        {80,
         "documentVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).DocumentEntry().version); }},
        {81,
         "matrix",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Matrix(Text(a, 0))); }},
        {82,
         "matrixBank",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).MatrixEntry().bank); }},
        {83,
         "matrixCaption",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).MatrixEntry().caption); }},
        {84,
         "matrixCols",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).MatrixEntry().columns); }},
        {85,
         "matrixData",
         Method,
         {kInt, kInt},
         [](Dispatch& self, Args a) { return R8(Ctx(self).MatrixData(Int(a, 0), Int(a, 1))); }},
        {86,
         "matrixName",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).MatrixEntry().name); }},
        {87,
         "matrixRows",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).MatrixEntry().rows); }},
        {88,
         "matrixUpdated",
         Method,
         {},
         [](Dispatch& self, Args) {
             // Uses the entry selected by matrix, the same one that matrixRows and matrixCols
             // describe.
             return I4(LiteContext::UpdatedIndex(Ctx(self).MatrixEntry()));
         }},
        {89,
         "matrixVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).MatrixEntry().version); }},
        {90,
         "structure",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).Structure(Text(a, 0))); }},
        {91,
         "structureBank",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).StructureEntry().bank); }},
        {92,
         "structureCaption",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).StructureEntry().caption); }},
        {93,
         "structureCount",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).StructureEntry().ItemCount()); }},
        {94,
         "structureItem",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).StructureEntry().Item(Int(a, 0))); }},
        {95,
         "structureName",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).StructureEntry().name); }},
        {96,
         "structureUpdated",
         Method,
         {},
         [](Dispatch& self, Args) {
             // Uses the entry selected by structure, the same one whose items structureItem
             // returns.
             return I4(LiteContext::UpdatedIndex(Ctx(self).StructureEntry()));
         }},
        {97,
         "structureVersion",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).StructureEntry().version); }},
        {98,
         "documentItem",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).DocumentEntry().Item(Int(a, 0))); }},
        {99,
         "bankIndex",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).BankIndex(Text(a, 0))); }},
        {100,
         "remoteIndex",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return I4(Ctx(self).RemoteIndex(Text(a, 0))); }},
        {101,
         "scan",
         Method,
         {kText, kText, kText, kText, kText, kText, kInt, kInt},
         [](Dispatch& self, Args a) {
             // Six texts come first: the prefix, version, mask, keys and the two dates. The object
             // type and the maximum follow as integers at positions 6 and 7.
             return Str(Ctx(self).Scan(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3), Text(a, 4),
                                       Text(a, 5), Int(a, 6), Int(a, 7)));
         }},
        {102,
         "scanVersions",
         Method,
         {kText, kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).ScanVersions(Text(a, 0), Int(a, 1))); }},
        {103,
         "remoteBanks",
         Method,
         {kInt},
         [](Dispatch& self, Args a) { return Str(Ctx(self).RemoteBanks(Int(a, 0))); }},
        {104,
         "remoteSeries",
         Method,
         {kText, kText, kText, kText, kText, kText, kInt},
         [](Dispatch& self, Args a) {
             // Follows the order of scan, but takes banks in place of a prefix and has no object
             // type. The maximum is therefore at position 6 here and not 7.
             return Str(Ctx(self).RemoteSeries(Text(a, 0), Text(a, 1), Text(a, 2), Text(a, 3),
                                               Text(a, 4), Text(a, 5), Int(a, 6)));
         }},
        {105,
         "querySearch",
         Method,
         {},
         [](Dispatch& self, Args) { return I4(Ctx(self).QuerySearch()); }},
        {106,
         "setSearch",
         Method,
         {kInt},
         [](Dispatch& self, Args a) {
             // The mode is set on the data source that the compute engine, the list engine and the
             // converter are all constructed with, so it is one setting for the object and not one
             // for each operation. A mode of 2 searches the web alone.
             Ctx(self).SetSearch(Int(a, 0));
             return Empty();
         }},
        {107,
         "remoteIndexSeries",
         Method,
         {kText},
         [](Dispatch& self, Args a) {
             // The operation returns nothing, so success does not show in the answer. A caller
             // finds out by looking up the series afterwards.
             Ctx(self).RemoteIndexSeries(Text(a, 0));
             return Empty();
         }},
        {108,
         "getURL",
         Method,
         {kText},
         [](Dispatch& self, Args a) { return Str(Ctx(self).GetURL(Text(a, 0))); }},
        {109,
         "queryAgent",
         Method,
         {},
         [](Dispatch& self, Args) { return Str(Ctx(self).Agent()); }},
        {110,
         "setAgent",
         Method,
         {kText},
         [](Dispatch& self, Args a) {
             // The context copies the text into its own string, so it outlives the argument. Until
             // the first call, queryAgent answers the default text set in LiteContext.
             Ctx(self).SetAgent(Text(a, 0));
             return Empty();
         }},
    };
}

// Gives every object the same table. Sharing is possible because the handlers capture nothing and
// receive the object they work on as an argument with each call.
const MemberTable& QuorinLiteObject::Members() const {
    // Built on the first call and kept until the process ends, which keeps the returned reference
    // valid. The language guarantees that a local static is initialised once, even when two
    // threads make the first call together.
    static const MemberTable table(kProgId, LiteMembers());
    return table;
}

// The list that both registering and unregistering use, so the two cannot drift apart. Its second
// text is the same class name that ComCreateObject compares against, and a change to one needs the
// same change to the other.
constexpr std::array<ServerClass, 1> kClasses = {{
    {kProgId, "QuorinLite", ""},
}};

}  // namespace

// Exported with C linkage, so that the name stays unmangled and can be looked up in the loaded
// library. The result of the registration is returned unchanged.
extern "C" int DllRegisterServer() {
    // The function's own address is passed as a place known to lie inside this library, next to
    // the list of classes to register.
    return RegisterServerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses);
}

// Undoes the registration by the class list alone. Unlike registering, it needs no address from
// the library.
extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

// Creates a new object for each successful call, with a context of its own. The caller receives it
// through a shared pointer, and no reference is kept here, so the object lives as long as its
// holders do. On either failure the output is left untouched, so the result has to be checked
// before the pointer is used.
extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    // This test must come first, because building a string view from a null pointer is undefined
    // behaviour, and so is writing through a null output.
    if (class_name == nullptr || out == nullptr) return static_cast<int>(hr::InvalidArg);
    // The string view makes this a comparison of characters and not of pointers. It is exact and
    // case-sensitive: "quorinlite" fails, and so does the full registered name
    // "ZoltLite.QuorinLite".
    if (std::string_view(class_name) != "QuorinLite") return static_cast<int>(hr::Fail);
    // A proxy that asks for credentials asks the person at the screen.
    lite::InstallProxyLoginForm();
    *out = std::make_shared<QuorinLiteObject>();
    // Zero reports success. It is returned only after the output has been set.
    return 0;
}
