// Link clients and sources of forms on top of the hub's conversations.
#include "platform/dde/form_links.h"

#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::dde {

namespace {

std::string ControlText(const ui::Control& c) {
    if (c.kind() == ui::ControlKind::TextBox) return static_cast<const ui::TextBox&>(c).text();
    return c.caption;
}

// The link of a box whose LinkMode was set by name; owned by the box.
struct BoundLink : ui::LinkBinding {
    // The callbacks keep a reference to the box, which holds because the box owns this object
    // through link_binding and so outlives it.
    explicit BoundLink(ui::TextBox& box) : link(box) {
        ui::Control& c = box;
        link.LinkOpen = [&c] { c.Raise("LinkOpen", c.events.LinkOpen); };
        link.LinkClose = [&c] { c.Raise("LinkClose", c.events.LinkClose); };
        link.LinkNotify = [&c] { c.Raise("LinkNotify", c.events.LinkNotify); };
        // A failure while the mode is being set is the set's error, not an event.
        link.LinkError = [&c, this](int number) {
            if (setting) return;
            c.Raise("LinkError", [&c, number] {
                if (c.events.LinkError) c.events.LinkError(number);
            });
        };
    }
    ControlLink link;
    bool setting = false;
};

// Gets the value for a box's LinkMode. The binding is made at the first mode other than 0 and then
// stays with the box, even when the mode goes back to 0, so later sets reuse it. A box that never
// had one only records mode 0.
int OpenOrCloseLink(ui::TextBox& box, int mode) {
    auto* bound = dynamic_cast<BoundLink*>(box.link_binding.get());
    if (bound == nullptr) {
        if (mode == ModeNone) {
            box.link_mode = ModeNone;
            return 0;
        }
        auto made = std::make_unique<BoundLink>(box);
        bound = made.get();
        box.link_binding = std::move(made);
    }
    // Copied at every set, because ControlLink reads the box's topic and item only in its
    // constructor. A new LinkTopic or LinkItem therefore takes effect at the next set of LinkMode.
    bound->link.topic = box.link_topic;
    bound->link.item = box.link_item;
    bound->setting = true;
    const int result = bound->link.SetMode(mode);
    bound->setting = false;
    return result;
}

}  // namespace

void BindFormLinks() {
    ui::SetLinkModeHandler(OpenOrCloseLink);
}

// Only a text box brings its own topic and item. For other controls they start empty, and SetMode
// answers ErrorNoAnswer until the topic is filled in.
ControlLink::ControlLink(ui::Control& control) : control_(control) {
    if (control.kind() == ui::ControlKind::TextBox) {
        const auto& box = static_cast<const ui::TextBox&>(control);
        topic = box.link_topic;
        item = box.link_item;
    }
}

ControlLink::~ControlLink() = default;

std::string ControlLink::Text() const {
    return ControlText(control_);
}

int ControlLink::Fail(int number) {
    if (LinkError) LinkError(number);
    return number;
}

// Puts arriving data into the control and sees that Change is raised once. The text box case
// returns early because SetText raises Change itself; the others reach the Raise at the end. A
// picture that fails to load goes to LinkError and raises no Change.
void ControlLink::Take(const std::string& data) {
    switch (control_.kind()) {
        case ui::ControlKind::TextBox:
            static_cast<ui::TextBox&>(control_).SetText(data);
            return;
        case ui::ControlKind::PictureBox:
            try {
                static_cast<ui::PictureBox&>(control_).LoadFile(data);
            } catch (const std::exception&) {
                Fail(ErrorRefused);
                return;
            }
            break;
        default:
            // A caption that already equals the data raises no Change.
            if (control_.caption == data) return;
            control_.caption = data;
            break;
    }
    control_.Raise("Change", control_.events.Change);
}

// Closes the old conversation before opening a new one, so setting the current mode again
// reconnects. A mode outside 0 to 3 is refused before the old link is touched. The new
// conversation stays in a local variable until each step that can fail has passed, so a failure
// simply drops it.
int ControlLink::SetMode(int mode) {
    if (mode < ModeNone || mode > ModeNotify) return Fail(ErrorRefused);
    if (conversation_) {
        // Read before the reset, since the object is gone afterwards. A conversation that is no
        // longer open raises no LinkClose here.
        const bool had = conversation_->open();
        conversation_.reset();
        if (had && LinkClose) LinkClose();
    }
    // Set to none before anything is tried, so each failing return below leaves both the link and
    // the box at mode 0.
    mode_ = ModeNone;
    if (control_.kind() == ui::ControlKind::TextBox)
        static_cast<ui::TextBox&>(control_).link_mode = ModeNone;
    if (mode == ModeNone) return 0;
    // The first bar splits the name: "server|Test" has it at 6, giving service "server" and topic
    // "Test". Further bars stay in the topic.
    const std::size_t bar = topic.find('|');
    if (bar == std::string::npos) return Fail(ErrorNoAnswer);
    auto conversation = std::make_unique<Conversation>();
    if (const int r = conversation->Open(topic.substr(0, bar), topic.substr(bar + 1)); r != 0)
        return Fail(r);
    // With an empty item, automatic and notify modes open the conversation but ask for no updates.
    if (mode != ModeManual && !item.empty()) {
        std::string data;
        const int r = conversation->Advise(
            item, mode == ModeNotify ? LinkKind::Notify : LinkKind::Automatic, &data, timeout);
        if (r != 0) return Fail(r);
        // Only automatic mode shows the first value. This runs before conversation_ and mode_ are
        // set, so a Change handler called from here still sees mode 0, and a Poke from it gets
        // ErrorNoConversation.
        if (mode == ModeAutomatic) Take(data);
    }
    // The item is compared when the update arrives, ignoring ASCII case. If `item` is changed
    // while the link is open, updates for the old name are dropped until SetMode runs again.
    conversation->on_update = [this](const std::string& changed, const std::string& data,
                                     bool notice) {
        if (notice) {
            if (LinkNotify) LinkNotify();
        } else if (changed == item || ui::UpperAscii(changed) == ui::UpperAscii(item)) {
            Take(data);
        }
    };
    // Does not reset conversation_, because this function is stored inside that object and would
    // be destroyed while running. Execute, Poke and Request test open() instead.
    conversation->on_close = [this] {
        mode_ = ModeNone;
        if (control_.kind() == ui::ControlKind::TextBox)
            static_cast<ui::TextBox&>(control_).link_mode = ModeNone;
        if (LinkClose) LinkClose();
    };
    conversation_ = std::move(conversation);
    mode_ = mode;
    if (control_.kind() == ui::ControlKind::TextBox) {
        auto& box = static_cast<ui::TextBox&>(control_);
        // Written back so that the box shows the topic and item in use, also when they were set on
        // the link and not on the box.
        box.link_topic = topic;
        box.link_item = item;
        box.link_mode = mode;
    }
    if (LinkOpen) LinkOpen();
    return 0;
}

