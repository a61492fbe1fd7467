// The exported routines of an editable page in a view: the element under a window point, its
// drag by the element or one of its handles, and the release that says where it went.
#include "graph/renderer/device/gra_drag_box.h"
#include "graph/renderer/device/gra_output.h"
#include "graph/renderer/device/gra_page.h"
#include "graph/renderer/frame/gra_handles.h"
#include "graph/renderer/frame/plotcore.h"
#include "graph/renderer/spec/gra_elements.h"
#include "platform/gfx/kit_device.h"

using namespace quorin::graph;

namespace {

constexpr short kOk = 0;
constexpr short kDeviceFailure = 2;
constexpr short kGeneralError = -1;

struct EditTarget {
    GraEditablePage* Page = nullptr;
    GraView* View = nullptr;
};

// The editable page and the view it is shown in; empty pointers when either handle names no
// live object of its kind, or the page is not editable.
EditTarget TargetOf(GraHandle session, GraHandle page, GraHandle view) {
    if (!TheHandles().Sessions.Find(session)) return {};
    GraPage* p = TheHandles().Pages.Find(page);
    GraOutput* o = TheHandles().Outputs.Find(view);
    if (!p || !p->Editable() || !o || !o->IsView()) return {};
    return {static_cast<GraEditablePage*>(p), static_cast<GraView*>(o)};
}

bool HasDevice(const GraView& view) {
    return quorin::gfx::kit::TheDevices().Device(view.DriverKey).has_value();
}

}  // namespace

extern "C" {

short graHit(GraHandle session, GraHandle page, GraHandle view, short x, short y, short* element,
             short* index1, short* index2, std::int32_t* hit) {
    const EditTarget t = TargetOf(session, page, view);
    if (!t.Page || !element || !index1 || !index2 || !hit) return kGeneralError;
    *element = static_cast<short>(kElementCount);
    *index1 = -1;
    *index2 = -1;
    *hit = 0;
    if (!HasDevice(*t.View)) {
        t.Page->Unhit();
        return kDeviceFailure;
    }
    // The handles shown by the last release are looked for before they go with the old drag:
    // a click on one takes the element by it.
    const HandleHit at = ViewHitWithHandles(t.View->DriverKey, x, y);
    t.Page->Unhit();
    const GraElementRef ref = ResolveHitPath(at.Path);
    *element = static_cast<short>(ref.Kind);
    *index1 = static_cast<short>(ref.First);
    *index2 = static_cast<short>(ref.Second);
    if (!t.Page->HitElement(at.Path)) return kOk;
    const auto world = WindowPointToWorld(t.View->DriverKey, x, y);
    if (!world) {
        t.Page->Unhit();
        return kDeviceFailure;
    }
    t.Page->StartDrag(at.Handle, *world);
    *hit = 1;
    return kOk;
}

short graDrag(GraHandle session, GraHandle page, GraHandle view, short x, short y) {
    const EditTarget t = TargetOf(session, page, view);
    if (!t.Page) return kGeneralError;
    if (!t.Page->CurrentDrag()) return kOk;
    const auto world = WindowPointToWorld(t.View->DriverKey, x, y);
    if (!world) return kDeviceFailure;
    t.Page->DragTo(*world);
    return kOk;
}

short graRelease(GraHandle session, GraHandle page, GraHandle view, float* rectangle,
                 short* changed) {
    const EditTarget t = TargetOf(session, page, view);
    if (!t.Page || !rectangle || !changed) return kGeneralError;
    const auto released = t.Page->Release();
    if (!released) {
        *changed = 0;
        return kOk;
    }
    for (int i = 0; i < 4; ++i)
        rectangle[i] = released->Rect[static_cast<std::size_t>(i)];
    *changed = released->Changed ? 1 : 0;
    return kOk;
}

short graUnhit(GraHandle session, GraHandle page, GraHandle view) {
    const EditTarget t = TargetOf(session, page, view);
    if (!t.Page) return kGeneralError;
    t.Page->Unhit();
    return kOk;
}

}  // extern "C"
