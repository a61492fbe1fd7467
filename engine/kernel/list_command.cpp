// LIST: a LIST object or a list file built from a list expression, with the set operations
// union, difference and intersection, one item replaced, items rebuilt and sorted.
#include "kernel/list_command.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/object_bodies.h"
#include "banks/targets.h"
#include "kernel/display.h"
#include "kernel/engine_base.h"
#include "kernel/file_search.h"
#include "kernel/messages.h"
#include "kernel/option_readers.h"
#include "kernel/options.h"
#include "kernel/output.h"
#include "kernel/scanner.h"
#include "kernel/settings.h"

namespace quorin {

namespace {

using item_list = std::vector<std::string>;

// Bounds two things: the count passed to MoreItems for each term, and the position accepted in
// square brackets.
constexpr int MaxListItems = 32767;
// Applied only when PREFIX, SUFFIX or STRIP is given; longer items are cut, not refused.
constexpr std::size_t MaxItemLength = 79;
constexpr std::size_t MaxSortedItemLength = 15;

const Key8 KeyNext = MakeKey8("NEXT");
const Key8 KeyItems = MakeKey8("ITEMS");

std::string UpperCase(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(const item_list& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The item of the current token, or nothing for the word null typed in lower case. False
// when the token is no item.
bool TokenItem(const token_type& token, std::string& item, bool& none) {
    // The text comes from the scanner's current token, not from the argument, so call this before
    // anything else is read. Quoted text keeps its case, and a quoted null is an ordinary item.
    none = false;
    switch (token.kind) {
        case TokQuoted:
            item = std::string(TokenTextAsTyped());
            return true;
        case TokSlash:
            item = "/";
            return true;
        case TokWord:
            // Compared before upper-casing, so NULL typed in capitals falls through and becomes an
            // item of that name.
            if (TokenTextAsTyped() == "null") {
                none = true;
                return true;
            }
            [[fallthrough]];
        case TokInteger:
        case TokReal:
        case TokDate:
        case TokQualified:
        case TokNameNumber:
            item = UpperCase(TokenTextAsTyped());
            return true;
        default:
            return false;
    }
}

// Declared ahead because ParseTerm and ParseListExpression call each other for nested parentheses.
void ParseListExpression(item_list& result);

// One or more entries separated by commas: items and lists in parentheses.
void ParseTerm(item_list& result) {
    int more = 0;
    while (more == 0 && CommandStatus == 1) {
        // The token is a reference into the reader's state. Setting its kind to TokNone marks it
        // as used; a token left alone stays for the next reader.
        token_type& token = ReadOptionToken(KeyNext);
        if (CommandStatus == 0) return;
        std::string item;
        bool none = false;
        if (token.kind == TokLParen) {
            token.kind = TokNone;
            item_list inner;
            ParseListExpression(inner);
            bool closed = false;
            AcceptSymbol(')', closed);
            if (CommandStatus == 0) return;
            if (!closed) {
                ReportCommandError("RPAREN");
                return;
            }
            // Lists in parentheses are appended as they are, without removing duplicates: A,(B,A)
            // gives A,B,A.
            result.insert(result.end(), inner.begin(), inner.end());
        } else if (TokenItem(token, item, none)) {
            token.kind = TokNone;
            // The word null adds nothing, so a term of null alone yields an empty list, which
            // ListCommand handles separately.
            if (!none) result.push_back(item);
        } else {
            ReportCommandError("OPERATOR");
            return;
        }
        more = MoreItems(KeyItems, static_cast<int>(result.size()), MaxListItems);
    }
}

// A term, optionally followed by "+", "-" or "*" and a second term.
void ParseListExpression(item_list& result) {
    // Commas bind tighter than the operators: A,B+C,D joins the lists A,B and C,D. Only one
    // operator is taken at each level, so a longer chain needs parentheses, as in (A+B)-C.
    ParseTerm(result);
    if (CommandStatus == 0) return;
    token_type& token = ReadOptionToken(KeyNext);
    // Copied before the token is cleared, since the reference would otherwise read back TokNone.
    const std::uint8_t op = token.kind;
    if (op != TokPlus && op != TokMinus && op != TokStar) return;
    token.kind = TokNone;
    item_list second;
    ParseTerm(second);
    if (CommandStatus == 0) return;
    item_list combined;
    if (op == TokPlus) {
        // Second-list items are checked against the first list only, so repeats within the second
        // survive: (A,B)+(B,C,C) gives A,B,C,C.
        combined = result;
        for (const std::string& item : second)
            if (!Contains(result, item)) combined.push_back(item);
    } else {
        // One test serves both operators: an item stays if its presence in the second list is true
        // for "*" or false for "-". With A,B,C and B, "*" leaves B and "-" leaves A,C. The order
        // of the first list is kept.
        for (const std::string& item : result)
            if (Contains(second, item) == (op == TokStar)) combined.push_back(item);
    }
    result = std::move(combined);
}

// PREFIX, SUFFIX or STRIP: a quoted text or a word.
bool ReadItemOption(const Key8& key, std::string& text) {
    // Returns true only when a value was read, so the caller can tell an absent option from an
    // empty text. Quoted text keeps its case; words and numbers go through UpperCase.
    bool found = false;
    SeekOption(key, KindSet({TokWord, TokQuoted, TokInteger}), found);
    if (!found || CommandStatus == 0) return false;
    if (tokenBuffer.kind == TokQuoted) {
        text = TextToString(tokenBuffer.quoted);
    } else {
        text = UpperCase(TokenTextAsTyped());
    }
    tokenBuffer.kind = TokNone;
    return true;
}

void WriteListFile(const item_list& items, filename& file) {
    text_file out;
    if (RewriteTextFile(out, file, "") != 0) {
        ReportCommandError("NOCREATE");
        OutputFilename(file);
        EndOutputLine();
        return;
    }
    // A comma outside quotes ends a line, so an item with a quoted comma stays whole.
    for (const std::string& item : items) {
        // Quote state starts afresh for each item, and only the character that opened a quote
        // closes it. The quotes themselves are written too: the item A,'B,C' gives the two lines A
        // and 'B,C'.
        std::string line;
        char quote = 0;
        for (char c : item) {
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ',') {
                WriteTextLine(out, line);
                line.clear();
                continue;
            }
            line += c;
        }
        WriteTextLine(out, line);
    }
    if (CloseTextFile(out) != 0) {
        ReportCommandError("NOCREATE");
        OutputFilename(file);
        EndOutputLine();
    }
}

// The session's LIST version becomes the LIST class's VERSION for the command; both the
// session's and the class's, which the command's own options may change, come back after.
class ListVersionScope {
  public:
    // Saves both values at construction, so the object must exist before the command's options are
    // parsed. Copying is deleted so that the restore happens from one object only.
    ListVersionScope()
        : session_(Settings.session.default_versions[TypeList]),
          setting_(DisplaySettings.LIST_VERSION) {}
    ~ListVersionScope() {
        Settings.session.default_versions[TypeList] = session_;
        DisplaySettings.LIST_VERSION = setting_;
    }
    ListVersionScope(const ListVersionScope&) = delete;
    ListVersionScope& operator=(const ListVersionScope&) = delete;
    // The name's 15 characters; the session keeps its own 16th byte.
    void Apply() const {
        std::copy_n(DisplaySettings.LIST_VERSION.begin(), 15,
                    Settings.session.default_versions[TypeList].begin());
    }

  private:
    Name16 session_;
    Name16 setting_;
};

}  // namespace

void ListCommand() {
    // Order matters: the scope saves the versions, the options may then change LIST_VERSION, and
    // Apply hands the result to the session. The destructor restores both on every return below.
    const ListVersionScope version;
    ParseCommandOptions();
    version.Apply();
    filename file;
    bool to_file = false;
    ReadFilenameOption(MakeKey8("LISTFILE"), file, MakeKey8("LST"), false);
    // A file name given by LISTFILE decides the form of the command: NAME and LABEL are then not
    // read, and no target is looked up.
    to_file = CommandStatus == 1 && !file.name.empty();
    object_name_type name;
    text_type label = nullptr;
    if (!to_file) {
        ReadObjectNameOption(MakeKey8("NAME"), name, true);
        ReadTextOption(MakeKey8("LABEL"), label);
    } else {
        bool failed = false;
        bool exists = false;
        CheckWritable(file, false, failed, exists);
        if (failed && CommandStatus == 1) {
            ReportCommandError("NOCREATE");
            OutputFilename(file);
            EndOutputLine();
        }
    }

    // Zero means no position was given. A bracket holding something other than an integer leaves
    // it zero, and the range check below then refuses it.
    std::int32_t update = 0;
    bool bracket = false;
    AcceptSymbol('[', bracket);
    if (bracket && CommandStatus == 1) {
        token_type& token = ReadOptionToken(MakeKey8("UPDATE"));
        if (token.kind == TokInteger) {
            update = token.integer;
            token.kind = TokNone;
        }
        bool closed = false;
        AcceptSymbol(']', closed);
        if (CommandStatus == 1 && (!closed || to_file || update < 1 || update > MaxListItems))
            ReportCommandError("NOUPDATE");
    }
    bool equals = false;
    AcceptSymbol('=', equals);
    item_list items;
    ParseListExpression(items);

    std::string prefix;
    std::string suffix;
    std::string strip;
    const bool has_prefix = ReadItemOption(MakeKey8("PREFIX"), prefix);
    const bool has_suffix = ReadItemOption(MakeKey8("SUFFIX"), suffix);
    const bool has_strip = ReadItemOption(MakeKey8("STRIP"), strip);
    bool sort = false;
    ReadYesNoOption(MakeKey8("SORT"), sort, false);
    ExpectEndOfCommand();
    // The parsing above continues past an error; this single check stops the command before the
    // target is looked up.
    if (CommandStatus == 0) return;

    target_node* node = nullptr;
    if (!to_file) {
        AddTarget(name.bank, name.name, name.version, node, false, false, TypeList);
        if (CommandStatus == 0 || node == nullptr) return;
        LocateAllTargets();
        if (CommandStatus == 0) return;
    }
    item_list old_items;
    if (update > 0) {
        // The node is set here, because a position together with a list file was already refused
        // with NOUPDATE.
        if (node->found == 0) {
            ReportCommandError("CANTFIND");
            OutputTargetEntry(*node);
            EndOutputLine();
            return;
        }
        text_type old_text = nullptr;
        ReadList(*node, old_text, false);
        if (CommandStatus == 0) return;
        // Splitting on commas gives one item more than there are commas: A,,B becomes three items
        // with the middle one empty. Those places are what the bracketed position counts, from 1.
        std::string item;
        for (char c : TextToString(old_text)) {
            if (c == ',') {
                old_items.push_back(item);
                item.clear();
            } else {
                item += c;
            }
        }
        // The last item has no comma after it, so it is added here.
        old_items.push_back(item);
    }

    // An empty result cannot replace an item, but it can make a whole list, which then holds the
    // single word null. PREFIX, SUFFIX and STRIP do not touch that word.
    if (items.empty()) {
        if (update > 0) {
            ReportCommandError("NOUPDATE");
            return;
        }
        items.push_back("null");
    } else if (has_prefix || has_suffix || has_strip) {
        // The order shows in the result: prefix, suffix, cut, then removal of the first match of
        // the strip text. Prefix AB on CAB gives ABCAB, and stripping AB takes the added one,
        // leaving CAB. An item of 80 characters is cut to 79 before a strip of three leaves 76.
        for (std::string& item : items) {
            if (has_prefix) item = prefix + item;
            if (has_suffix) item += suffix;
            if (item.size() > MaxItemLength) item.resize(MaxItemLength);
            if (has_strip && !strip.empty()) {
                const std::size_t at = item.find(strip);
                if (at != std::string::npos) item.erase(at, strip.size());
            }
        }
    }

    if (update > 0) {
        // Exactly one item may replace another, and the position must already exist: position 3
        // needs at least three old items and changes index 2. The list is never extended this way.
        if (items.size() != 1 || old_items.size() < static_cast<std::size_t>(update)) {
            ReportCommandError("NOUPDATE");
            return;
        }
        // The new item is put in after the prefix, suffix and strip step, so the old items stay as
        // stored. A sort that follows covers the whole list.
        old_items[static_cast<std::size_t>(update - 1)] = items.front();
        items = std::move(old_items);
    }

    if (sort) {
        // This check must precede the sort: the padding length is an unsigned subtraction from 16,
        // which would wrap for an item longer than that.
        for (const std::string& item : items) {
            if (item.size() > MaxSortedItemLength) {
                ReportCommandError("NOSORT");
                return;
            }
        }
        // Ordered as blank-padded names are, each item once.
        auto padded = [](const std::string& s) {
            // Pads to 16 characters, so a shorter item compares as if followed by blanks. This
            // differs from plain string order for characters below blank: A followed by a tab
            // sorts before A alone.
            return s + std::string(MaxSortedItemLength + 1 - s.size(), ' ');
        };
        std::sort(items.begin(), items.end(), [&](const std::string& a, const std::string& b) {
            const std::string pa = padded(a);
            const std::string pb = padded(b);
            return std::lexicographical_compare(
                pa.begin(), pa.end(), pb.begin(), pb.end(), [](char x, char y) {
                    // Compared as unsigned so that bytes above 127 sort after ASCII whether or not
                    // char is signed.
                    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                });
        });
        items.erase(std::unique(items.begin(), items.end()), items.end());
    }

    if (to_file) {
        WriteListFile(items, file);
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ',';
        text += items[i];
    }
    // WriteList returns the text of a refusal, or an empty view when there is nothing to show. A
    // missing label is passed as an empty string.
    const std::string_view refused =
        WriteList(*node, label != nullptr ? TextToString(label) : std::string(), text);
    if (!refused.empty()) OutputLine(refused);
}

}  // namespace quorin