int ControlLink::Execute(const std::string& command) {
    if (!conversation_ || !conversation_->open()) return Fail(ErrorNoConversation);
    const int r = conversation_->Execute(command, timeout);
    return r ? Fail(r) : 0;
}

int ControlLink::Poke() {
    if (!conversation_ || !conversation_->open()) return Fail(ErrorNoConversation);
    const int r = conversation_->Poke(item, Text(), timeout);
    return r ? Fail(r) : 0;
}

// The answer goes through Take, so it raises Change as an update does. On failure the control
// keeps its value.
int ControlLink::Request() {
    if (!conversation_ || !conversation_->open()) return Fail(ErrorNoConversation);
    std::string data;
    const int r = conversation_->Request(item, data, timeout);
    if (r) return Fail(r);
    Take(data);
    return 0;
}

FormSource::FormSource(ui::Form& form) : form_(form) {}

// The topic goes first, because its handlers in the hub point to this object. The form must still
// exist, since Unfollow looks up its controls.
FormSource::~FormSource() {
    if (!topic_.empty()) Dde().RemoveTopic(topic_);
    Unfollow();
}

// A non-empty topic_ means the form is being served. Setting mode 1 again removes the old topic
// first, so a changed LinkTopic is picked up.
int FormSource::SetMode(int mode) {
    if (mode != ModeNone && mode != ModeAutomatic) return ErrorRefused;
    if (!topic_.empty()) {
        Dde().RemoveTopic(topic_);
        topic_.clear();
        Unfollow();
    }
    form_.link_mode = ModeNone;
    if (mode == ModeNone) return 0;
    if (!Dde().serving() || form_.link_topic.empty()) return ErrorNoAnswer;
    TopicHandlers h;
    h.open = [this](int) {
        bool cancel = false;
        if (LinkOpen) LinkOpen(cancel);
        return !cancel;
    };
    h.execute = [this](const std::string& text) { return form_.LinkExecute(text); };
    h.request = [this](const std::string& item, std::string& data) {
        const ui::Control* c = form_.Find(item);
        if (!c) return false;
        data = ControlText(*c);
        return true;
    };
    h.poke = [this](const std::string& item, const std::string& data) {
        ui::Control* c = form_.Find(item);
        if (!c) {
            // A client poking an item the form does not have: refused, and the form is told.
            if (LinkError) LinkError(ErrorRefused);
            return false;
        }
        if (c->kind() == ui::ControlKind::TextBox) {
            static_cast<ui::TextBox*>(c)->SetText(data);  // raises Change, which updates links
        } else {
            // Follow wraps text boxes only, so for other controls the hub has to be told here.
            c->caption = data;
            c->Raise("Change", c->events.Change);
            Changed(*c);
        }
        return true;
    };
    h.close = [this](int) {
        if (LinkClose) LinkClose();
    };
    topic_ = form_.link_topic;
    Dde().SetTopic(topic_, std::move(h));
    form_.link_mode = ModeAutomatic;
    Follow();
    return 0;
}

void FormSource::Changed(const ui::Control& control) {
    if (!topic_.empty()) Dde().ItemChanged(topic_, control.name());
}

// Wraps the Change handler of each text box present now; boxes added later are not followed. The
// form's own handler runs first, then clients are told. Code that assigns events.Change while the
// form is served replaces the wrapper and stops the updates of that box.
void FormSource::Follow() {
    for (ui::Control* c : form_.Controls()) {
        if (c->kind() != ui::ControlKind::TextBox) continue;
        followed_[c] = c->events.Change;
        c->events.Change = [this, c, original = c->events.Change] {
            if (original) original();
            Changed(*c);
        };
    }
}

void FormSource::Unfollow() {
    for (auto& [control, original] : followed_)
        if (form_.Find(control->name(), control->index()) == control)
            control->events.Change = original;
    // Emptied so that a second call does nothing: the destructor calls this even after SetMode has
    // stopped the source.
    followed_.clear();
}

}  // namespace quorin::dde
