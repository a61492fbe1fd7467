// The exported routines that read graphs: a graph file into a specification, a batch graph
// request, which starts from a graph file found in the batch folders, and a batch page request
// into a page of graphs whose data is then fetched graph by graph.
#include <algorithm>
#include <new>
#include <span>
#include <string>

#include "graph/renderer/data/gra_engine_link.h"
#include "graph/renderer/data/gra_page_data.h"
#include "graph/renderer/file/gra_batch.h"
#include "graph/renderer/file/gra_read.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/gra_options.h"
#include "graph/renderer/frame/plotcore.h"

using namespace quorin::graph;

namespace {

// These values share the numbering of graGetErrorMessage: 1 reads as out of memory and 14 as data
// that cannot be retrieved, while -1 yields the general text.
constexpr short kOk = 0;
constexpr short kMemory = 1;
constexpr short kData = 14;
constexpr short kGeneralError = -1;

// Copies the defaults and font names out of the shared drawing state, so each read starts from the
// state as it is at that call.
GraReadSettings ReadSettings() {
    const GraDrawingState& state = TheDrawingState();
    GraReadSettings settings;
    settings.Defaults = state.Defaults;
    for (std::size_t i = 0; i < settings.FontNames.size(); ++i)
        settings.FontNames[i] = state.Fonts.Name[i];
    // The settings count the default font from 1.
    settings.DefaultFont = state.Defaults.DefaultFont - 1;
    return settings;
}

// Finds a request's graph file in the session's batch folders and reads it.
BatchGraphFileReader BatchFiles(const GraSession& session, const GraReadSettings& settings) {
    // The folder list is held by value but the settings by reference, so the settings must outlive
    // the reader. Both callers keep them in a local until the read has returned.
    return [folders = SplitBatchPath(GetOptions(session).Path), &settings](
               GraSpec& target, const std::string& name) {
        const std::string path = FindBatchGraphFile(folders, name);
        // 4 is the code for a graph file that cannot be opened; here it means that none of the
        // folders yielded the name.
        if (path.empty()) return 4;
        return ReadGraphFile(target, path, settings);
    };
}

// Makes an object and enters it in its table. The caller's handle is written only on success, so
// after -1 or 1 it keeps its old value.
template <typename T>
short Create(GraHandle session, HandleTable<T>& table, GraHandle* out) {
    if (TheHandles().Sessions.Find(session) == nullptr || !out) return kGeneralError;
    // The nothrow form turns a failed allocation of the object into a null pointer, which becomes
    // code 1 instead of an exception leaving a C routine.
    std::unique_ptr<T> made(new (std::nothrow) T());
    if (!made) return kMemory;
    const GraHandle handle = table.Add(std::move(made));
    if (handle == 0) return kMemory;
    *out = handle;
    return kOk;
}

}  // namespace

extern "C" {

short graRead(GraHandle session, GraHandle spec, const char* path) {
    GraSpec* s = TheHandles().Specs.Find(spec);
    if (TheHandles().Sessions.Find(session) == nullptr || !s || !path) return kGeneralError;
    // Codes from the file reader pass through unchanged; -1 above covers only bad handles and a
    // null path.
    return static_cast<short>(ReadGraphFile(*s, path, ReadSettings()));
}

short graBatchRead(GraHandle session, GraHandle spec, const char* request, unsigned char* output) {
    GraSpec* s = TheHandles().Specs.Find(spec);
    const GraSession* owner = TheHandles().Sessions.Find(session);
    if (!owner || !s || !request || !output) return kGeneralError;
    const GraReadSettings settings = ReadSettings();
    GraBatchOutput out;
    const int result = ReadBatchRequest(*s, request, BatchFiles(*owner, settings), out);
    // The output block is written whatever the result was, so the caller must supply
    // GraBatchOutput::kSize bytes even for a request that fails.
    out.Write(std::span<std::uint8_t, GraBatchOutput::kSize>(output, GraBatchOutput::kSize));
    return static_cast<short>(result);
}

short graCreatePageSpec(GraHandle session, GraHandle* page_spec) {
    return Create(session, TheHandles().PageSpecs, page_spec);
}

// Deleting gives 0 whatever the handle names, and the session is not looked at.
short graDeletePageSpec(GraHandle, GraHandle page_spec) {
    TheHandles().PageSpecs.Remove(page_spec);
    return kOk;
}

short graBatchReadPage(GraHandle session, GraHandle page_spec, const char* request,
                       unsigned char* output) {
    GraPageSpec* page = TheHandles().PageSpecs.Find(page_spec);
    const GraSession* owner = TheHandles().Sessions.Find(session);
    if (!owner || !page || !request || !output) return kGeneralError;
    const GraReadSettings settings = ReadSettings();
    GraBatchOutput out;
    // The default font counted from 0 selects the name. A stored default of 0 would become -1
    // here, so the index is clamped to the slots 0 to 6.
    const std::string font =
        settings.FontNames[static_cast<std::size_t>(std::clamp(settings.DefaultFont, 0, 6))];
    const int result =
        ReadBatchPageRequest(*page, request, BatchFiles(*owner, settings), font, out);
    out.Write(std::span<std::uint8_t, GraBatchOutput::kSize>(output, GraBatchOutput::kSize));
    return static_cast<short>(result);
}

short graCreatePageData(GraHandle session, GraHandle* page_data) {
    return Create(session, TheHandles().PageData, page_data);
}

short graDeletePageData(GraHandle, GraHandle page_data) {
    TheHandles().PageData.Remove(page_data);
    return kOk;
}

// Works out from the page specification what data is needed and records it in the page data, which
// graSatisfyPage then fetches.
short graNeedPage(GraHandle session, GraHandle page_spec, GraHandle page_data) {
    const GraPageSpec* page = TheHandles().PageSpecs.Find(page_spec);
    GraPageData* data = TheHandles().PageData.Find(page_data);
    if (TheHandles().Sessions.Find(session) == nullptr || !page || !data) return kGeneralError;
    NeedPage(*page, *data);
    return kOk;
}

short graSatisfyPage(GraHandle session, GraHandle page_data, SrvHandle** handle) {
    GraPageData* data = TheHandles().PageData.Find(page_data);
    if (TheHandles().Sessions.Find(session) == nullptr || !data || !handle) return kGeneralError;
    // One link serves every graph of the page, as graSatisfy's serves one.
    GraEngineLink link(*handle);
    // A caller without an engine handle passes a pointer to null; the link is then marked as not
    // open before the first graph is fetched.
    if (*handle == nullptr) link.MarkNotOpen();
    const bool satisfied = SatisfyPage(*data, link);
    *handle = link.Handle;
    // The handle has gone back to the caller by now, on failure as on success, and the link's
    // flags are cleared before it goes out of scope.
    link.Open = link.FrequencyKnown = link.PeriodKnown = 0;
    return satisfied ? kOk : kData;
}

}  // extern "C"
