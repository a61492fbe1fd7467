// Automation values: the variant that late-bound calls pass and return, its arrays, and the
// conversions between its types as automation makes them ("." the decimal point in every
// locale). Owns no object lifetimes beyond the shared references it holds.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quorin::com {

using Hresult = std::int32_t;
class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;
struct SafeArray;

// Type codes as automation numbers them; Missing is an error value that marks an argument left
// out.
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    I2 = 2,
    I4 = 3,
    R8 = 5,
    Date = 7,
    Str = 8,
    Object = 9,
    Error = 10,
    Bool = 11,
    Variant = 12,
    Missing = 0x400,
    Array = 0x2000,
    ByRef = 0x4000,
};

// A value of one of the types above. A by-reference variant points at a caller's variant that
// outlives the call; it never owns it.
class Variant {
  public:
    Variant() = default;
    static Variant Null() { return Variant(VarType::Null); }
    static Variant Missing() { return Variant(VarType::Missing); }
    static Variant Bool(bool value) { return Variant(VarType::Bool, value ? -1 : 0); }
    static Variant I2(std::int16_t value) { return Variant(VarType::I2, value); }
    static Variant I4(std::int32_t value) { return Variant(VarType::I4, value); }
    static Variant R8(double value) { return Variant(VarType::R8, 0, value); }
    static Variant Date(double serial) { return Variant(VarType::Date, 0, serial); }
    static Variant Error(std::int32_t code) { return Variant(VarType::Error, code); }
    static Variant Str(std::string text);
    static Variant Object(DispatchPtr object);
    static Variant Array(std::shared_ptr<SafeArray> array);
    static Variant Ref(Variant& target);

    VarType type() const { return type_; }
    bool is_empty() const { return type_ == VarType::Empty; }
    bool is_missing() const { return type_ == VarType::Missing; }

    // The stored value, read as its own type (nothing is converted here).
    bool bool_value() const { return int_ != 0; }
    std::int32_t int_value() const { return static_cast<std::int32_t>(int_); }
    double real_value() const { return real_; }
    const std::string& text() const;
    const DispatchPtr& object() const;
    const std::shared_ptr<SafeArray>& array() const;
    // The variant a by-reference value points at; the variant itself otherwise.
    Variant& Target() { return ref_ ? ref_->Target() : *this; }
    const Variant& Target() const { return ref_ ? ref_->Target() : *this; }

  private:
    explicit Variant(VarType type, std::int64_t i = 0, double r = 0)
        : type_(type), int_(i), real_(r) {}
    VarType type_ = VarType::Empty;
    std::int64_t int_ = 0;
    double real_ = 0;
    Variant* ref_ = nullptr;
    // Only the types that own something keep it here, so that numbers copy and move cheaply.
    std::variant<std::monostate, std::string, DispatchPtr, std::shared_ptr<SafeArray>> owned_;
};

// An array of one or two dimensions, each with its lower bound, elements in column-major
// order as automation stores them.
struct SafeArray {
    struct Bound {
        std::int32_t lower = 0;
        std::int32_t count = 0;
    };
    std::vector<Bound> bounds;
    std::vector<Variant> elements;

    static std::shared_ptr<SafeArray> Make(std::vector<Bound> bounds);
    // The element at the given subscripts (one per dimension), or null when one lies outside
    // its bounds or the count of subscripts is wrong.
    Variant* At(const std::vector<std::int32_t>& subscripts);
};

// The automation results the layer itself gives.
namespace hr {
constexpr Hresult Ok = 0;
constexpr Hresult MemberNotFound = static_cast<Hresult>(0x80020003);
constexpr Hresult TypeMismatch = static_cast<Hresult>(0x80020005);
constexpr Hresult UnknownName = static_cast<Hresult>(0x80020006);
constexpr Hresult Overflow = static_cast<Hresult>(0x8002000A);
constexpr Hresult BadIndex = static_cast<Hresult>(0x8002000B);
constexpr Hresult BadParamCount = static_cast<Hresult>(0x8002000E);
constexpr Hresult ParamNotOptional = static_cast<Hresult>(0x8002000F);
constexpr Hresult Unavailable = static_cast<Hresult>(0x800401E3);
constexpr Hresult ClassString = static_cast<Hresult>(0x800401F3);
constexpr Hresult DllNotFound = static_cast<Hresult>(0x800401F8);
constexpr Hresult ClassNotRegistered = static_cast<Hresult>(0x80040154);
constexpr Hresult Fail = static_cast<Hresult>(0x80004005);
constexpr Hresult OutOfMemory = static_cast<Hresult>(0x8007000E);
constexpr Hresult InvalidArg = static_cast<Hresult>(0x80070057);
}  // namespace hr

// The error value that marks #N/A in a worksheet.
constexpr std::int32_t ErrorNotAvailable = 2042;

// Converts `from` (its target when by reference) to `to`: hr::Ok, hr::Overflow when the value
// does not fit, hr::TypeMismatch when there is no conversion. `out` is untouched on failure.
// Converting to VarType::Variant copies the value.
Hresult ChangeType(const Variant& from, VarType to, Variant& out);

// Dates: days from 30 December 1899; the fraction is the time of day, running forward from
// the day's start also before that date (-1.25 is 29 December 1899 06:00).
double SerialOfDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
struct CivilTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};
// False for a serial outside the years 100 to 9999.
bool DateOfSerial(double serial, CivilTime& out);

// The text of a number as automation writes it: up to 15 significant digits, "." the point.
std::string NumberText(double value);

}  // namespace quorin::com
