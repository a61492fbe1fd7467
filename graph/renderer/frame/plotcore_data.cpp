// The exported routines of graph specifications and their data: creation and deletion, the
// graph's size, the series a graph needs and their fetch over the caller's engine session.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "graph/renderer/data/gra_data.h"
#include "graph/renderer/data/gra_engine_link.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_spec.h"

using namespace quorin::graph;

namespace {

constexpr short kOk = 0;
constexpr short kMemory = 1;
constexpr short kData = 14;
constexpr short kGeneralError = -1;

// Tests only that the session exists; the spec and data tables are searched by handle alone,
// without reference to the session.
bool HasSession(GraHandle session) {
    return TheHandles().Sessions.Find(session) != nullptr;
}

// Shared by graCreateSpec and graCreateData, which differ only in the table they pass. T needs a
// default constructor, and `out` is written only on success, so a caller's variable keeps its old
// value on -1 or 1.
template <typename T>
short Create(GraHandle session, HandleTable<T>& table, GraHandle* out) {
    if (!HasSession(session) || !out) return kGeneralError;
    // The nothrow form yields null when the allocation fails, which becomes code 1 for the C
    // caller.
    std::unique_ptr<T> made(new (std::nothrow) T());
    if (!made) return kMemory;
    // The table owns the object from here on; a handle of 0 means it was not added.
    const GraHandle handle = table.Add(std::move(made));
    if (handle == 0) return kMemory;
    *out = handle;
    return kOk;
}

}  // namespace

extern "C" {

short graCreateSpec(GraHandle session, GraHandle* spec) {
    return Create(session, TheHandles().Specs, spec);
}

// The session is ignored and the result is 0 whatever the handle names.
short graDeleteSpec(GraHandle, GraHandle spec) {
    TheHandles().Specs.Remove(spec);
    return kOk;
}

// The stored orientation counts from 0 and the reported one from 1: a stored 0 comes back as 1,
// landscape. On -1 no output is written.
short graGetSize(GraHandle session, GraHandle spec, float* width, float* height,
                 short* orientation) {
    const GraSpec* s = TheHandles().Specs.Find(spec);
    if (!HasSession(session) || !s || !width || !height || !orientation) return kGeneralError;
    *width = s->BoundingBox.Width;
    *height = s->BoundingBox.Height;
    *orientation = static_cast<short>(s->Orientation + 1);
    return kOk;
}

short graCreateData(GraHandle session, GraHandle* data) {
    return Create(session, TheHandles().Data, data);
}

short graDeleteData(GraHandle, GraHandle data) {
    TheHandles().Data.Remove(data);
    return kOk;
}

// Call this before graSatisfy, which fetches what the data has been told it needs; the spec is
// only read.
short graNeed(GraHandle session, GraHandle spec, GraHandle data) {
    const GraSpec* s = TheHandles().Specs.Find(spec);
    GraData* d = TheHandles().Data.Find(data);
    if (!HasSession(session) || !s || !d) return kGeneralError;
    d->Need(*s);
    return kOk;
}

short graSatisfy(GraHandle session, GraHandle data, SrvHandle** handle) {
    GraData* d = TheHandles().Data.Find(data);
    if (!HasSession(session) || !d || !handle) return kGeneralError;
    // The link works on its own copy of the handle value for this one call.
    GraEngineLink link(*handle);
    // A null engine handle is not a general error: the fetch still runs, with the link marked as
    // not open.
    if (*handle == nullptr) link.MarkNotOpen();
    const bool satisfied = d->Satisfy(link);
    *handle = link.Handle;
    // Done on success and failure alike, after the handle is copied back and before the link is
    // destroyed on return.
    link.Open = link.FrequencyKnown = link.PeriodKnown = 0;
    return satisfied ? kOk : kData;
}

short graGetSatisfyMessage(GraHandle session, GraHandle data, short index, char* text) {
    const GraData* d = TheHandles().Data.Find(data);
    if (!HasSession(session) || !d || !text) return kGeneralError;
    std::string message;
    const bool found = d->SatisfyMessage(index, &message);
    // Copied before `found` is tested, so -1 for an index without a message still leaves
    // terminated text, whereas -1 from the check above leaves `text` untouched.
    std::memcpy(text, message.c_str(), message.size() + 1);
    return found ? kOk : kGeneralError;
}

}  // extern "C"
