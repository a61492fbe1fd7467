// The exported routines that draw a graph on a page and keep its mapping in a locator.
#include <memory>
#include <new>
#include <span>

#include "graph/renderer/draw/gra_page_draw.h"
#include "graph/renderer/draw/gra_render_area.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"

using namespace quorin::graph;

namespace {

constexpr short kOk = 0;
constexpr short kMemory = 1;
constexpr short kCannotDraw = 15;
constexpr short kGeneralError = -1;

bool HasSession(GraHandle session) {
    return TheHandles().Sessions.Find(session) != nullptr;
}

}  // namespace

extern "C" {

short graCreateLocator(GraHandle session, GraHandle* locator) {
    if (!HasSession(session) || !locator) return kGeneralError;
    std::unique_ptr<GraLocator> made(new (std::nothrow) GraLocator());
    if (!made) return kMemory;
    const GraHandle handle = TheHandles().Locators.Add(std::move(made));
    if (handle == 0) return kMemory;
    *locator = handle;
    return kOk;
}

short graDeleteLocator(GraHandle, GraHandle locator) {
    TheHandles().Locators.Remove(locator);
    return kOk;
}

short graDraw(GraHandle session, GraHandle page, GraHandle spec, GraHandle data,
              GraHandle locator) {
    GraPage* p = TheHandles().Pages.Find(page);
    const GraSpec* s = TheHandles().Specs.Find(spec);
    const GraData* d = TheHandles().Data.Find(data);
    GraLocator* given = locator != 0 ? TheHandles().Locators.Find(locator) : nullptr;
    if (!HasSession(session) || !p || !s || !d || (locator != 0 && !given)) return kGeneralError;
    // A page not yet shown anywhere is drawn in the proportions of the graph's own size.
    double width = s->BoundingBox.Width, height = s->BoundingBox.Height;
    if (const auto size = p->Size(); size && size->first > 0 && size->second > 0) {
        width = size->first;
        height = size->second;
    }
    // With the caller's locator an editable page keeps what the drawing registers; without
    // one the registrations go with a table of the drawing's own.
    GraLocator temporary;
    PageElementTable own_table;
    PageElementTable* table = &own_table;
    if (given && p->Editable()) table = &static_cast<GraEditablePage*>(p)->Elements();
    const std::int32_t result =
        RenderDataArea(*p, *s, *d, width, height, given ? given : &temporary, table);
    if (result != 0) {
        // Nothing of a failed drawing stays on the page, nor in its element table.
        GraSegment(p->ContentKey).Flush();
        table->ForgetCurrentFrame();
        return static_cast<short>(result >= kCannotDraw ? result : kCannotDraw);
    }
    return kOk;
}

short graDrawPage(GraHandle session, GraHandle page, GraHandle page_spec, GraHandle page_data,
                  short flag) {
    GraPage* p = TheHandles().Pages.Find(page);
    const GraPageSpec* s = TheHandles().PageSpecs.Find(page_spec);
    const GraPageData* d = TheHandles().PageData.Find(page_data);
    if (!HasSession(session) || !p || !s || !d) return kGeneralError;
    PageElementTable own_table;
    PageElementTable* table = &own_table;
    if (flag != 0 && p->Editable()) table = &static_cast<GraEditablePage*>(p)->Elements();
    const std::int32_t result = DrawPage(*p, *s, *d, table);
    if (result != 0) {
        // Nothing of a failed page stays on it.
        GraSegment(p->ContentKey).Flush();
        return static_cast<short>(result >= kCannotDraw ? result : kCannotDraw);
    }
    return kOk;
}

short graGetDataLocation(GraHandle session, const float* rectangle, GraHandle locator,
                         short position, unsigned char* first, unsigned char* second) {
    const GraLocator* l = TheHandles().Locators.Find(locator);
    if (!HasSession(session) || !l || !rectangle || !first || (position == -1 && !second))
        return kGeneralError;
    // Only the fields of the answer's kind are written over the caller's record.
    const auto answer = [&](float x, float y, unsigned char* record) {
        const std::span<std::uint8_t, GraDataLocation::kSize> bytes(record, GraDataLocation::kSize);
        l->LocateData(x, y).Write(bytes);
    };
    if (position == -1) {
        answer(rectangle[0], rectangle[1], first);
        answer(rectangle[2], rectangle[3], second);
        return kOk;
    }
    if (position < 0 || position > 8) return kOk;
    float x = 0, y = 0;
    graGetLocationPoint(session, rectangle, position, &x, &y);
    answer(x, y, first);
    return kOk;
}

}  // extern "C"
