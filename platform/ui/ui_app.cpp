// The run time's forms, clock and timers, and the plain backend a program gets before it
// installs one: boxes go to standard error and answer their default button, dialogs are
// cancelled, a modal form returns at once.
#include "platform/ui/ui_app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"

namespace quorin::ui {

int UiBackend::TextWidth(const Font& font, std::string_view text) {
    // Hundredths of a point keep the arithmetic in integers.
    long hundredths = std::lround(font.size * 100.0);
    // Half the font size in twips stands in for the average character width, and bold adds a
    // tenth. At 8.25 points, 825 hundredths give (8250 + 50) / 100 = 83, or 83 + 8 = 91 in bold,
    // so five bytes measure 415 or 455. The length is counted in bytes, so a double-byte character
    // counts as two.
    long per_char = (hundredths * 10 + 50) / 100;
    if (font.bold) per_char += (per_char + 5) / 10;
    return static_cast<int>(per_char * static_cast<long>(text.size()));
}

// A line is 1.2 times the font size, which is 24 twips per point: 8.25 points give (825 * 24 + 50)
// / 100 = 198.
int UiBackend::TextHeight(const Font& font) {
    long hundredths = std::lround(font.size * 100.0);
    return static_cast<int>((hundredths * 24 + 50) / 100);
}

namespace {

class PlainBackend : public UiBackend {
  public:
    void RunModal(Form&) override {}
    int MessageBox(const std::string& text, const std::string& title,
                   std::uint32_t style) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        return platform::DefaultAnswer(style);
    }
    FileDialogAnswer ChooseFile(const FileDialogRequest&) override { return {}; }
    bool ChooseColor(Color&, long) override { return false; }
    bool ChooseFont(Font&, Color&, long) override { return false; }
    bool ChoosePrint(PrintSettings&, long) override { return false; }
    bool TrackPopup(Form&, const std::string&, std::string&, int&) override { return false; }
    void Beep() override {}
    void Pump() override {}
    // The steady clock does not follow changes to the system time, so due times compared with it
    // do not jump. Only differences between its values mean anything.
    std::int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Built on first use, so an Application constructed during static initialisation can already point
// to it.
PlainBackend& Plain() {
    static PlainBackend backend;
    return backend;
}

}  // namespace

std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

Application::Application() : backend_(&Plain()) {}

Application::~Application() = default;

// Names are keyed in upper case, so lookup ignores ASCII case; registering a name again replaces
// its design.
void Application::RegisterForm(const std::string& name, FormDesign design) {
    designs_[UpperAscii(name)] = std::move(design);
}

bool Application::HasDesign(const std::string& name) const {
    return designs_.count(UpperAscii(name)) != 0;
}

Form* Application::FindForm(const std::string& name) const {
    std::string upper = UpperAscii(name);
    // A form that was reset stays in this list until Unload sweeps it out, hence the test of the
    // loaded flag.
    for (const auto& f : forms_)
        if (f->loaded_ && UpperAscii(f->name()) == upper) return f.get();
    return nullptr;
}

// Returns a snapshot, so a caller can loop over it while handlers add forms to the list or remove
// them.
std::vector<Form*> Application::Forms() const {
    std::vector<Form*> all;
    for (const auto& f : forms_)
        if (f->loaded_) all.push_back(f.get());
    return all;
}

Form& Application::Create(const std::string& name) {
    forms_.push_back(std::make_unique<Form>(*this, name));
    Form& form = *forms_.back();
    // Set before the design runs, so FindForm already sees the form and a nested LoadForm of the
    // same name returns it instead of building a second one.
    form.loaded_ = true;
    return form;
}

Form& Application::LoadForm(const std::string& name) {
    if (Form* form = FindForm(name)) return *form;
    auto design = designs_.find(UpperAscii(name));
    if (design == designs_.end()) throw UiError(ErrorUnknownKind, name + ": no form of that name");
    Form& form = Create(name);
    try {
        design->second(form);
    } catch (...) {
        // The half-built form stops counting as loaded but keeps its place in the list; the next
        // Unload that completes moves it out.
        form.ResetForUnload();
        throw;
    }
    // Raised after the design has run, because the design is what installs the handler.
    form.Raise("Load", form.events.Load);
    return form;
}

Form& Application::NewForm(const std::string& name) {
    if (FindForm(name) != nullptr)
        throw UiError(ErrorInvalidValue, name + ": a form of that name is loaded");
    return Create(name);
}

Form* Application::mdi_parent() const {
    for (const auto& f : forms_)
        if (f->loaded_ && f->is_mdi_parent) return f.get();
    return nullptr;
}

// Works in two rounds: QueryUnload goes to the MDI children and then the form, and only when
// nobody cancels does Unload go round in the same order. A form that is already unloaded reports
// success without events.
bool Application::Unload(Form& form, int mode) {
    if (!form.loaded_) return true;
    if (form.is_mdi_parent) {
        // Every child may refuse before the parent is asked.
        for (Form* child : Forms()) {
            if (!child->mdi_child) continue;
            bool cancel = false;
            Trace(*child, nullptr, "QueryUnload");
            if (child->events.QueryUnload) child->events.QueryUnload(cancel, UnloadMdiParent);
            if (cancel) return false;
        }
    }
    bool cancel = false;
    Trace(form, nullptr, "QueryUnload");
    if (form.events.QueryUnload) form.events.QueryUnload(cancel, mode);
    if (cancel) return false;
    if (form.is_mdi_parent) {
        for (Form* child : Forms()) {
            if (!child->mdi_child) continue;
            bool child_cancel = false;
            Trace(*child, nullptr, "Unload");
            if (child->events.Unload) child->events.Unload(child_cancel);
            if (child_cancel) return false;
            child->ResetForUnload();
            backend_->FormChanged(*child);
        }
    }
    Trace(form, nullptr, "Unload");
    // The flag is still false here, since a cancelled QueryUnload has already returned.
    if (form.events.Unload) form.events.Unload(cancel);
    if (cancel) return false;
    form.ResetForUnload();
    backend_->FormChanged(form);
    if (active_ == &form) active_ = nullptr;
    // Sweeps out every form no longer loaded, MDI children included. The objects move to the
    // waiting list instead of being destroyed, because the handler that asked for the unload may
    // belong to one of them.
    for (auto it = forms_.begin(); it != forms_.end();) {
        if (!(*it)->loaded_) {
            if (active_ == it->get()) active_ = nullptr;
            unloaded_.push_back(std::move(*it));
            it = forms_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// Raises neither QueryUnload nor Unload, and destroys the forms before returning, so it must not
// be called from a form's own handler.
void Application::UnloadAll() {
    for (auto& f : forms_) {
        f->ResetForUnload();
        // A window of the form must go before the form does.
        backend_->FormChanged(*f);
        unloaded_.push_back(std::move(f));
    }
    forms_.clear();
    active_ = nullptr;
    unloaded_.clear();
}

void Application::CollectUnloaded() {
    unloaded_.clear();
}

void Application::Activated(Form* form) {
    // The active form is switched before either event, so both handlers already see the new one.
    // Activating the same form again raises Activate without Deactivate.
    Form* previous = std::exchange(active_, form);
    if (previous != nullptr && previous != form && previous->loaded_)
        previous->Raise("Deactivate", previous->events.Deactivate);
    if (form != nullptr) form->Raise("Activate", form->events.Activate);
}

// Null brings back the plain backend, so the pointer is never null.
void Application::SetBackend(UiBackend* backend) {
    backend_ = backend != nullptr ? backend : &Plain();
}

void Application::SetScreenPixels(int width, int height) {
    if (width <= 0 || height <= 0)
        throw UiError(ErrorInvalidValue, "Screen: a size must be positive");
    screen_width_ = width * TwipsPerPixel;
    screen_height_ = height * TwipsPerPixel;
}

// The time is read once, so ticks that fall due while handlers run wait for the next call. The
// pass limit ends a call whose handlers keep making timers due.
void Application::RunTimers() {
    std::int64_t now = Now();
    // Each pass runs the earliest due timer; a handler may load, unload or change timers.
    for (int guard = 0; guard < 100000; ++guard) {
        Timer* next = nullptr;
        for (Form* form : Forms()) {
            for (Control* c : form->Controls()) {
                if (c->kind() != ControlKind::Timer) continue;
                auto* timer = static_cast<Timer*>(c);
                // An interval of 0 counts as off; its due time would never move forward.
                if (!timer->enabled() || timer->interval() == 0 || timer->due > now) continue;
                // The strict comparison lets the first timer found win when two are due at the
                // same moment.
                if (next == nullptr || timer->due < next->due) next = timer;
            }
        }
        if (next == nullptr) return;
        // Advanced before the handler runs, so a DoEvents inside it does not repeat this tick.
        // Adding the interval to the old due time makes up missed ticks: due at 100 with interval
        // 100 and the clock at 350, the timer fires for 100, 200 and 300 and is left due at 400.
        next->due += next->interval();
        next->Raise("Timer", next->events.Timer);
    }
}

void Application::DoEvents() {
    backend_->Pump();
    RunTimers();
}

void Application::Trace(const Form& form, const Control* control, std::string_view event) const {
    if (trace_) trace_(form, control, event);
}

// The installed backend is kept; only forms, designs, screen size, pointer and trace go back to
// their starting state.
void Application::Reset() {
    UnloadAll();
    designs_.clear();
    screen_width_ = 1024 * TwipsPerPixel;
    screen_height_ = 768 * TwipsPerPixel;
    mouse_pointer_ = PointerDefault;
    trace_ = nullptr;
}

Application& App() {
    static Application app;
    return app;
}

}  // namespace quorin::ui
