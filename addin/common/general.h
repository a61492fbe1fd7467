// The add-in's general routines, shared by the add-in object and the dialogs library: the
// argument lists of worksheet-function markers, setting texts read as Booleans and integers,
// INI values through the front end's profile rule, finding a settings file by bare name, and
// the small carriers (an output text file, named values, a list of texts). Nothing here
// raises: a failure gives the default or the empty result each routine names.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace addin {

// ---- comma lists that may nest: a comma separates only outside quotes and parentheses

// Number of top-level arguments; 0 for a blank text.
int CountArguments(std::string_view text);
// Argument n (from 1), trimmed, quotes and parentheses kept; "" when absent.
std::string GetArgument(int n, std::string_view text);

// ---- setting texts

bool ParseBoolean(std::string_view text, bool default_value);
std::int32_t ParseInteger(std::string_view text, std::int32_t default_value);
std::string Trim(std::string_view text);
std::string UpperCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);

// ---- INI values (a bare file name lives in the user's settings folder)

std::string ReadIniString(const std::string& section, const std::string& key,
                          const std::string& default_value, const std::string& file);
std::int32_t ReadIniInteger(const std::string& section, const std::string& key,
                            std::int32_t default_value, const std::string& file);
void WriteIniString(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& file);

// ---- files

// True when the file exists and holds at least one byte.
bool FileExists(const std::string& path);
// True when the name holds a folder part (":", "\" or "/").
bool HasFolderPart(std::string_view name);
// The folder with a separator at its end, quotes around it removed; "" for a blank one.
std::string FolderWithBackslash(std::string_view folder);
// The full name of the first non-empty copy of a settings file: the name itself, the working
// folder, the component's folder, the profile folder, then the PATH and APATH folders; "".
std::string LocateFile(const std::string& name);
// The folder that holds this component's library, with its separator; "" when unknown.
std::string ComponentFolder();
// The scratch file of that bare name (the user's own scratch folder).
std::string ScratchFilePath(const std::string& name);

// ---- an output text file (lines end in CR LF)

class QuorinFile {
  public:
    std::int32_t Errors = 0;
    const std::string& file() const { return file_; }
    // Opens for output: an existing file is emptied, a missing one made.
    bool FileOpen(const std::string& name);
    bool FilePrint(std::string_view text);
    bool FileClose();

  private:
    std::string file_;
    std::unique_ptr<std::ofstream> out_;
};

// ---- named values in insertion order; names compare without regard to case

struct QuorinParm {
    std::string name;
    quorin::com::Variant Parm = quorin::com::Variant::Str("");
};

class QuorinParms {
  public:
    // The first value given under a name stays.
    void Add(const std::string& name, const quorin::com::Variant& value);
    const QuorinParm* Item(std::string_view name) const;
    // Position from 1.
    const QuorinParm* Item(int position) const;
    int Count() const { return static_cast<int>(entries_.size()); }
    void Clear() { entries_.clear(); }
    const std::vector<QuorinParm>& entries() const { return entries_; }

  private:
    std::vector<QuorinParm> entries_;
};

class QuorinStrings {
  public:
    void Add(std::string text) { items_.push_back(std::move(text)); }
    int Count() const { return static_cast<int>(items_.size()); }
    std::string Item(int n) const;
    int Find(std::string_view text) const;
    void Remove(std::string_view text);
    void Clear() { items_.clear(); }

  private:
    std::vector<std::string> items_;
};

}  // namespace addin
