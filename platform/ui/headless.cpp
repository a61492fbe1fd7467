// The headless backend: every question goes to the driver's queues, modal forms to their
// handlers, and the clock is the driver's.
#include "platform/ui/headless.h"

#include <algorithm>
#include <utility>

#include "platform/ui/grid.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/spread.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::ui {

// Answers in the user's place: a question from the program is met from a queue that the test
// filled on the driver beforehand, in the order it was filled, and a modal form by its name. A
// question with nothing queued is reported through Fail and the call still returns, so the program
// runs on instead of waiting. Answers are taken off as they are used, and the driver's destructor
// reports those left. Pump and Now stand in for the message loop and the clock, which Advance
// moves.
class UiDriver::Backend : public UiBackend {
  public:
    explicit Backend(UiDriver& driver) : driver_(driver) {}

    // Runs the first handler queued under the form's name, ASCII case ignored, in place of a modal
    // loop. One handler serves one showing, so a form shown twice needs two.
    void RunModal(Form& form) override {
        auto& handlers = driver_.modal_handlers_;
        auto it = std::find_if(handlers.begin(), handlers.end(), [&](const auto& h) {
            return UpperAscii(h.first) == UpperAscii(form.name());
        });
        if (it == handlers.end()) {
            driver_.Fail("modal form " + form.name() + " shown with no handler");
            form.Hide();
            return;
        }
        // Taken off the list before it runs: the handler may show another modal form or queue a
        // handler, which would make the iterator invalid, and a second showing from inside it must
        // find the next handler, not this one.
        auto handler = std::move(it->second);
        handlers.erase(it);
        handler(form);
        // The handler is expected to hide or unload the form. One left visible is reported and
        // hidden, so that the program does not go on with a modal form still open.
        if (form.loaded() && form.visible()) {
            driver_.Fail("modal form " + form.name() + " left open");
            form.Hide();
        }
    }

    int MessageBox(const std::string& text, const std::string& title,
                   std::uint32_t style) override {
        // The default answer for the style stands until a queued one replaces it, so an unexpected
        // box is reported, recorded and still answered.
        ShownBox box{text, title, style, platform::DefaultAnswer(style)};
        auto& answers = driver_.box_answers_;
        if (answers.empty()) {
            driver_.Fail("unexpected box \"" + title + "\": " + text);
        } else {
            box_answer_type next = answers.front();
            answers.pop_front();
            // The expected text is a case-sensitive part of the message, not of the title; an
            // empty one skips the test. A mismatch is reported but the queued answer is still
            // given.
            if (!next.expect.empty() && text.find(next.expect) == std::string::npos)
                driver_.Fail("box \"" + text + "\" does not say \"" + next.expect + "\"");
            box.answer = next.answer;
        }
        driver_.boxes_.push_back(box);
        return box.answer;
    }

    FileDialogAnswer ChooseFile(const FileDialogRequest& request) override {
        driver_.file_requests_.push_back(request);
        dialog_answer_type answer;
        if (!driver_.NextDialog(dialog_answer_type::File, answer,
                                "file dialog \"" + request.title + "\""))
            return {};
        if (answer.file.filter_index == 0) answer.file.filter_index = request.filter_index;
        return answer.file;
    }

    bool ChooseColor(Color& color, long) override {
        dialog_answer_type answer;
        // On a cancel, or with no fitting answer queued, color keeps the caller's value. The font
        // and print dialogs leave theirs alone in the same way.
        if (!driver_.NextDialog(dialog_answer_type::Color, answer, "colour dialog")) return false;
        color = answer.color;
        return true;
    }

    bool ChooseFont(Font& font, Color& color, long) override {
        dialog_answer_type answer;
        if (!driver_.NextDialog(dialog_answer_type::Font, answer, "font dialog")) return false;
        font = answer.font;
        color = answer.color;
        return true;
    }

    bool ChoosePrint(PrintSettings& settings, long) override {
        dialog_answer_type answer;
        if (!driver_.NextDialog(dialog_answer_type::Print, answer, "print dialog")) return false;
        // The answer replaces the whole of settings, so the old destination is saved first and put
        // back when the test left it empty.
        std::string destination = settings.destination;
        settings = answer.print;
        if (settings.destination.empty()) settings.destination = destination;
        return true;
    }

