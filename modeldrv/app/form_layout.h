// Laying out the driver's dialogs in twips: a control at its place, a command button, and the
// dialog centred across and a quarter of the free height down.
#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include "modeldrv/core/display_requests.h"
#include "platform/ui/form.h"
#include "platform/ui/spread.h"
#include "platform/ui/ui_app.h"

namespace quorin::modeldrv {

template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr, int index = -1) {
    auto& control = form.Add<T>(kind, name, index, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

inline ui::CommandButton& Button(ui::Form& form, const std::string& name,
                                 const std::string& caption, int left, int top, int width = 1095) {
    auto& button =
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name, left, top, width, 375);
    button.caption = caption;
    return button;
}

inline void CenterForm(ui::Form& form) {
    const int screen_width = ui::App().screen_width() * 15;
    const int screen_height = ui::App().screen_height() * 15;
    form.left = std::max(0, (screen_width - form.width()) / 2);
    form.top = std::max(0, (screen_height - form.height()) / 4);
}

// A button of a tool window's page toolbar, down its right edge; its hint shows in the status
// label `status` while the mouse is over it.
inline ui::CommandButton& PageButton(ui::Form& form, ui::Control& page, const char* name,
                                     const char* caption, int index, const char* hint,
                                     const char* status, int page_width) {
    auto& button = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, name,
                                            page_width - 1215, 120 + index * 480, 1095, 375, &page);
    button.caption = caption;
    button.tool_tip_text = hint;
    button.events.MouseMove = [&form, hint, status](int, int, int, int) {
        form.Get<ui::Label>(status).caption = hint;
    };
    return button;
}

// The blue status line across the foot of a tool window's page.
inline ui::Label& PageStatus(ui::Form& form, ui::Control& page, const char* name, int top,
                             int page_width) {
    auto& status = Place<ui::Label>(form, ui::ControlKind::Label, name, 120, top, page_width - 240,
                                    255, &page);
    status.fore_color = ui::Rgb(0, 0, 255);
    status.alignment = 2;
    return status;
}

// The table page's toolbar of the display and change tools.
struct table_page_buttons {
    ui::CommandButton& copy;
    ui::CommandButton& print;
    ui::CommandButton& save;
    ui::CommandButton& excel;
    ui::CommandButton& index;
    ui::CommandButton& mail;
};

inline table_page_buttons TablePageButtons(ui::Form& form, ui::Control& page, int page_width) {
    return {
        PageButton(form, page, "gpbTableCopy", "Copy", 0, "Copy Selected Data to the Clipboard",
                   "lblTable", page_width),
        PageButton(form, page, "gpbTablePrint", "Print", 1, "Print Table", "lblTable", page_width),
        PageButton(form, page, "gpbTableSave", "Save", 2, "Save Selected Data to File", "lblTable",
                   page_width),
        PageButton(form, page, "gpbTableExcel", "Excel", 3, "OLE Selected Data to Microsoft Excel",
                   "lblTable", page_width),
        PageButton(form, page, "gpbTableIndex", "Index", 4, "Index Series", "lblTable", page_width),
        PageButton(form, page, "gpbTableMail", "Mail", 5, "Mail Selected Data", "lblTable",
                   page_width)};
}

// The graph page of the display and change tools: hidden at first, the picture, its status
// line and its toolbar, the four kinds of graph first; a kind's button hands its graph type and
// style to `chosen`. `next_index` is where a further button of the toolbar goes.
struct graph_page_parts {
    ui::Frame& page;
    ui::PictureBox& picture;
    ui::CommandButton& copy;
    ui::CommandButton& print;
    ui::CommandButton& save;
    ui::CommandButton& edit;
    int next_index;
};

inline graph_page_parts GraphPage(ui::Form& form, const char* frame_name, int page_width,
                                  int page_height, std::function<void(int, int)> chosen) {
    auto& page = Place<ui::Frame>(form, ui::ControlKind::Panel3D, frame_name, 120, 120, page_width,
                                  page_height);
    page.visible = false;
    auto& picture = Place<ui::PictureBox>(form, ui::ControlKind::PictureBox, "MyGraph", 120, 120,
                                          page_width - 1455, page_height - 600, &page);
    PageStatus(form, page, "lblGraph", page_height - 420, page_width);
    struct graph_kind {
        const char* name;
        const char* caption;
        const char* hint;
        int type;
        int style;
    };
    static constexpr graph_kind kinds[] = {
        {"gpbGraphLine", "Line", "Line Graph", GraphTypeLine, 0},
        {"gpbGraphBar", "Bar", "Bar Graph", GraphTypeBar2D, 0},
        {"gpbGraphSymbol", "Symbol", "Symbol Graph", GraphTypeLine, 1},
        {"gpbGraphArea", "Area", "Area Graph", GraphTypeArea, 1},
    };
    int index = 0;
    for (const graph_kind& kind : kinds) {
        auto& button = PageButton(form, page, kind.name, kind.caption, index++, kind.hint,
                                  "lblGraph", page_width);
        button.events.Click = [chosen, kind] { chosen(kind.type, kind.style); };
    }
    auto& copy = PageButton(form, page, "gpbGraphCopy", "Copy", index++,
                            "Copy Graph to the Clipboard", "lblGraph", page_width);
    auto& print = PageButton(form, page, "gpbGraphPrint", "Print", index++, "Print Graph",
                             "lblGraph", page_width);
    auto& save = PageButton(form, page, "gpbGraphSave", "Save", index++,
                            "Save Graph as a Meta-File", "lblGraph", page_width);
    auto& edit = PageButton(form, page, "gpbGraphEdit", "Edit", index++, "Edit Graph", "lblGraph",
                            page_width);
    return {page, picture, copy, print, save, edit, index};
}

}  // namespace quorin::modeldrv
