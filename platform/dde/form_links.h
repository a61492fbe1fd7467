// The forms' links: a text box, label or picture box as the client of another program's item
// (LinkTopic "service|topic", LinkItem, LinkMode 0 none, 1 automatic, 2 manual, 3 notify,
// LinkTimeout; LinkExecute, LinkPoke, LinkRequest), and a form as a source whose items are its
// controls' names. Built on the forms layer without changing it: a source follows its text
// boxes' Change events, and gives them back when it stops.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/dde/dde.h"
#include "platform/ui/form.h"

namespace quorin::dde {

enum LinkModeValue : int { ModeNone = 0, ModeAutomatic = 1, ModeManual = 2, ModeNotify = 3 };

// A control as a link client. Data arriving sets the text box's Text, the label's Caption
// (Change is raised) or loads the picture box from the file the data names.
class ControlLink {
  public:
    explicit ControlLink(ui::Control& control);
    ~ControlLink();
    ControlLink(const ControlLink&) = delete;
    ControlLink& operator=(const ControlLink&) = delete;

    ui::Control& control() const { return control_; }
    std::string topic;  // "service|topic"
    std::string item;
    int timeout = DefaultTimeoutTenths;  // LinkTimeout, tenths of a second

    int mode() const { return mode_; }
    // Opens the conversation (and the link) for modes 1 to 3, closes it for 0: 0, or the error
    // number (the mode stays 0 then).
    int SetMode(int mode);
    // 0, or the error number; LinkPoke sends the control's text, LinkRequest fetches the item.
    int Execute(const std::string& command);
    int Poke();
    int Request();

    std::function<void()> LinkOpen, LinkClose, LinkNotify;
    std::function<void(int number)> LinkError;

  private:
    void Take(const std::string& data);
    std::string Text() const;
    int Fail(int number);

    ui::Control& control_;
    int mode_ = ModeNone;
    std::unique_ptr<Conversation> conversation_;
};

// Makes a text box's LinkMode, set by name (Control::Set, form descriptions, the driver), open
// and close its link with the box's LinkTopic and LinkItem; the link raises the box's
// LinkOpen, LinkClose, LinkNotify and LinkError events. A link that cannot be opened refuses
// the set with its error number.
void BindFormLinks();

// A form as a link source under its LinkTopic while its LinkMode is 1.
class FormSource {
  public:
    explicit FormSource(ui::Form& form);
    ~FormSource();
    FormSource(const FormSource&) = delete;
    FormSource& operator=(const FormSource&) = delete;

    // Starts (1) or stops (0) serving the form's LinkTopic; the hub must be serving. 0, or an
    // error number.
    int SetMode(int mode);
    int mode() const { return form_.link_mode; }
    // A control whose value changed without a Change event (a label's caption).
    void Changed(const ui::Control& control);

    std::function<void(bool& cancel)> LinkOpen;
    std::function<void()> LinkClose;
    // A client poked an item the form does not have (285).
    std::function<void(int number)> LinkError;

  private:
    void Follow();
    void Unfollow();
    ui::Form& form_;
    std::string topic_;
    std::map<ui::Control*, std::function<void()>> followed_;  // the handlers given back
};

}  // namespace quorin::dde