    bool TrackPopup(Form& form, const std::string& menu, std::string& item, int& index) override {
        auto& answers = driver_.popup_answers_;
        if (answers.empty()) {
            driver_.Fail("unexpected popup menu " + form.name() + "." + menu);
            return false;
        }
        std::tie(item, index) = answers.front();
        answers.pop_front();
        return true;
    }

    void Beep() override { ++driver_.beeps_; }

    // Runs the idle actions once each and keeps those that return false. The list is moved out
    // first, since an action may call OnIdle and grow the vector being walked.
    void Pump() override {
        // An action may add actions; each runs once per pump until it is done.
        auto actions = std::move(driver_.idle_actions_);
        driver_.idle_actions_.clear();
        std::vector<std::function<bool()>> kept;
        for (auto& action : actions)
            if (!action()) kept.push_back(std::move(action));
        // New actions go behind the unfinished ones and wait for the next pump: if A is unfinished
        // and B finishes after adding C, the list becomes A, C.
        for (auto& added : driver_.idle_actions_)
            kept.push_back(std::move(added));
        driver_.idle_actions_ = std::move(kept);
    }

    std::int64_t Now() override { return driver_.now_; }

  private:
    UiDriver& driver_;
};

// Backend's constructor just stores the reference, so it can be given *this while the driver is
// still being built. The application object is shared, so its present backend is remembered for
// the destructor before this one goes in.
UiDriver::UiDriver() : backend_(std::make_unique<Backend>(*this)) {
    App().Reset();
    previous_ = &App().backend();
    App().SetBackend(backend_.get());
}

UiDriver::~UiDriver() {
    if (!box_answers_.empty())
        Fail("box answers never used: " + std::to_string(box_answers_.size()));
    if (!dialog_answers_.empty())
        Fail("dialog answers never used: " + std::to_string(dialog_answers_.size()));
    if (!modal_handlers_.empty())
        Fail("modal form " + modal_handlers_.front().first + " never shown");
    if (!popup_answers_.empty()) Fail("popup answers never used");
    // Forms are unloaded while this backend is still installed, so a question asked during
    // unloading comes here. After that the backend must be taken out, because it dies with the
    // driver.
    App().UnloadAll();
    App().SetBackend(previous_ == backend_.get() ? nullptr : previous_);
    App().Reset();
}

void UiDriver::SetFailureSink(FailureSink sink) {
    sink_ = std::move(sink);
}

// Records and returns unless the sink throws, so callers still have to return or throw themselves.
void UiDriver::Fail(const std::string& what) {
    failures_.push_back(what);
    if (sink_) sink_(what);
}

Form& UiDriver::FindForm(const std::string& name) {
    if (Form* form = App().FindForm(name)) return *form;
    Fail("no loaded form " + name);
    throw UiError(ErrorUnknownKind, name + ": no loaded form of that name");
}

Control& UiDriver::Find(const std::string& form, const std::string& control, int index) {
    Form& f = FindForm(form);
    if (Control* c = f.Find(control, index)) return *c;
    std::string what = form + "." + control + (index >= 0 ? "(" + std::to_string(index) + ")" : "");
    Fail("no control " + what);
    return f.Get(control, index);
}

// Guards the simulated acts: a user could not reach a control on a form that is not shown, or one
// that is disabled or hidden. It throws as well as reporting, so the act that follows in the
// caller does not happen.
void UiDriver::CheckActive(const Control& control, const char* act) {
    if (!control.form().loaded() || !control.form().visible()) {
        Fail(std::string("cannot ") + act + " " + control.Path() + ": its form is not shown");
        throw UiError(ErrorInvalidCall, control.Path() + ": form not shown");
    }
    if (!control.EffectivelyEnabled() || !control.EffectivelyVisible()) {
        Fail(std::string("cannot ") + act + " " + control.Path() + ": it is disabled or hidden");
        throw UiError(ErrorInvalidCall, control.Path() + ": disabled or hidden");
    }
}

