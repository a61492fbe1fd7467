// The settings routines of the scanner, the keywords and the expressions, which read and
// show their values through kernel/settings, and the loading of the command language from
// the language and SYNTAX objects of the open banks.
#include "kernel/language_setup.h"

#include <array>

#include "kernel/engine_base.h"
#include "kernel/expressions.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/object_lists.h"
#include "kernel/output.h"
#include "kernel/scanner.h"

namespace quorin {

void ArgfailSetting(settings_request_type& request) {
    SettingBool(request, MakeKey8("ARGFAIL"), Scanner.argfail, DefaultArgfail);
}

void LanguageSettings(settings_request_type& request) {
    SettingName16(request, MakeKey8("LANGUAGE"), Keywords.LANGUAGE, DefaultLanguage);
    SettingInteger(request, MakeKey8("PROMPT"), Keywords.PROMPT, DefaultPrompt, 0, 10);
}

void CalculateSettings(settings_request_type& request) {
    SettingInteger(request, MakeKey8("G_MAX"), Expressions.G_MAX, DefaultG_MAX, 0, 99);
}

void InitCommandTable() {
    language_pass_type pass;
    target_node* language = nullptr;
    if (ObjectSearch().lookup_object(BlankName16, Keywords.LANGUAGE, Keywords.LANGUAGE, language,
                                     ObjectTypeSyntax) &&
        language != nullptr) {
        pass.found = ReadSyntaxRecords(language->record, language->bank_slot, pass.records);
    }
    LoadKeywordTable(pass);
    if (pass.mismatch) {
        ReportMessage("WRONGKEY");
        OutputName8(pass.wrong_key);
        EndOutputLine();
    }

    Keywords.object_type_names[3] = Keywords.command_table[CmdDOCUMENT].word;
    tokenBuffer.bank = BlankName16;
    tokenBuffer.version = Keywords.LANGUAGE;

    // Each command may have a procedure of its own name and a SYNTAX object in any open bank.
    std::array<target_node*, CommandSlots> syntax{};
    for (int code = 0; code < CommandSlots; ++code) {
        const Name16& word = Keywords.command_table[code].word;
        target_node* procedure = nullptr;
        AddTarget(BlankName16, word, Keywords.LANGUAGE, procedure, true, false,
                  ObjectTypeProcedure);
        AddTarget(BlankName16, word, Keywords.LANGUAGE, syntax[code], true, false,
                  ObjectTypeSyntax);
    }
    ObjectSearch().locate_all_targets();
    std::array<syntax_place_type, CommandSlots> places{};
    for (int code = 0; code < CommandSlots; ++code) {
        const target_node* node = syntax[code];
        if (node != nullptr && node->found != 0) places[code] = {node->record, node->bank_slot};
    }
    ResetCommandSlots(places);
}

}  // namespace quorin
