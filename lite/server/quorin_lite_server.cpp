// The light automation object as a server library of the automation registry: registers the
// class under "ZoltLite.QuorinLite" and serves the 110 members of IQuorinLite at their fixed
// dispatch identifiers, each forwarding to the object's LiteContext. Callers may bind by
// identifier or by name; a wrong argument is refused by the member table (13, 450).
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "lite/calendar.h"
#include "lite/comma_list.h"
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

constexpr const char* kProgId = "ZoltLite.QuorinLite";

class QuorinLiteObject final : public Dispatch {
  public:
    const MemberTable& Members() const override;
    LiteContext context;
};

QuorinLiteObject& Self(Dispatch& self) {
    return static_cast<QuorinLiteObject&>(self);
}

std::int32_t Int(Args a, std::size_t i) {
    return a[i].Target().int_value();
}

const std::string& Text(Args a, std::size_t i) {
    return a[i].Target().text();
}

double Real(Args a, std::size_t i) {
    return a[i].Target().real_value();
}

// Results that are missing leave as the one missing value callers test for.
double Missing(double value) {
    return lite::IsMissing(value) ? lite::MissingValue : value;
}

constexpr Param kInt{VarType::I4};
constexpr Param kText{VarType::Str};
constexpr Param kReal{VarType::R8};