void UiDriver::Focus(Control& control) {
    CheckActive(control, "focus");
    // A control that cannot take the focus is passed over without a report, so keys sent by Type
    // then go to the form with its focus unchanged.
    if (control.CanTakeFocus()) control.form().SetFocus(control);
}

void UiDriver::Mouse(Control& control, int button, int shift, int x, int y) {
    CheckActive(control, "click");
    control.UserMouseDown(button, shift, x, y);
    control.UserMouseUp(button, shift, x, y);
}

void UiDriver::MoveMouse(Control& control, int buttons, int shift, int x, int y) {
    CheckActive(control, "move over");
    control.UserMouseMove(buttons, shift, x, y);
}

void UiDriver::MoveMouse(Form& form, int buttons, int shift, int x, int y) {
    if (!form.loaded() || !form.visible()) {
        Fail("cannot move over " + form.name() + ": it is not shown");
        throw UiError(ErrorInvalidCall, form.name() + ": form not shown");
    }
    form.UserMouseMove(buttons, shift, x, y);
}

void UiDriver::Click(Control& control) {
    CheckActive(control, "click");
    if (control.kind() == ControlKind::Menu) {
        control.Raise("Click", control.events.Click);
        return;
    }
    Mouse(control, LeftButton, 0, 0, 0);
    control.UserClick();
}

void UiDriver::DoubleClick(Control& control) {
    Click(control);
    control.Raise("DblClick", control.events.DblClick);
    // The second press is the double click; its release is a MouseUp of its own.
    control.UserMouseUp(LeftButton, 0, 0, 0);
}

// Small letters share the key code of their capital, so 'a' gives 65. Digits and the space are
// their own codes, and 0 means that the character has no key code here.
int KeyCodeOfChar(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return c;
    return 0;
}

// shift holds the prefix keys pressed before the text and applies to its first character, after
// which it is cleared. Capitals add ShiftKey by themselves.
std::vector<KeyStroke> StrokesOfText(const std::string& utf8, int shift) {
    std::vector<KeyStroke> strokes;
    std::string model = ToModelText(utf8);
    bool dbcs = ModelCodePage() != 1252;
    for (std::size_t i = 0; i < model.size(); ++i) {
        auto c = static_cast<unsigned char>(model[i]);
        int ascii = c;
        // With a code page other than 1252, a byte from 0x81 up joins the next into one character:
        // 0x82 and 0xA0 become 0x82A0. The ++i keeps the second byte from being typed again, and
        // the size test covers such a byte at the very end.
        if (dbcs && c >= 0x81 && i + 1 < model.size())
            ascii = (c << 8) | static_cast<unsigned char>(model[++i]);
        int code = ascii <= 255 ? KeyCodeOfChar(static_cast<unsigned char>(ascii)) : 0;
        int s = shift | ((c >= 'A' && c <= 'Z') ? ShiftKey : 0);
        // With Ctrl or Alt held the stroke carries no character: "c" with CtrlKey gives key code
        // 67 and ascii 0.
        if ((shift & (CtrlKey | AltKey)) != 0) ascii = 0;
        strokes.push_back({code, s, ascii});
        shift = 0;
    }
    return strokes;
}

