// The widgets of the control kinds: for each kind, how its widget is made and how it is set
// from the model's fields (one entry a kind, chosen by KindOf). What every kind shares (place,
// font, colours, visibility) is the window mirror's.
#pragma once

#include <QPoint>
#include <functional>

#include "platform/ui/ui_types.h"

class QObject;
class QTableView;
class QTreeWidget;
class QWidget;

namespace quorin::ui {
class Control;
class Form;
class Spread;
class TreeView;
}  // namespace quorin::ui

namespace quorin::ui::qt {

// What the widgets need of the window mirror that holds them.
class WidgetHost {
  public:
    // The object's input (mouse, keys) is the control's.
    virtual void Register(QObject* object, Control& control) = 0;
    // Runs what a Qt signal reported as the user's act on the form, then sets the windows
    // again from the model.
    virtual void Act(Form& form, const std::function<void()>& act) = 0;

  protected:
    ~WidgetHost() = default;
};

struct WidgetKind {
    // Makes the control's widget, with its parts, under `parent`; the mirror registers the
    // widget itself.
    QWidget* (*make)(Control& control, QWidget* parent, WidgetHost& host);
    // Sets the widget from the fields of the control's kind.
    void (*mirror)(Control& control, QWidget& widget, WidgetHost& host);
    // A left click released inside `target` (the widget or one of its registered parts) at
    // `at`, with the click's shift state; `still_there` tells whether the control outlived
    // what the click has raised so far.
    void (*click)(Control& control, QObject& target, QPoint at, int shift,
                  const std::function<bool()>& still_there);
    // A mouse button pressed on `target`, after the control's MouseDown.
    void (*press)(Control& control, QObject& target, QPoint at, int button,
                  const std::function<bool()>& still_there);
    // A double click on `target`: the control's DblClick unless its kind opens what is there.
    void (*double_click)(Control& control, QObject& target, QPoint at);
};

// The entry for the control's kind and the properties that decide its widget (a multi-line
// text box is a plain-text editor).
const WidgetKind& KindOf(const Control& control);

// Whether the widget is the one the control's properties ask for (a multi-line text box, a
// combo box with an editable text); when not, the widget is made again.
bool WidgetFits(const Control& control, const QWidget& widget);

// A colour given as red, green and blue paints the widget; a system colour (the high bit) is
// the desktop's own, which the widget's palette already is.
void MirrorColours(Color back_color, Color fore_color, QWidget& widget);

// A click on a tree's node chooses it; on the branch mark left of it, opens or closes it.
void ClickNode(TreeView& model, QTreeWidget& tree, QPoint at);

// A click on a combo cell that became the active one drops its list; the item chosen goes to
// the model.
void DropComboCell(Spread& sheet, QTableView& table, int col, int row);

}  // namespace quorin::ui::qt
