// The command dialogs' texts: the small routines every dialog shares to read engine replies
// and to shape names, and the command each dialog composes from its entries. Nothing here
// talks to the engine or shows a window, so each command can be checked on its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::dialogs {

// Field `n` (from 0) of a text whose fields end at `separator`, at most capacity - 1
// characters, trailing blanks removed (leading blanks stay); empty when missing.
std::string ExtractField(int n, std::string_view text, std::size_t capacity, char separator);
// 0 for an empty text, else one more than the separators it holds.
int CountCommaItems(std::string_view text, char separator);
// A text starting with ' or " loses its first and last characters.
void DropOuterQuotes(std::string& text);
// Whether "Cannot find" begins within the first 512 characters of an output.
bool ReplySaysCannotFind(std::string_view output);
// What follows the last ":", cut at the last "." unless that "." comes first.
void ModelBaseName(std::string& name);

// " 'label' " for a label (its own outer quotes dropped first), nothing for an empty one.
std::string LabelClause(std::string label);
// "Word On" or "Word No".
std::string OnOff(std::string_view word, bool on);
// The command with its options: in a bracket after `head` unless they were saved by a "Set"
// command first. `head` ends where the bracket goes.
std::string Bracketed(std::string_view head, std::string_view options, bool saved);

// ---- bank dialogs

std::string OpenOptions(bool auto_search, bool primary, bool protect);
std::string OpenCommand(const std::string& options, bool saved, const std::string& path,
                        const std::string& label);
// The bank's name, or every bank when none is given.
std::string CloseCommand(const std::string& bank);
std::string ClearCommand(const std::string& bank);
std::string CountCommand(const std::string& word, bool saved, const std::string& bank);
std::string BackupCommand(const std::string& word, bool saved, const std::string& bank,
                          const std::string& path);

// ---- object dialogs

std::string DeleteCommand(const std::string& type, const std::string& names);
std::string RenameCommand(const std::string& type, const std::string& names,
                          const std::string& new_names);
// The copy commands, one a round; empty when the number of new names does not fit.
std::vector<std::string> CopyCommands(const std::string& type, const std::string& names,
                                      const std::string& new_names, const std::string& word,
                                      bool saved);
std::string DumpCommand(const std::string& word, bool saved, const std::string& type,
                        const std::string& names, const std::string& path);
// The caller's items as the list stores them, "null" for none.
std::string SaveListItems(const std::string& items, bool bank, bool version);
std::string SaveListCommand(const std::string& name, const std::string& label,
                            const std::string& items, bool bank, bool version);

// ---- edit object dialog

inline constexpr const char* EditScratchFile = "DUMP.TMP";
// A line of the edited text as it runs: trailing blanks removed; empty when it is blank or a
// comment ("!" first after any blanks).
std::string SavedLine(std::string_view line);
// The lines of a text (CR LF or LF ends one).
std::vector<std::string> TextLines(std::string_view text);
// The Open command that makes list entry `index` the primary bank around a save (empty when
// nothing is to run), given the list's entries.
std::string PrimaryBankCommand(const std::vector<std::string>& banks, int target, int index);

// ---- model dialogs

std::string ModelCommand(const std::string& name, const std::string& label,
                         const std::string& equations);
// The name goes after the class's name word, which the engine takes in its own word (a bare
// model or equation name alone it reads as an option).
std::string SetModelCommand(const std::string& name);
std::string SetEquationCommand(const std::string& name);
std::string CompileOptions(bool order, bool correct);
std::string CompileCommand(const std::string& options, bool saved);
// "Include " or "Exclude " with the entries joined by ",".
std::string EquationListCommand(std::string_view word, const std::vector<std::string>& entries);
// The series editor's texts for a change of a model variable.
struct change_request {
    std::string series;
    std::string columns;
    std::string caption;
};
change_request ChangeAddFactor(const std::string& endogenous, const std::string& add_factor);
change_request ChangeEndogenous(const std::string& endogenous, const std::string& solution,
                                const std::string& baseline);
change_request ChangeExogenous(const std::string& exogenous, const std::string& baseline);

// ---- equation dialogs

std::string PredictOptions(bool correct, bool static_predict, const std::string& version,
                           const std::string& backtrack);
std::string PredictCommand(const std::string& options, bool saved, const std::string& equations);
std::string CheckOptions(const std::string& maximum, const std::string& mean, bool residuals,
                         const std::string& version, bool correct);
std::string CheckCommand(const std::string& options, bool saved, const std::string& equations);

// ---- series conversion and period dialogs

std::string CollapseWord(bool partial);
std::string CollapseCommand(const std::string& word, bool saved, const std::string& low,
                            const std::string& label, const std::string& high,
                            const std::string& method);
std::string SmoothCommand(const std::string& new_series, const std::string& label,
                          const std::string& old_series, const std::string& method,
                          const std::string& value);
std::string InterpolateCommand(const std::string& high, const std::string& label,
                               const std::string& low, const std::string& method,
                               const std::string& pattern, const std::string& lineup);

// The lists the dialogs offer.
const std::vector<std::string>& ObjectTypes();
const std::vector<std::string>& CollapseMethods();
const std::vector<std::string>& SmoothMethods();
const std::vector<std::string>& InterpolateMethods();
// The lineup words a method offers: none, the four, or the first three.
std::vector<std::string> LineupWords(const std::string& method);
// Whether a method takes a value (Smooth) or a pattern series (Interpolate).
bool SmoothTakesValue(const std::string& method);
// The label of the Smooth value edit for a method ("" when it is hidden).
std::string SmoothValueCaption(const std::string& method);
bool InterpolateTakesPattern(const std::string& method);
const std::vector<std::string>& Frequencies();

}  // namespace quorin::dialogs
