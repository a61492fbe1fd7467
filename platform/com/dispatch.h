// Late-bound automation objects: a class declares its members in one table (identifier, name,
// kind, parameter types, handler); callers find a member by name without regard to case and
// invoke it by identifier with positional variants. Every call comes back as a result (a value
// or an error with its HRESULT, the number programs test, source and description); nothing
// throws across.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace quorin::com {

using DispId = std::int32_t;

// How a member is invoked; a caller reading `x = obj.Member` passes Method | PropertyGet.
enum InvokeKind : unsigned { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// The number a program's error handler sees for an HRESULT: the automation errors by their
// classic numbers (13 type mismatch, 438 no member, 450 argument count, 429 cannot create …),
// any other HRESULT as itself.
std::int32_t ErrorNumber(Hresult result);
// The layer's own text for the HRESULTs it gives; empty for others.
std::string ErrorText(Hresult result);

struct CallResult {
    Hresult hresult = hr::Ok;
    Variant value;
    std::string source;
    std::string description;

    bool ok() const { return hresult >= 0; }
    std::int32_t number() const { return ErrorNumber(hresult); }

    static CallResult Value(Variant value) {
        CallResult r;
        r.value = std::move(value);
        return r;
    }
    // An error; an empty description takes the layer's text for the HRESULT.
    static CallResult Fail(Hresult result, std::string description = {}, std::string source = {});
};

// One declared parameter: the type its argument is converted to before the handler runs
// (VarType::Variant: as it comes), and whether it may be left out.
struct Param {
    VarType type = VarType::Variant;
    bool optional = false;
};

class Dispatch;
// The arguments in their positional order, already converted to the declared types. An
// argument given by reference stays a reference (its target converted); write through
// Target(). Fewer arguments than parameters means the last ones were left out.
using Args = std::span<Variant>;
// A handler's result passes to the caller unchanged; its errors name their source when made
// with Dispatch::Fail.
using Handler = CallResult (*)(Dispatch& self, Args args);

struct Member {
    DispId id = 0;
    std::string name;
    unsigned kinds = Method;
    std::vector<Param> params;
    Handler handler = nullptr;
};

// A class's members. One identifier may hold a get and a put entry.
class MemberTable {
  public:
    MemberTable(std::string prog_id, std::vector<Member> members);
    const std::string& prog_id() const { return prog_id_; }
    bool IdOfName(std::string_view name, DispId& id) const;
    // The entry of `id` that answers one of `kinds`; null when none does.
    const Member* Find(DispId id, unsigned kinds) const;
    const std::vector<Member>& members() const { return members_; }

  private:
    std::string prog_id_;
    std::vector<Member> members_;                        // by identifier
    std::vector<std::pair<std::string, DispId>> names_;  // upper-cased, sorted
};

// An automation object, shared by reference count (DispatchPtr).
class Dispatch : public std::enable_shared_from_this<Dispatch> {
  public:
    virtual ~Dispatch() = default;
    virtual const MemberTable& Members() const = 0;

    bool IdOfName(std::string_view name, DispId& id) const { return Members().IdOfName(name, id); }
    // Invokes a member. By-value arguments are converted in place in `args`.
    CallResult Invoke(DispId id, unsigned kinds, Args args);
    // By name: a method or property get, a property get, a property put of `value`.
    CallResult Call(std::string_view name, std::vector<Variant> args = {});
    CallResult Get(std::string_view name, std::vector<Variant> args = {});
    CallResult Put(std::string_view name, Variant value);

    // An error of this object for a handler to return: its ProgID is the source.
    CallResult Fail(Hresult result, std::string description = {}) const;
};

// The argument at `index`, or a missing value when it was left out.
const Variant& Arg(Args args, std::size_t index);

}  // namespace quorin::com
