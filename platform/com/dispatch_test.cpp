// Late-bound calls through a member table: by name and identifier, the errors callers test,
// by-reference arguments, events to several sinks, running objects and handles.
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/events.h"
#include "platform/com/handles.h"
#include "platform/com/registry.h"

namespace quorin::com {
namespace {

// Exercises the dispatch layer through a small object, Calc, whose table covers a method with an
// optional parameter, a get and put pair, a by-reference write, and handlers that fail or throw.
// Table-driven calls check conversion and error numbers first; later tests use Calc objects as
// event sinks and as a registered running object. Handle tokens are tested on plain variables.
// Calc's title and call count let the tests see which handlers ran and with what value.
constexpr Hresult OwnFailure = static_cast<Hresult>(0x8004029B);

class Calc : public Dispatch {
  public:
    const MemberTable& Members() const override;
    std::string title = "none";
    int calls = 0;
};

// The table is built on the first call and shared by all Calc objects. Handlers are plain function
// pointers and cannot capture, so they reach an object's state only through the Dispatch reference
// they receive.
const MemberTable& Calc::Members() const {
    static const MemberTable table(
        "Quorin.TestCalc",
        {
            {3,
             "Add",
             Method,
             {{VarType::I4}, {VarType::I4}, {VarType::I4, true}},
             [](Dispatch&, Args a) {
                 // Both reads rely on Invoke having already converted these required arguments to
                 // I4.
                 std::int32_t sum = a[0].Target().int_value() + a[1].Target().int_value();
                 // Both checks are needed: the third argument may be absent from the span or
                 // present as a Missing placeholder.
                 if (a.size() > 2 && !a[2].Target().is_missing()) sum += a[2].Target().int_value();
                 return CallResult::Value(Variant::I4(sum));
             }},
            {1,
             "Title",
             PropertyGet,
             {},
             [](Dispatch& s, Args) {
                 // The downcast holds because this table is returned only by Calc::Members.
                 return CallResult::Value(Variant::Str(static_cast<Calc&>(s).title));
             }},
            {1,
             "Title",
             PropertyPut,
             {{VarType::Str}},
             [](Dispatch& s, Args a) {
                 static_cast<Calc&>(s).title = a[0].Target().text();
                 return CallResult::Value(Variant());
             }},
            {7,
             "Double",
             Method,
             {{VarType::R8}},
             [](Dispatch&, Args a) {
                 // Writing through Target() reaches the caller's variable when the argument is a
                 // reference; for a by-value argument only the call's own copy changes.
                 a[0].Target() = Variant::R8(a[0].Target().real_value() * 2);
                 return CallResult::Value(Variant());
             }},
            {8,
             "Convert",
             Method,
             {},
             [](Dispatch& s, Args) {
                 // Made with the object's Fail, so the result names the ProgID as its source.
                 return s.Fail(OwnFailure, "ConvertFiles: ERROR_ZERO_FILE_SIZE");
             }},
            {9,
             "Throw",
             Method,
             {},
             [](Dispatch&, Args) -> CallResult { throw std::runtime_error("broken"); }},
            {10,
             "OnChange",
             Method,
             {{VarType::Str}},
             [](Dispatch& s, Args a) {
                 auto& c = static_cast<Calc&>(s);
                 // Counted before the failure check, so a call that fails is counted too.
                 ++c.calls;
                 // Needs both the argument "fail" and the title "failing", so one event can fail
                 // in one sink and succeed in another.
                 if (a[0].Target().text() == "fail" && c.title == "failing")
                     return CallResult::Fail(hr::Fail, "sink failed");
                 c.title = a[0].Target().text();
                 return CallResult::Value(Variant());
             }},
        });
    return table;
}

struct CallCase {
    const char* name;
    std::vector<Variant> args;
    std::int32_t number;  // 0: succeeds
    const char* value;
};

TEST(DispatchCalls, ByNameCheckAndConvertArguments) {
    auto calc = std::make_shared<Calc>();
    // In the second case 3.5 converts to 4, so the sum is 2 + 4 + 1 = 7. The value 1e12 does not
    // fit in 32 bits and gives overflow, number 6, rather than a type mismatch.
    const CallCase cases[] = {
        {"add", {Variant::I4(2), Variant::Str("3")}, 0, "5"},
        {"ADD", {Variant::I4(2), Variant::R8(3.5), Variant::I2(1)}, 0, "7"},
        {"Add", {Variant::I4(2), Variant::I4(3), Variant::Missing()}, 0, "5"},
        {"Add", {Variant::I4(2), Variant::Str("x")}, 13, nullptr},
        {"Add", {Variant::I4(2), Variant::R8(1e12)}, 6, nullptr},
        {"Add", {Variant::I4(2)}, 450, nullptr},
        {"Add", {Variant::I4(1), Variant::I4(2), Variant::I4(3), Variant::I4(4)}, 450, nullptr},
        {"Add", {Variant::Missing(), Variant::I4(2)}, 449, nullptr},
        {"Subtract", {}, 438, nullptr},
        {"Throw", {}, ErrorNumber(hr::Fail), nullptr},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Call takes its vector by value, so in-place conversion leaves the case table untouched.
        CallResult r = calc->Call(c.name, c.args);
        EXPECT_EQ(r.number(), c.number) << r.description;
        if (c.number) {
            EXPECT_FALSE(r.ok());
            EXPECT_EQ(r.source, "Quorin.TestCalc");
            EXPECT_FALSE(r.description.empty());
        } else {
            // The sum comes back as I4 and is converted to text to compare with the expected
            // string.
            Variant text;
            ASSERT_EQ(ChangeType(r.value, VarType::Str, text), hr::Ok);
            EXPECT_EQ(text.text(), c.value);
        }
    }
}

TEST(DispatchCalls, ByIdentifierPropertiesAndOwnResults) {
    auto calc = std::make_shared<Calc>();
    DispId id = 0;
    ASSERT_TRUE(calc->IdOfName("aDd", id));
    EXPECT_EQ(id, 3);
    // A prefix of "Add" must not match, although the binary search stops at that entry.
    EXPECT_FALSE(calc->IdOfName("Ad", id));
    Variant args[] = {Variant::I4(40), Variant::I4(2)};
    EXPECT_EQ(calc->Invoke(3, Method, args).value.int_value(), 42);
    // A method is not a property to put, and an unknown identifier is no member.
    EXPECT_EQ(calc->Invoke(3, PropertyPut, args).number(), 438);
    EXPECT_EQ(calc->Invoke(99, Method, args).number(), 438);

    // Title has a get and a put entry under identifier 1; the put kind selects the one that takes
    // a Str, so 2.5 is stored as "2.5".
    EXPECT_TRUE(calc->Put("Title", Variant::R8(2.5)).ok());
    EXPECT_EQ(calc->title, "2.5");
    EXPECT_EQ(calc->Get("title").value.text(), "2.5");
    // Null does not convert to Str, so the put ends in a type mismatch before the handler runs.
    EXPECT_EQ(calc->Put("Title", Variant::Null()).number(), 13);

    CallResult own = calc->Call("Convert");
    EXPECT_EQ(own.hresult, OwnFailure);
    // The upper half is 0x8004, not 0x800A, so the number is the whole HRESULT.
    EXPECT_EQ(own.number(), OwnFailure);
    EXPECT_EQ(own.description, "ConvertFiles: ERROR_ZERO_FILE_SIZE");
    EXPECT_EQ(own.source, "Quorin.TestCalc");

    EXPECT_EQ(ErrorNumber(static_cast<Hresult>(0x800A0005)), 5);
    EXPECT_EQ(ErrorNumber(hr::ClassString), 429);
}

TEST(DispatchCalls, ByReferenceArgumentsAreWrittenThrough) {
    auto calc = std::make_shared<Calc>();
    Variant value = Variant::Str("1.5");
    EXPECT_TRUE(calc->Call("Double", {Variant::Ref(value)}).ok());
    // Conversion first turns the caller's "1.5" into the R8 1.5, and the handler then doubles it
    // to 3.0, so both type and value change.
    EXPECT_EQ(value.type(), VarType::R8);
    EXPECT_EQ(value.real_value(), 3.0);
    Variant bad = Variant::Str("x");
    EXPECT_EQ(calc->Call("Double", {Variant::Ref(bad)}).number(), 13);
    // The failed conversion leaves the referenced variable as it was.
    EXPECT_EQ(bad.text(), "x");
}

TEST(DispatchEvents, EachSinkIsCalledAndAFailingOneStopsNoOther) {
    EventSource source;
    auto failing = std::make_shared<Calc>();
    failing->title = "failing";
    auto good = std::make_shared<Calc>();
    struct Mute : Dispatch {
        const MemberTable& Members() const override {
            static const MemberTable table("Quorin.Mute", {});
            return table;
        }
    };
    // Connected first, so its failure comes before the other sinks are called.
    const auto c1 = source.Advise(failing);
    source.Advise(std::make_shared<Mute>());  // no such member: skipped
    source.Advise(good);
    // The failing sink returns an error, the mute one is skipped, and the good one still stores
    // "fail" as its title, since its own title was "none".
    CallResult r = source.Fire("OnChange", {Variant::Str("fail")});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.description, "sink failed");
    EXPECT_EQ(failing->calls, 1);
    EXPECT_EQ(good->calls, 1);
    EXPECT_EQ(good->title, "fail");
    EXPECT_TRUE(source.Unadvise(c1));
    // The cookie was erased by the first call, so a second disconnect finds nothing.
    EXPECT_FALSE(source.Unadvise(c1));
    EXPECT_TRUE(source.Fire("onchange", {Variant::Str("next")}).ok());
    EXPECT_EQ(failing->calls, 1);
    EXPECT_EQ(good->title, "next");
    // The mute sink still counts as connected, along with the good one.
    EXPECT_EQ(source.sink_count(), 2u);
}

TEST(DispatchRunningObjects, GetObjectFindsTheRunningOneOr429) {
    // Expects nothing to be registered under this ProgID yet, so a test that leaves one registered
    // would break it; the revoke below restores that state.
    EXPECT_EQ(GetObject("Quorin.TestCalc").number(), 429);
    auto calc = std::make_shared<Calc>();
    const std::int32_t cookie = RegisterActiveObject("Quorin.TestCalc", calc);
    EXPECT_NE(cookie, 0);
    CallResult r = GetObject("quorin.testcalc");
    ASSERT_TRUE(r.ok());
    // Compares shared pointers: the very same object must come back, not an equal one.
    EXPECT_EQ(r.value.object(), calc);
    RevokeActiveObject(cookie);
    EXPECT_EQ(GetObject("Quorin.TestCalc").number(), 429);
}

TEST(DispatchHandles, TokensResolveUntilReleased) {
    std::int32_t session = 7;
    double other = 0;
    EXPECT_EQ(HandleOf<std::int32_t>(nullptr), 0);
    const std::int32_t token = HandleOf(&session);
    EXPECT_NE(token, 0);
    // Asking again for the same pointer yields the same token, not a new one.
    EXPECT_EQ(HandleOf(&session), token);
    EXPECT_EQ(ResolveHandle<std::int32_t>(token), &session);
    // A live token resolves only as the type it was made for; asking for another gives null.
    EXPECT_EQ(ResolveHandle<double>(token), nullptr);
    EXPECT_EQ(ResolveHandle<std::int32_t>(0), nullptr);
    const std::int32_t second = HandleOf(&other);
    EXPECT_NE(second, token);
    EXPECT_TRUE(ReleaseHandle(token));
    EXPECT_FALSE(ReleaseHandle(token));
    EXPECT_EQ(ResolveHandle<std::int32_t>(token), nullptr);
    EXPECT_NE(HandleOf(&session), token);  // a released token is not given again
}

}  // namespace
}  // namespace quorin::com
