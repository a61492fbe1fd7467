// The forms run time of one process: form designs by name, the loaded forms, the active form,
// the screen, the mouse pointer, the clock and its timers, the event pump and the installed
// backend. Forms load from their design when first used and return to it when unloaded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/form.h"

namespace quorin::ui {

// Builds a form: its controls, properties and handlers as designed.
using FormDesign = std::function<void(Form&)>;
// Sees every event raised: the form, the control (null for a form event) and the event.
using EventTrace = std::function<void(const Form&, const Control*, std::string_view event)>;

class Application {
  public:
    Application();
    ~Application();

    void RegisterForm(const std::string& name, FormDesign design);
    bool HasDesign(const std::string& name) const;
    // The Load statement: builds the form from its design when it is not loaded, raising
    // Load. Refused for a name without a design.
    Form& LoadForm(const std::string& name);
    // A form made by code with no design (its controls added by the caller).
    Form& NewForm(const std::string& name);
    Form* FindForm(const std::string& name) const;
    std::vector<Form*> Forms() const;
    // Unload Form: true when it unloaded. An MDI parent asks its children first.
    bool Unload(Form& form, int mode = UnloadFromCode);
    // Unloads every form (no cancel) and forgets forms unloaded earlier.
    void UnloadAll();

    Form* active_form() const { return active_; }
    Form* mdi_parent() const;

    // The backend; the headless one until another is installed. Borrowed.
    UiBackend& backend() const { return *backend_; }
    void SetBackend(UiBackend* backend);

    // The screen in twips; headless it is 1024 × 768 pixels until set.
    int screen_width() const { return screen_width_; }
    int screen_height() const { return screen_height_; }
    void SetScreenPixels(int width, int height);
    // Screen.MousePointer: 11 is the hourglass.
    int mouse_pointer() const { return mouse_pointer_; }
    void SetMousePointer(int pointer) { mouse_pointer_ = pointer; }

    std::int64_t Now() const { return backend_->Now(); }
    // Runs the timers that are due at the clock's time, each once per due interval, in order.
    void RunTimers();
    // DoEvents: the backend's pump, then the due timers.
    void DoEvents();
    // Frees forms unloaded since the last call. An unloaded form's object stays valid until
    // then (or Reset), so that a form may unload itself from its own handler and a caller may
    // still look at it.
    void CollectUnloaded();
    // How many unloaded forms wait to be freed.
    std::size_t unloaded_count() const { return unloaded_.size(); }

    void SetEventTrace(EventTrace trace) { trace_ = std::move(trace); }
    void Trace(const Form& form, const Control* control, std::string_view event) const;

    // Back to a fresh run time: every form gone, no designs, headless screen and pointer.
    void Reset();

  private:
    friend class Form;
    void Activated(Form* form);
    Form& Create(const std::string& name);

    std::map<std::string, FormDesign> designs_;
    std::vector<std::unique_ptr<Form>> forms_;
    std::vector<std::unique_ptr<Form>> unloaded_;
    Form* active_ = nullptr;
    UiBackend* backend_;
    int screen_width_ = 1024 * TwipsPerPixel;
    int screen_height_ = 768 * TwipsPerPixel;
    int mouse_pointer_ = PointerDefault;
    EventTrace trace_;
};

// The run time of the process.
Application& App();

// Upper-cases ASCII letters (model text keeps its other bytes).
std::string UpperAscii(std::string text);

}  // namespace quorin::ui