const MemberTable& QuorinLiteObject::Members() const {
    static const MemberTable table(kProgId, {
                                                {1,
                                                 "bankCaption",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.BankCaption(a0)));
                                                 }},
                                                {2,
                                                 "bankClose",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.BankClose(a0)));
                                                 }},
                                                {3,
                                                 "bankCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.BankCount()));
                                                 }},
                                                {4,
                                                 "bankFile",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.BankFilePath(a0)));
                                                 }},
                                                {5,
                                                 "bankOpen",
                                                 Method,
                                                 {kText, kText, kInt, kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::string& a1 = Text(a, 1);
                                                     const std::int32_t a2 = Int(a, 2);
                                                     const std::string& a3 = Text(a, 3);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.BankOpen(a0, a1, a2, a3)));
                                                 }},
                                                {6,
                                                 "bankPrefix",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.BankPrefix(a0)));
                                                 }},
                                                {7,
                                                 "bankSearch",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.BankSearch(a0)));
                                                 }},
                                                {8,
                                                 "compute",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Compute(a0)));
                                                 }},
                                                {9,
                                                 "computeData",
                                                 Method,
                                                 {kInt, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::R8(
                                                         Missing(ctx.Computed().Value(a0, a1))));
                                                 }},
                                                {10,
                                                 "computeErrorCode",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Computed().ErrorCode()));
                                                 }},
                                                {11,
                                                 "computeErrorText",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.Computed().ErrorText()));
                                                 }},
                                                {12,
                                                 "computeFrequency",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Computed().Frequency()));
                                                 }},
                                                {13,
                                                 "computePeriod",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Computed().PeriodAt(a0)));
                                                 }},
                                                {14,
                                                 "computePeriodCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Computed().PeriodCount()));
                                                 }},
                                                {15,
                                                 "computeSeries",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.Computed().ExpressionAt(a0)));
                                                 }},
                                                {16,
                                                 "computeSeriesCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::I4(
                                                         ctx.Computed().ExpressionCount()));
                                                 }},
                                                {17,
                                                 "convert",
                                                 Method,
                                                 {kText, kText, kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::string& a1 = Text(a, 1);
                                                     const std::string& a2 = Text(a, 2);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Convert(a0, a1, a2)));
                                                 }},
                                                {18,
                                                 "convertData",
                                                 Method,
                                                 {kInt, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::R8(
                                                         Missing(ctx.Converted().Value(a0, a1))));
                                                 }},
                                                {19,
                                                 "convertErrorCode",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Converted().ErrorCode()));
                                                 }},
                                                {20,
                                                 "convertErrorText",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.Converted().ErrorText()));
                                                 }},
                                                {21,
                                                 "convertFrequency",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Converted().Frequency()));
                                                 }},
                                                {22,
                                                 "convertPeriod",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Converted().PeriodAt(a0)));
                                                 }},
                                                {23,
                                                 "convertPeriodCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::I4(
                                                         ctx.Converted().PeriodCount()));
                                                 }},
                                                {24,
                                                 "convertSeries",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.Converted().ExpressionAt(a0)));
                                                 }},
                                                {25,
                                                 "convertSeriesCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::I4(
                                                         ctx.Converted().ExpressionCount()));
                                                 }},
                                                {26,
                                                 "dateCycle",
                                                 Method,
                                                 {kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     return CallResult::Value(Variant::I4(
                                                         LiteContext::DateCycle(a0, a1)));
                                                 }},
                                                {27,
                                                 "dateCycles",
                                                 Method,
                                                 {kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     return CallResult::Value(Variant::I4(
                                                         LiteContext::DateCycles(a0, a1)));
                                                 }},
                                                {28,
                                                 "dateDay",
                                                 Method,
                                                 {kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     const std::int32_t a2 = Int(a, 2);
                                                     return CallResult::Value(Variant::I4(
                                                         LiteContext::DatePart(a0, a1, a2, 0)));
                                                 }},
                                                {29,
                                                 "dateMonth",
                                                 Method,
                                                 {kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     const std::int32_t a2 = Int(a, 2);
                                                     return CallResult::Value(Variant::I4(
                                                         LiteContext::DatePart(a0, a1, a2, 1)));
                                                 }},
                                                {30,
                                                 "dateYear",
                                                 Method,
                                                 {kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     const std::int32_t a2 = Int(a, 2);
                                                     return CallResult::Value(Variant::I4(
                                                         LiteContext::DatePart(a0, a1, a2, 2)));
                                                 }},
                                                {31,
                                                 "formatData",
                                                 Method,
                                                 {kReal, kInt, kText},
                                                 [](Dispatch&, Args a) {
                                                     const double a0 = Real(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     const std::string& a2 = Text(a, 2);
                                                     return CallResult::Value(Variant::Str(
                                                         LiteContext::FormatData(a0, a1, a2)));
                                                 }},
                                                {32,
                                                 "formatDate",
                                                 Method,
                                                 {kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     return CallResult::Value(Variant::Str(
                                                         LiteContext::FormatDate(a0, a1)));
                                                 }},
                                                {33,
                                                 "formatFrequency",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     return CallResult::Value(
                                                         Variant::Str(FrequencyName(a0)));
                                                 }},
                                                {34,
                                                 "formatPeriod",
                                                 Method,
                                                 {kInt, kInt, kInt, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     const std::int32_t a2 = Int(a, 2);
                                                     const std::int32_t a3 = Int(a, 3);
                                                     return CallResult::Value(
                                                         Variant::Str(LiteContext::FormatPeriod(
                                                             a0, a1, a2, a3)));
                                                 }},
                                                {35,
                                                 "index",
                                                 Method,
                                                 {kText, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Index(a0, a1)));
                                                 }},
                                                {36,
                                                 "indexBank",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.IndexEntry().bank));
                                                 }},
                                                {37,
                                                 "indexCaption",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.IndexEntry().caption));
                                                 }},
                                                {38,
                                                 "indexName",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.IndexEntry().name));
                                                 }},
                                                {39,
                                                 "indexType",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.IndexEntry().type));
                                                 }},
                                                {40,
                                                 "indexUpdated",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(LiteContext::UpdatedIndex(
                                                             ctx.IndexEntry())));
                                                 }},
                                                {41,
                                                 "indexVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.IndexEntry().version));
                                                 }},
                                                {42,
                                                 "list",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.List(a0)));
                                                 }},
                                                {43,
                                                 "listCount",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch&, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     return CallResult::Value(
                                                         Variant::I4(ListCount(a0)));
                                                 }},
                                                {44,
                                                 "listFrequency",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.ListFrequency(a0)));
                                                 }},
                                                {45,
                                                 "listItem",
                                                 Method,
                                                 {kText, kInt},
                                                 [](Dispatch&, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     return CallResult::Value(
                                                         Variant::Str(ListItem(a0, a1)));
                                                 }},
                                                {46,
                                                 "listSeries",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.ListSeries(a0)));
                                                 }},
                                                {47,
                                                 "queryCrucial",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.QueryCrucial()));
                                                 }},
                                                {48,
                                                 "queryFrequency",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.QueryFrequency()));
                                                 }},
                                                {49,
                                                 "queryPeriodEnd",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.QueryPeriodEnd()));
                                                 }},
                                                {50,
                                                 "queryPeriodStart",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.QueryPeriodStart()));
                                                 }},
                                                {51,
                                                 "querySeriesVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.QuerySeriesVersion()));
                                                 }},
                                                {52,
                                                 "remoteBank",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(
                                                         Variant::Str(std::string()));
                                                 }},
                                                {53,
                                                 "remoteClose",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch&, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     return CallResult::Value(
                                                         Variant::I4(a0 == "*" ? True : False));
                                                 }},
                                                {54,
                                                 "remoteCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(Variant::I4(0));
                                                 }},
                                                {55,
                                                 "remoteLink",
                                                 Method,
                                                 {kText, kText, kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::string& a1 = Text(a, 1);
                                                     const std::string& a2 = Text(a, 2);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.RemoteLink(a0, a1, a2)));
                                                 }},
                                                {56,
                                                 "remoteOpen",
                                                 Method,
                                                 {kText, kInt},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(Variant::I4(0));
                                                 }},
                                                {57,
                                                 "remoteSearch",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(Variant::I4(0));
                                                 }},
                                                {58,
                                                 "remoteUnlink",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.RemoteUnlink()));
                                                 }},
                                                {59,
                                                 "series",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Series(a0)));
                                                 }},
                                                {60,
                                                 "seriesBank",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.SeriesEntry().bank));
                                                 }},
                                                {61,
                                                 "seriesCaption",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.SeriesEntry().caption));
                                                 }},
                                                {62,
                                                 "seriesFrequency",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.SeriesEntry().frequency));
                                                 }},
                                                {63,
                                                 "seriesName",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.SeriesEntry().name));
                                                 }},
                                                {64,
                                                 "seriesPeriodEnd",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.SeriesEntry().last));
                                                 }},
                                                {65,
                                                 "seriesPeriodStart",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.SeriesEntry().first));
                                                 }},
                                                {66,
                                                 "seriesSource",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.SeriesEntry().source));
                                                 }},
                                                {67,
                                                 "seriesUpdated",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(LiteContext::UpdatedIndex(
                                                             ctx.SeriesEntry())));
                                                 }},
                                                {68,
                                                 "seriesVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.SeriesEntry().version));
                                                 }},
                                                {69,
                                                 "setCrucial",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     ctx.SetCrucial(a0);
                                                     return CallResult::Value(Variant());
                                                 }},
                                                {70,
                                                 "setFrequency",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.SetFrequency(a0)));
                                                 }},
                                                {71,
                                                 "setPeriod",
                                                 Method,
                                                 {kText, kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::string& a1 = Text(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.SetPeriod(a0, a1)));
                                                 }},
                                                {72,
                                                 "version",
                                                 Method,
                                                 {},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(Variant::Str(
                                                         std::string("Quorin Object version 1.0")));
                                                 }},
                                                {73,
                                                 "document",
                                                 Method,
                                                 {kText, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Document(a0, a1)));
                                                 }},
                                                {74,
                                                 "documentBank",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.DocumentEntry().bank));
                                                 }},
                                                {75,
                                                 "documentCaption",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.DocumentEntry().caption));
                                                 }},
                                                {76,
                                                 "documentCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::I4(
                                                         ctx.DocumentEntry().ItemCount()));
                                                 }},
                                                {77,
                                                 "documentName",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.DocumentEntry().name));
                                                 }},
                                                {78,
                                                 "documentType",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.DocumentEntry().type));
                                                 }},
                                                {79,
                                                 "documentUpdated",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(LiteContext::UpdatedIndex(
                                                             ctx.DocumentEntry())));
                                                 }},
                                                {80,
                                                 "documentVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.DocumentEntry().version));
                                                 }},
                                                {81,
                                                 "matrix",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Matrix(a0)));
                                                 }},
                                                {82,
                                                 "matrixBank",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.MatrixEntry().bank));
                                                 }},
                                                {83,
                                                 "matrixCaption",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.MatrixEntry().caption));
                                                 }},
                                                {84,
                                                 "matrixCols",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.MatrixEntry().columns));
                                                 }},
                                                {85,
                                                 "matrixData",
                                                 Method,
                                                 {kInt, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::R8(ctx.MatrixData(a0, a1)));
                                                 }},
                                                {86,
                                                 "matrixName",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.MatrixEntry().name));
                                                 }},
                                                {87,
                                                 "matrixRows",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.MatrixEntry().rows));
                                                 }},
                                                {88,
                                                 "matrixUpdated",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(LiteContext::UpdatedIndex(
                                                             ctx.MatrixEntry())));
                                                 }},
                                                {89,
                                                 "matrixVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.MatrixEntry().version));
                                                 }},
                                                {90,
                                                 "structure",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.Structure(a0)));
                                                 }},
                                                {91,
                                                 "structureBank",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.StructureEntry().bank));
                                                 }},
                                                {92,
                                                 "structureCaption",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.StructureEntry().caption));
                                                 }},
                                                {93,
                                                 "structureCount",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::I4(
                                                         ctx.StructureEntry().ItemCount()));
                                                 }},
                                                {94,
                                                 "structureItem",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.StructureEntry().Item(a0)));
                                                 }},
                                                {95,
                                                 "structureName",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.StructureEntry().name));
                                                 }},
                                                {96,
                                                 "structureUpdated",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(LiteContext::UpdatedIndex(
                                                             ctx.StructureEntry())));
                                                 }},
                                                {97,
                                                 "structureVersion",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.StructureEntry().version));
                                                 }},
                                                {98,
                                                 "documentItem",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.DocumentEntry().Item(a0)));
                                                 }},
                                                {99,
                                                 "bankIndex",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.BankIndex(a0)));
                                                 }},
                                                {100,
                                                 "remoteIndex",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(Variant::I4(-1));
                                                 }},
                                                {101,
                                                 "scan",
                                                 Method,
                                                 {kText, kText, kText, kText, kText, kText, kInt,
                                                  kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::string& a1 = Text(a, 1);
                                                     const std::string& a2 = Text(a, 2);
                                                     const std::string& a3 = Text(a, 3);
                                                     const std::string& a4 = Text(a, 4);
                                                     const std::string& a5 = Text(a, 5);
                                                     const std::int32_t a6 = Int(a, 6);
                                                     const std::int32_t a7 = Int(a, 7);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(Variant::Str(
                                                         ctx.Scan(a0, a1, a2, a3, a4, a5, a6, a7)));
                                                 }},
                                                {102,
                                                 "scanVersions",
                                                 Method,
                                                 {kText, kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     const std::int32_t a1 = Int(a, 1);
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.ScanVersions(a0, a1)));
                                                 }},
                                                {103,
                                                 "remoteBanks",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(
                                                         Variant::Str(std::string()));
                                                 }},
                                                {104,
                                                 "remoteSeries",
                                                 Method,
                                                 {kText, kText, kText, kText, kText, kText, kInt},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(
                                                         Variant::Str(std::string()));
                                                 }},
                                                {105,
                                                 "querySearch",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::I4(ctx.QuerySearch()));
                                                 }},
                                                {106,
                                                 "setSearch",
                                                 Method,
                                                 {kInt},
                                                 [](Dispatch& self, Args a) {
                                                     const std::int32_t a0 = Int(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     ctx.SetSearch(a0);
                                                     return CallResult::Value(Variant());
                                                 }},
                                                {107,
                                                 "remoteIndexSeries",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch&, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     (void)a0;
                                                     return CallResult::Value(Variant());
                                                 }},
                                                {108,
                                                 "getURL",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch&, Args) {
                                                     return CallResult::Value(
                                                         Variant::Str(std::string()));
                                                 }},
                                                {109,
                                                 "queryAgent",
                                                 Method,
                                                 {},
                                                 [](Dispatch& self, Args) {
                                                     LiteContext& ctx = Self(self).context;
                                                     return CallResult::Value(
                                                         Variant::Str(ctx.Agent()));
                                                 }},
                                                {110,
                                                 "setAgent",
                                                 Method,
                                                 {kText},
                                                 [](Dispatch& self, Args a) {
                                                     const std::string& a0 = Text(a, 0);
                                                     LiteContext& ctx = Self(self).context;
                                                     ctx.SetAgent(a0);
                                                     return CallResult::Value(Variant());
                                                 }},
                                            });
    return table;
}

constexpr std::array<ServerClass, 1> kClasses = {{
    {kProgId, "QuorinLite", ""},
}};

}  // namespace

extern "C" int DllRegisterServer() {
    return RegisterServerClasses(reinterpret_cast<const void*>(&DllRegisterServer), kClasses);
}

extern "C" int DllUnregisterServer() {
    return UnregisterServerClasses(kClasses);
}

extern "C" int ComCreateObject(const char* class_name, DispatchPtr* out) {
    if (class_name == nullptr || out == nullptr) return static_cast<int>(hr::InvalidArg);
    if (std::string_view(class_name) != "QuorinLite") return static_cast<int>(hr::Fail);
    *out = std::make_shared<QuorinLiteObject>();
    return 0;
}