namespace {

struct named_key_type {
    const char* name;
    int code;
    int ascii;
};

// Names must be in capitals, because ParseKeys capitalises what it read before comparing.
constexpr named_key_type NamedKeys[] = {
    {"ENTER", KeyReturn, 13}, {"ESC", KeyEscape, 27},   {"ESCAPE", KeyEscape, 27},
    {"TAB", KeyTab, 9},       {"BS", KeyBack, 8},       {"BACKSPACE", KeyBack, 8},
    {"DEL", KeyDelete, 0},    {"DELETE", KeyDelete, 0}, {"UP", KeyUp, 0},
    {"DOWN", KeyDown, 0},     {"LEFT", KeyLeft, 0},     {"RIGHT", KeyRight, 0},
    {"F1", KeyF1, 0},         {"F2", KeyF1 + 1, 0},     {"F3", KeyF1 + 2, 0},
    {"F4", KeyF1 + 3, 0},     {"F5", KeyF1 + 4, 0},     {"F6", KeyF1 + 5, 0},
    {"F7", KeyF1 + 6, 0},     {"F8", KeyF1 + 7, 0},     {"F9", KeyF1 + 8, 0},
    {"F10", KeyF1 + 9, 0},    {"SPACE", KeySpace, 32},  {"INSERT", KeyInsert, 0},
    {"INS", KeyInsert, 0},    {"HOME", KeyHome, 0},     {"END", KeyEnd, 0},
};

// Turns key text into strokes: +, ^ and % are Shift, Ctrl and Alt for the next stroke and add up,
// ~ is Enter, {NAME} a named key, the rest plain characters. An unclosed brace ends the parsing
// with the strokes read so far; an unknown name is reported and left out.
std::vector<KeyStroke> ParseKeys(const std::string& keys, UiDriver& driver) {
    std::vector<KeyStroke> strokes;
    int shift = 0;
    auto push_text = [&](const std::string& utf8) {
        for (const KeyStroke& stroke : StrokesOfText(utf8, shift))
            strokes.push_back(stroke);
        shift = 0;
    };
    for (std::size_t i = 0; i < keys.size();) {
        char c = keys[i];
        if (c == '+' || c == '^' || c == '%') {
            shift |= c == '+' ? ShiftKey : c == '^' ? CtrlKey : AltKey;
            ++i;
        } else if (c == '~') {
            strokes.push_back({KeyReturn, shift, 13});
            shift = 0;
            ++i;
        } else if (c == '{') {
            // The search starts two past the opening brace so that {}} names the closing brace: at
            // i = 0 it finds index 2, and the name is the one character at index 1.
            std::size_t close = keys.find('}', i + 2);
            if (close == std::string::npos) {
                driver.Fail("unclosed key name in \"" + keys + "\"");
                return strokes;
            }
            std::string name = UpperAscii(keys.substr(i + 1, close - i - 1));
            i = close + 1;
            bool found = false;
            for (const auto& k : NamedKeys) {
                if (name != k.name) continue;
                strokes.push_back({k.code, shift, (shift & (CtrlKey | AltKey)) ? 0 : k.ascii});
                found = true;
                break;
            }
            if (!found) {
                // A single character in braces is typed as itself. The name was capitalised, so
                // the character is read back from keys and {a} types "a", not "A".
                if (name.size() == 1)
                    push_text(name == "+" || name == "^" || name == "%" || name == "~" ||
                                      name == "{" || name == "}"
                                  ? name
                                  : keys.substr(close - 1, 1));
                else
                    driver.Fail("unknown key {" + name + "}");
            }
            shift = 0;
        } else {
            // The lead byte gives the length of the UTF-8 sequence, so that StrokesOfText gets a
            // whole character to convert: 0xE3 means three bytes.
            std::size_t len = 1;
            auto lead = static_cast<unsigned char>(c);
            if (lead >= 0xf0)
                len = 4;
            else if (lead >= 0xe0)
                len = 3;
            else if (lead >= 0xc0)
                len = 2;
            push_text(keys.substr(i, len));
            i += len;
        }
    }
    return strokes;
}

}  // namespace

void UiDriver::Keys(Form& form, const std::string& keys) {
    if (!form.loaded() || !form.visible()) {
        Fail("cannot type into " + form.name() + ": it is not shown");
        return;
    }
    for (const auto& stroke : ParseKeys(keys, *this)) {
        // Tested before each stroke because an earlier one may have closed the form; the remaining
        // strokes are then dropped without a report.
        if (!form.loaded() || !form.visible()) break;
        form.SendKey(stroke.code, stroke.shift, stroke.ascii);
    }
}

void UiDriver::Type(Control& control, const std::string& keys) {
    Focus(control);
    Keys(control.form(), keys);
}

