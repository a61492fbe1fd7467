// The parts the series operation windows share: frames and labelled boxes inside them, Index
// buttons that ask the selector for series (or another kind) and fill or extend a box, the
// label part of a command, and the run of one composed command with its failure box.
#pragma once

#include <memory>
#include <string>

#include "frontend/dialogs/banks/bank_form_parts.h"
#include "frontend/dialogs/series_ops/series_jobs.h"
#include "platform/ui/form.h"

namespace quorin::frontend::dialogs {

ui::Frame& SeriesFrame(ui::Form& form, const std::string& name, const std::string& caption,
                       int left, int top, int width, int height);
// A caption and its box on one row of a frame, positions inside it.
ui::TextBox& FrameBox(ui::Form& form, ui::Frame& frame, const std::string& name,
                      const std::string& caption, int top, int left, int width);
ui::CommandButton& FrameButton(ui::Form& form, ui::Frame& frame, const std::string& name,
                               const std::string& caption, int left, int top);

// An Index button: the selector asked for the kind, scope and flags; the result, lower-cased,
// replaces the box's text, or with `insert` the box's selection.
void WireIndex(ui::Form& form, DialogEnvironment& env, const std::string& button,
               const std::string& box, int kind, int scope, int flags, bool insert = false);

// " 'label'" for a label box that is not empty, the label quoted for the engine's reader.
std::string LabelPart(const ui::Form& form, const std::string& box);

// The option block of the general options alone.
std::string GeneralBlock(const DialogEnvironment& env);

// How a series operation's command is run and what its failure box says.
struct SeriesRun {
    // The failure box's last line.
    std::string failure;
    // Whether the box shows the command's output first.
    bool with_output = true;
    // The job runner when the client carries the command out itself; null for the engine.
    SeriesJobs* jobs = nullptr;
};
// Runs one composed command with flags 0; unloads the window after success, keeps it with
// every entry after a failure and shows the warning box. True when it succeeded.
bool RunSeriesCommand(ui::Form& form, DialogEnvironment& env, const std::string& command,
                      const SeriesRun& how);

// A validation: an empty (or, with `trim`, blank) box shows the text with the error icon and
// takes the focus. True when the box holds text.
bool Require(ui::Form& form, const std::string& box, const std::string& text, bool trim = false);

}  // namespace quorin::frontend::dialogs
