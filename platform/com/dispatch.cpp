// Member tables and late-bound invocation: the count and types of the arguments are checked
// and converted before a handler runs, and a handler that throws becomes an error result.
#include "platform/com/dispatch.h"

#include <algorithm>
#include <exception>
#include <new>

namespace quorin::com {

namespace {

// Turns a late-bound call into a checked handler call and its outcome into a CallResult. A name is
// upper-cased and looked up for its identifier, and Invoke then finds the entry for that
// identifier and kind, converts the arguments in place and runs the handler. Failures on that path
// carry the table's ProgID as source, and take their text from the same mapping that yields the
// error number. The sorted vectors built by the MemberTable constructor are what the binary
// searches rely on.
std::string Upper(std::string_view text) {
    std::string out(text);
    // Only a to z change, whatever the locale; other bytes must match exactly.
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::int32_t ErrorNumber(Hresult result) {
    switch (result) {
        case hr::Ok:
            return 0;
        case hr::Overflow:
            return 6;
        case hr::OutOfMemory:
            return 7;
        case hr::BadIndex:
            return 9;
        case hr::TypeMismatch:
            return 13;
        case hr::InvalidArg:
            return 5;
        case hr::MemberNotFound:
        case hr::UnknownName:
            return 438;
        case hr::BadParamCount:
            return 450;
        case hr::ParamNotOptional:
            return 449;
        case hr::Unavailable:
        case hr::ClassString:
        case hr::DllNotFound:
        case hr::ClassNotRegistered:
            return 429;
        default:
            break;
    }
    // Errors a program raised itself keep their own number.
    if ((static_cast<std::uint32_t>(result) & 0xFFFF0000u) == 0x800A0000u)
        return static_cast<std::int32_t>(result & 0xFFFF);
    return result;
}

// Goes through the number, so results sharing a number share a text: MemberNotFound and
// UnknownName both read as 438, and 0x800A000D, reduced to 13, reads "Type mismatch".
std::string ErrorText(Hresult result) {
    switch (ErrorNumber(result)) {
        case 5:
            return "Invalid procedure call or argument";
        case 6:
            return "Overflow";
        case 7:
            return "Out of memory";
        case 9:
            return "Subscript out of range";
        case 13:
            return "Type mismatch";
        case 429:
            return "Cannot create the object";
        case 438:
            return "Object does not support this property or method";
        case 449:
            return "Argument not optional";
        case 450:
            return "Wrong number of arguments or invalid property assignment";
        default:
            return {};
    }
}

CallResult CallResult::Fail(Hresult result, std::string description, std::string source) {
    CallResult r;
    r.hresult = result;
    // Stays empty when the caller gives no text and ErrorText has none, as for hr::Fail.
    r.description = description.empty() ? ErrorText(result) : std::move(description);
    r.source = std::move(source);
    return r;
}

MemberTable::MemberTable(std::string prog_id, std::vector<Member> members)
    : prog_id_(std::move(prog_id)), members_(std::move(members)) {
    // Stable, so entries with one identifier keep their declared order and Find returns the first
    // declared one that matches.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const Member& a, const Member& b) { return a.id < b.id; });
    for (const Member& m : members_)
        names_.emplace_back(Upper(m.name), m.id);
    std::sort(names_.begin(), names_.end());
    // A get and a put entry with the same name and identifier collapse into one pair.
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

bool MemberTable::IdOfName(std::string_view name, DispId& id) const {
    const std::string key = Upper(name);
    const auto it =
        std::lower_bound(names_.begin(), names_.end(), key,
                         [](const auto& entry, const std::string& k) { return entry.first < k; });
    // lower_bound stops at the first name not less than the key, so "AD" lands on "ADD" and must
    // be rejected here.
    if (it == names_.end() || it->first != key) return false;
    id = it->second;
    return true;
}

const Member* MemberTable::Find(DispId id, unsigned kinds) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), id,
                               [](const Member& m, DispId wanted) { return m.id < wanted; });
    // Walks the run of equal identifiers, since a get and a put entry can share one and only the
    // kind tells them apart.
    for (; it != members_.end() && it->id == id; ++it)
        if (it->kinds & kinds) return &*it;
    return nullptr;
}

const Variant& Arg(Args args, std::size_t index) {
    // Static because a reference is returned; it must outlive the call.
    static const Variant missing = Variant::Missing();
    return index < args.size() ? args[index] : missing;
}

namespace {

// Checks and converts the arguments in place: hr::Ok, or the failure.
Hresult PrepareArguments(const Member& member, Args args) {
    if (args.size() > member.params.size()) return hr::BadParamCount;
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const Param& p = member.params[i];
        // An explicit Missing placeholder counts as left out, just like a position past the end.
        const bool given = i < args.size() && !args[i].Target().is_missing();
        if (!given) {
            if (p.optional) continue;
            // With two required parameters, (Missing, 2) gives ParamNotOptional, number 449, while
            // (2) alone gives BadParamCount, number 450.
            return i < args.size() ? hr::ParamNotOptional : hr::BadParamCount;
        }
        Variant& target = args[i].Target();
        if (p.type == VarType::Variant || target.type() == p.type) continue;
        Variant converted;
        // Converts into a temporary, so a failed conversion does not assign to the target, which
        // may be the caller's own variable.
        if (const Hresult r = ChangeType(target, p.type, converted); r != hr::Ok) return r;
        target = std::move(converted);
    }
    return hr::Ok;
}

}  // namespace

CallResult Dispatch::Invoke(DispId id, unsigned kinds, Args args) {
    const MemberTable& table = Members();
    const Member* member = table.Find(id, kinds);
    // A null member becomes MemberNotFound here, so the early return below also guards the
    // dereference in the try block.
    const Hresult prepared = member ? PrepareArguments(*member, args) : hr::MemberNotFound;
    if (prepared != hr::Ok) return CallResult::Fail(prepared, {}, table.prog_id());
    try {
        // Returned as it is made: the hot path copies nothing.
        return member->handler(*this, args);
    } catch (const std::bad_alloc&) {
        return CallResult::Fail(hr::OutOfMemory, {}, table.prog_id());
    } catch (const std::exception& e) {
        return CallResult::Fail(hr::Fail, e.what(), table.prog_id());
    } catch (...) {
        return CallResult::Fail(hr::Fail, "Unexpected failure in " + member->name, table.prog_id());
    }
}

CallResult Dispatch::Fail(Hresult result, std::string description) const {
    return CallResult::Fail(result, std::move(description), Members().prog_id());
}

CallResult Dispatch::Call(std::string_view name, std::vector<Variant> args) {
    DispId id = 0;
    if (!IdOfName(name, id)) return CallResult::Fail(hr::UnknownName, {}, Members().prog_id());
    // Accepts either kind; a name that has only a put entry resolves to an identifier but then
    // fails with MemberNotFound.
    return Invoke(id, Method | PropertyGet, args);
}

CallResult Dispatch::Get(std::string_view name, std::vector<Variant> args) {
    DispId id = 0;
    if (!IdOfName(name, id)) return CallResult::Fail(hr::UnknownName, {}, Members().prog_id());
    return Invoke(id, PropertyGet, args);
}

CallResult Dispatch::Put(std::string_view name, Variant value) {
    DispId id = 0;
    if (!IdOfName(name, id)) return CallResult::Fail(hr::UnknownName, {}, Members().prog_id());
    // Args is a span over storage that Invoke may convert in place, so the value needs a local
    // array to live in.
    Variant arg[1] = {std::move(value)};
    return Invoke(id, PropertyPut, arg);
}

}  // namespace quorin::com