void UiDriver::Choose(Control& control, const std::string& item, int shift) {
    int index = -1;
    if (auto* list = dynamic_cast<ListBox*>(&control))
        index = list->FindItem(item);
    else if (auto* tabs = dynamic_cast<TabStrip*>(&control)) {
        for (std::size_t i = 0; i < tabs->tabs.size(); ++i)
            if (UpperAscii(tabs->tabs[i]) == UpperAscii(item)) index = static_cast<int>(i);
    } else if (auto* tree = dynamic_cast<TreeView*>(&control)) {
        ChooseNode(*tree, item);
        return;
    }
    if (index < 0) {
        Fail(control.Path() + " has no item \"" + item + "\"");
        return;
    }
    Choose(control, index, shift);
}

void UiDriver::Choose(Control& control, int index, int shift) {
    CheckActive(control, "choose in");
    Mouse(control, LeftButton, shift, 0, 0);
    // ComboBox is tried before ListBox, so a combo that is also a list still gets its own
    // UserChoose, without the shift state.
    if (auto* combo = dynamic_cast<ComboBox*>(&control))
        combo->UserChoose(index);
    else if (auto* list = dynamic_cast<ListBox*>(&control))
        list->UserChoose(index, shift);
    else if (auto* tabs = dynamic_cast<TabStrip*>(&control)) {
        if (index >= 0 && index < static_cast<int>(tabs->tabs.size()) && !tabs->TabEnabled(index)) {
            Fail(control.Path() + " tab " + std::to_string(index) + " is disabled");
            return;
        }
        tabs->SetTab(index);
    } else if (auto* dirs = dynamic_cast<DirList*>(&control))
        dirs->UserOpen(index);
    else
        Fail(control.Path() + " has no items to choose");
}

void UiDriver::ChooseNode(TreeView& tree, const std::string& key) {
    CheckActive(tree, "choose in");
    if (!tree.HasNode(key)) {
        Fail(tree.Path() + " has no node \"" + key + "\"");
        return;
    }
    Mouse(tree, LeftButton, 0, 0, 0);
    tree.UserClickNode(key);
}

void UiDriver::DropFiles(Form& form, const std::vector<std::string>& paths) {
    if (!form.visible()) {
        Fail(form.name() + " is not shown: nothing can be dropped on it");
        return;
    }
    if (!form.events.DropFiles) {
        Fail(form.name() + " takes no dropped files");
        return;
    }
    form.events.DropFiles(paths);
}

void UiDriver::ChooseMenu(Form& form, const std::string& menu, int index) {
    Control& item = Find(form.name(), menu, index);
    if (item.kind() != ControlKind::Menu) {
        Fail(item.Path() + " is not a menu");
        return;
    }
    // The item and every menu it drops from must be enabled and visible.
    for (Control* m = &item; m != nullptr;) {
        if (!m->enabled() || !m->visible) {
            Fail("cannot choose " + item.Path() + ": " + m->Path() + " is disabled or hidden");
            return;
        }
        const std::string& parent = static_cast<Menu*>(m)->parent;
        // Walks up by parent name, so an enabled item below a disabled menu is refused. An empty
        // parent name, or one the form does not find, ends the walk.
        m = parent.empty() ? nullptr : form.Find(parent);
    }
    item.Raise("Click", item.events.Click);
}

void UiDriver::ClickCell(Grid& grid, int row, int col, int shift) {
    CheckActive(grid, "click");
    if (grid.CanTakeFocus() && grid.form().active_control() != &grid) grid.form().SetFocus(grid);
    grid.UserClickCell(row, col, LeftButton, shift);
}

void UiDriver::ClickCell(Spread& sheet, int col, int row, int shift) {
    CheckActive(sheet, "click");
    if (sheet.CanTakeFocus() && sheet.form().active_control() != &sheet)
        sheet.form().SetFocus(sheet);
    sheet.UserClickCell(col, row, shift);
}

void UiDriver::RightClickCell(Spread& sheet, int col, int row) {
    CheckActive(sheet, "right-click");
    sheet.UserRightClickCell(col, row);
}

void UiDriver::Spin(SpinButton& spin, bool up) {
    CheckActive(spin, "spin");
    if (up)
        spin.Up();
    else
        spin.Down();
}

