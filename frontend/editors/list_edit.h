// The list editor ListEdit: the members of a LIST fetched from the engine, edited item by
// item, moved, sorted without blanks and duplicates, pulled in from the object selector or
// built from a list expression (through a scratch list deleted afterwards), and stored with
// one LIST command, following the command dialog pattern with the command word "List". Its
// companion ListExpression asks for the expression and its modifiers. Modal; OK unloads it
// once the command succeeded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"
#include "frontend/editors/entry_slot_list.h"

namespace quorin::frontend::editors {

inline constexpr const char* ListEditFormName = "ListEdit";
inline constexpr const char* ListEditCaption = "List Edit And Display";
inline constexpr const char* ListExpressionFormName = "ListExpression";
inline constexpr const char* ListExpressionCaption = "Create List With Expression";
// Receives the result of a list expression; deleted once read.
inline constexpr const char* ScratchListName = "_LIST._TEMP";

// The texts of the expression dialog.
struct list_expression {
    std::string expression;
    std::string prefix;
    std::string suffix;
    std::string strip;
};

// The LIST command that builds the scratch list from an expression; `option_block` is the
// command's option block (the option slots alone).
std::string ListExpressionCommand(const std::string& option_block, const list_expression& e);

// The items Sort keeps, in order: blanks and items equal to an earlier one without regard to
// case dropped from a list sorted without regard to case.
std::vector<std::string> SortedListItems(const std::vector<std::string>& sorted);

class ListEditor;
std::shared_ptr<ListEditor> RegisterListEditor(dialogs::DialogEnvironment& env);

class ListEditor {
  public:
    explicit ListEditor(dialogs::DialogEnvironment& env);
    void Design(ui::Form& form);
    void DesignExpression(ui::Form& form);
    // Replaces the items and the label with the members of the list `name` (full name).
    void RetrieveList(const std::string& name);

  private:
    ui::Form& form() const;
    void ShowCount();
    void ItemTyped();
    void SplitName();
    void PickList();
    void PickNames();
    void Sort();
    void Expression();
    void NewList();
    void Ok();
    void ExpressionPick();
    void ExpressionOk();
    void ExpressionCancel();

    dialogs::DialogEnvironment& env_;
    std::unique_ptr<dialogs::CommandDialog> pattern_;
    EntrySlotList items_;
    // Set while the editor itself writes the name box, so Retrieve stays as it is.
    bool writing_name_ = false;
    // The last texts the expression dialog accepted.
    list_expression accepted_;
};

}  // namespace quorin::frontend::editors
