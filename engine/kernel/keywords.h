// The keyword table (every word of the command language, replaceable through a language
// object), the 128-slot command table, command-word lookup and the cache of option slots
// loaded from the SYNTAX objects of the commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel/engine_types.h"
#include "kernel/function_table.h"
#include "kernel/texts.h"

namespace quorin {

inline constexpr int KeywordCount = 271;
inline constexpr int CommandSlots = 128;
inline constexpr int OptionSlots = 151;  // slot 0 is the temporary slot of an unknown key
inline constexpr std::uint8_t TemporaryOptionSlot = 0;
inline constexpr int InterpolationCount = 8;
inline constexpr int ModelWordCount = 15;
inline constexpr int FrequencyCount = 10;
// Words passed through the language object: the 271 entries, 17 of them a second time where
// they serve another section, less CONNECT and DISCONN, which are never translated.
inline constexpr int LanguageRecordCount = 286;

// Command codes 0..114 and option classes 115..127.
enum CommandCode : std::uint8_t {
    CmdABORT = 0,
    CmdAUTOBJ,
    CmdACCEPT,
    CmdADD,
    CmdADORN,
    CmdANALYSE,
    CmdASSIGN,
    CmdBACKUP,
    CmdCALL,
    CmdCHANGE,
    CmdCHECK,
    CmdCLEAR,
    CmdCLOSE,
    CmdCOLLAPSE,
    CmdCOMMUNICATE,
    CmdCOMPARE,
    CmdCOMPILE,
    CmdCOMPRESS,
    CmdCONNECT,
    CmdCOPY,
    CmdCOUNT,
    CmdDATAFILE,
    CmdDBREAD,
    CmdDBWRITE,
    CmdDELETE,
    CmdDISCONN,
    CmdDISPLAY,
    CmdDOCUMENT,
    CmdDROP,
    CmdDUMP,
    CmdEDIT,
    CmdELSE,
    CmdEND,
    CmdEQUATION,
    CmdERROR,
    CmdESTIMATE,
    CmdEXCLUDE,
    CmdEXEC,
    CmdEXPORT,
    CmdEXPTABLE,
    CmdEXTRACT,
    CmdFIT,
    CmdFOR,
    CmdFS,
    CmdFSINDEX,
    CmdFUNCTION,
    CmdGENERATE,
    CmdGOTO,
    CmdGPRINT,
    CmdGRAPH,
    CmdHELP,
    CmdIF,
    CmdIMPORT,
    CmdIMPOSE,
    CmdINCLUDE,
    CmdINDEX,
    CmdINSERT,
    CmdINTERFACE,
    CmdINTERPOLATE,
    CmdLINK,
    CmdLIST,
    CmdLOAD,
    CmdMATRIX,
    CmdMETRIC,
    CmdMODEL,
    CmdNORMALIZE,
    CmdOBEY,
    CmdOPEN,
    CmdPAUSE,
    CmdPIECHART,
    CmdPLOT,
    CmdPOOL,
    CmdPREDICT,
    CmdPRINT,
    CmdPROCEDURE,
    CmdQUERY,
    CmdRANK,
    CmdRECEIVE,
    CmdREMOTE,
    CmdRENAME,
    CmdREPEAT,
    CmdRESTORE,
    CmdRESUME,
    CmdRETURN,
    CmdSCATTER,
    CmdSEARCH,
    CmdSEND,
    CmdSERIES,
    CmdSET,
    CmdSHOW,
    CmdSMOOTH,
    CmdSOLVE,
    CmdSPECIFY,
    CmdSPLICE,
    CmdSTORE,
    CmdSTOP,
    CmdSTRUCTURE,
    CmdSUSPEND,
    CmdSYSTEM,
    CmdTABLE,
    CmdTABULATE,
    CmdTARGET,
    CmdTELL,
    CmdTEST,
    CmdTRACE,
    CmdUNASSIGN,
    CmdUNLINK,
    CmdUNLOAD,
    CmdUNTIL,
    CmdUPDATE,
    CmdVAR,
    CmdVIEW,
    CmdWHILE,
    CmdWORKSHEET,
    CmdWRITE,
    ClassGLOBAL = 115,
    ClassFORMAT,
    ClassCALENDAR,
    ClassGOAL,
    ClassNONLINEAR,
    ClassDATABANK,
    ClassCALCULATE,
    ClassCHART,
    ClassFILE,
    ClassREPORT,
    ClassSAVEFILE,
    ClassSCREEN,
    ClassSYNTAX,
};

// First entries of the keyword-table sections.
enum KeywordSection : int {
    KwObjectTypes = 0,
    KwFunctions = 15,
    KwCommands = 63,
    KwOptionClasses = 167,
    KwFrequencies = 178,
    KwMonths = 188,
    KwWeekdays = 200,
    KwCollapse = 207,
    KwInterpolation = 216,
    KwColours = 222,
    KwAnswers = 230,
    KwModelWords = 241,
    KwDollarVariables = 254,
};

// The built-in English words, by entry.
extern const std::array<Name16, KeywordCount> DefaultKeywords;

// One option of a SYNTAX object, or one translated word of a language object.
struct syntax_option_record {
    Key8 key = MakeKey8("");
    Name16 word = MakeName16("");
    std::uint8_t minimum_length = 0;  // 0: only given by position
    std::string help;
    std::uint8_t prompt_level = 0;
};

// Reads the option records of the SYNTAX object stored at a block of an open bank, in
// stored order. False when no object can be read there. The bank unit installs the real
// reader; until one is installed every object reads as absent.
using syntax_reader_type = std::function<bool(std::int32_t block, std::uint8_t bank,
                                              std::vector<syntax_option_record>& records)>;
// Installs a reader; an empty one restores the reader that finds nothing.
void SetSyntaxReader(syntax_reader_type reader);
bool ReadSyntaxRecords(std::int32_t block, std::uint8_t bank,
                       std::vector<syntax_option_record>& records);

// One pass of the keyword loader over the records of a language object.
struct language_pass_type {
    bool found = false;  // a language object was found
    std::vector<syntax_option_record> records;
    std::size_t read = 0;  // records read so far
    bool pending = false;  // a record read ahead that waits for the word with its key
    Key8 pending_key = MakeKey8("");
    Name16 pending_word = MakeName16("");
    bool mismatch = false;
    Key8 wrong_key = MakeKey8("");  // key of the last record that did not match when read
};

// The defaults of the SYNTAX settings LANGUAGE and PROMPT.
inline constexpr Name16 DefaultLanguage = MakeName16("ENGLISH");
inline constexpr std::int32_t DefaultPrompt = 5;

struct command_slot_type {
    Name16 word = MakeName16("");
    std::uint8_t first_option = 0;
    std::int32_t activation_stamp = 0;
    std::int32_t syntax_block = 0;
    std::uint8_t syntax_bank = 0;
};

struct option_slot_type {
    Key8 key = MakeKey8("");
    Name16 word = MakeName16("");
    std::int32_t minimum_length = 0;
    text_type help = nullptr;  // permanent text
    std::int32_t prompt_level = 0;
    std::uint8_t next = 0;
};

struct keyword_unit_type {
    std::array<Name16, KeywordCount> keyword_table{};      // as loaded: English or translated
    std::array<Name16, 31> object_type_names{};            // by object type code
    std::array<Name16, FunctionCount> function_names{};    // by function code
    std::array<Name16, FrequencyCount> frequency_names{};  // by frequency kind
    std::array<Name16, InterpolationCount> interpolation_names{};  // by method code
    std::array<Name16, ModelWordCount> model_words{};  // PREDICT, NORMALIZE, ENDOGENOUS ..
    std::array<command_slot_type, CommandSlots> command_table{};
    std::array<option_slot_type, OptionSlots> option_slots{};
    std::int32_t activation_counter = 0;
    std::uint8_t free_head = 1;
    std::uint8_t current_first = 0;
    std::uint8_t last_found = 0;
    std::uint8_t current_class = ClassGLOBAL;
    Name16 LANGUAGE = DefaultLanguage;
    std::int32_t PROMPT = DefaultPrompt;
};
extern keyword_unit_type Keywords;

// Shows the floors below where the words they write are (month, weekday and frequency words,
// object type words) and where the prompt of an option read from the console comes from;
// the tables stay where they are, so this is needed once.
void InstallWordTables();
// The word tables installed, LANGUAGE and PROMPT to their defaults, no help texts, GLOBAL
// current. Start-up only:
// string memory must have been started afresh.
void InitOptionState();
void LanguageDefaults();
// Where a command's SYNTAX object stands in the open banks; block 0: it has none.
struct syntax_place_type {
    std::int32_t block = 0;
    std::uint8_t bank = 0;
};
// Records where each command's SYNTAX object stands and empties the option cache, so that
// every class loads its options again when activated.
void ResetCommandSlots(const std::array<syntax_place_type, CommandSlots>& places);
// Passes every word through the language pass into the tables where the engine looks for it.
void LoadKeywordTable(language_pass_type& pass);
void ReadLanguageWord(language_pass_type& pass, const Name16& default_word, Name16& destination);
// Finds the command whose word the typed word abbreviates. An exact word wins; a second
// prefix makes the lookup ambiguous: found false, code the first prefix's. No match: code 37.
void LookupCommandWord(const Name16& word, int length, std::uint8_t& code, bool& found);
// LookupCommandWord on the current token; an ambiguous word reports CONFUSE and gives 37.
void FindCommandCode(std::uint8_t& code, bool& found);
// Reads the command word of a new command: code 37 for a procedure name (or no command),
// MISSCMND for an option class or no word, the blank key for an empty line. The token stays
// pending for the caller.
void ReadCommandWord(const Key8& key, std::uint8_t& code);
// Makes the class of a code current, loading its options from its SYNTAX object (or one
// positional option named by the command word) and evicting the least used classes to
// make room.
void ActivateCommandClass(std::uint8_t code);
// Returns the option slots of the least recently activated class (of keep when no other
// class is older than the current one) to the free list.
void FreeLeastUsedClass(std::uint8_t keep);
// The slot of an option key in the current class; an unknown key gets the temporary slot 0,
// prepared as a positional option whose word is the key. The slot becomes the current one.
void FindOptionSlot(const Key8& key, std::uint8_t& slot);
// Makes code the current command code and activates its class; previous gets the old code.
void SwitchCommandClass(std::uint8_t code, std::uint8_t& previous);

// The current option slot (the one last found).
inline option_slot_type& CurrentOptionSlot() {
    return Keywords.option_slots[Keywords.last_found];
}

}  // namespace quorin