void UiDriver::Close(Form& form) {
    form.Unload(UnloadFromControlMenu);
}

void UiDriver::AnswerBox(int answer, const std::string& expect_text) {
    box_answers_.push_back({answer, expect_text});
}

// File, colour, font and print answers share a single queue, so they must be queued in the order
// in which the dialogs will open.
void UiDriver::AnswerFile(const std::string& file_name, int filter_index) {
    dialog_answer_type a;
    a.kind = dialog_answer_type::File;
    a.file = {false, file_name, filter_index};
    dialog_answers_.push_back(a);
}

// NextDialog looks for a cancel before it compares kinds, so this also ends a dialog of another
// kind.
void UiDriver::CancelFileDialog() {
    dialog_answer_type a;
    a.kind = dialog_answer_type::File;
    a.file.cancelled = true;
    dialog_answers_.push_back(a);
}

void UiDriver::AnswerColor(Color color) {
    dialog_answer_type a;
    a.kind = dialog_answer_type::Color;
    a.color = color;
    dialog_answers_.push_back(a);
}

void UiDriver::AnswerFont(const Font& font, Color color) {
    dialog_answer_type a;
    a.kind = dialog_answer_type::Font;
    a.font = font;
    a.color = color;
    dialog_answers_.push_back(a);
}

void UiDriver::AnswerPrint(const PrintSettings& settings) {
    dialog_answer_type a;
    a.kind = dialog_answer_type::Print;
    a.print = settings;
    dialog_answers_.push_back(a);
}

void UiDriver::CancelDialog() {
    // Relies on Cancel being the kind of a newly made answer.
    dialog_answers_.push_back(dialog_answer_type{});
}

// Takes the next answer off the queue and returns true when it fits the dialog. A cancel returns
// false without a report; a wrong kind is reported and used up as well. Both overwrite answer, so
// callers may read it only after true.
bool UiDriver::NextDialog(dialog_answer_type::Kind kind, dialog_answer_type& answer,
                          const std::string& what) {
    if (dialog_answers_.empty()) {
        Fail("unexpected " + what);
        return false;
    }
    answer = dialog_answers_.front();
    dialog_answers_.pop_front();
    if (answer.kind == dialog_answer_type::Cancel) return false;
    if (answer.kind == dialog_answer_type::File && answer.file.cancelled) return false;
    if (answer.kind != kind) {
        Fail("the answer queued for the next dialog does not fit the " + what);
        return false;
    }
    return true;
}

void UiDriver::AnswerPopup(const std::string& item, int index) {
    popup_answers_.emplace_back(item, index);
}

void UiDriver::OnModal(const std::string& form, std::function<void(Form&)> handler) {
    modal_handlers_.emplace_back(form, std::move(handler));
}

void UiDriver::OnIdle(std::function<bool()> action) {
    idle_actions_.push_back(std::move(action));
}

// Moves the clock forward in steps and runs the timers at each stop. With timers due at 100 and
// 200, Advance(250) from 0 stops at 100, 200 and 250.
void UiDriver::Advance(std::int64_t milliseconds) {
    if (milliseconds < 0) {
        Fail("the clock cannot go back");
        return;
    }
    std::int64_t end = now_ + milliseconds;
    // Step to each due timer so that each runs at its own time, in order.
    while (true) {
        std::int64_t next = end;
        // Forms and controls are gathered afresh in each step, since a timer's code may open or
        // close forms or switch timers.
        for (Form* form : App().Forms())
            for (Control* c : form->Controls()) {
                if (c->kind() != ControlKind::Timer) continue;
                auto* timer = static_cast<Timer*>(c);
                // Taking just the timers due later than now_ makes each further step move forward.
                // One due exactly at end needs no stop of its own, as the last step lands there.
                if (timer->enabled() && timer->interval() > 0 && timer->due > now_ &&
                    timer->due < next)
                    next = timer->due;
            }
        now_ = next;
        App().RunTimers();
        // Tested after RunTimers, so timers due at the end run too, and Advance(0) still gives
        // RunTimers one call.
        if (now_ >= end) break;
    }
}

}  // namespace quorin::ui
