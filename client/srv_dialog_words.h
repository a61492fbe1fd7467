// The dialog words: the one table that turns a word or phrase the client programs' dialogs
// write into the engine's own word, and the one routine that applies it to a command text
// just before the text is sent. The engine's words are never changed by it: procedures,
// option files and stored objects keep using them as they are.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorin::client {

// One row. A row applies to commands whose leading words are `command` (any command when
// empty; option blocks between those words are passed over); every occurrence of `phrase`
// after them, outside quoted texts, becomes `engine`. A phrase is matched without regard to
// case, on whole words; a blank in it stands for one or more blanks, and blanks around a "="
// in the command are passed over. With `call` the phrase must be followed by "(": it names
// a function. With `before_version` the row has no phrase: `engine` is put before the one
// item that follows the command words when that item is a name with a version (NAME.V),
// which no option word is. With `bank_items` the row has no phrase either: the items after the
// command words are bank names, and `engine` is put after each one that names no more than
// its bank (holds no ":").
struct DialogWordRow {
    std::string_view command;
    std::string_view phrase;
    std::string_view engine;
    bool call = false;
    bool before_version = false;
    bool bank_items = false;
};

// The table, in the order its rows are tried.
std::span<const DialogWordRow> DialogWords();

// The command text with every row applied; an EQUATION command's lag lists "AR=1,4" and
// "MA=2" become the engine's lag ranges, an UPDATE command's bank and criterion names get
// the engine's BANK= and NAME, a TEST command's "ARLM=4" and "ARSIGN=2" the tests
// from lag 1 to the number. Each command of a text holding several (";"
// outside quotes ends one) is matched on its own. A text no row matches comes back as it is.
std::string ApplyDialogWords(std::string_view command);
// The same with the given rows in place of the table (a test shows what one row does).
std::string ApplyDialogWords(std::string_view command, std::span<const DialogWordRow> rows);

// A series expression with the table's function rows applied: an expression a user types
// names the functions the dialogs offer by the dialogs' words, and the engine reads only its
// own. Nothing else of the table applies to an expression.
std::string DialogFunctionWords(std::string_view expression);

// The Restrict dialog's IMPOSE commands in the engine's words. The engine restricts only when
// a SUM is given; without one, IMPOSE fixes the coefficients instead. So the sum that follows
// the weights gets "SUM=" before it, and weights without a sum (two coefficients made equal)
// get " SUM=0". Only the Restrict dialog calls this: the same weights from the Impose dialog
// are coefficient values. Commands other than an IMPOSE with weights, and an IMPOSE that
// already has its SUM, come back as they are; so does every other command of the text.
std::string RestrictionWords(std::string_view text);

}  // namespace quorin::client
