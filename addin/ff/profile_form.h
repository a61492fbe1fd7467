// The profile form "QUORIN Profile": the default frequency and period, the local and web bank
// lists, the web login and five layout options. The profile lives in two places: a block of
// settings markers in the workbook (a comment marker with the title, then option, frequency,
// period, bank and link markers in one column), which the add-in reads when it updates the
// workbook, and the profile file FF.OPT, written only when "Save Profile" is ticked and read
// whenever the form opens. The form shows no message: a step that fails is skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kQuorinProfileFormName = "frmQuorinProfile";

// The form's properties, with their values at creation. The password is plain while the
// form runs; it is stored only scrambled.
struct ProfileValues {
    std::string profile = "FF.OPT";
    std::string title = "QUORIN Profile";
    quorin::com::DispatchPtr excel, excel_sheet, excel_cell;
    std::int32_t excel_line = 0;
    std::string frequency = "Annual", period1 = "81", period2 = "85";
    std::string local_banks, web_banks, user, password, billing;
    std::string direction = "Across", dates = "Yes", names = "Yes", labels = "No";
    std::string date_style = "0";
    std::string range = "A1:IV256";
    std::string web = "No";
    bool update_sheet = false;
};

// The profile block's formulas, from the comment marker down.
std::vector<std::string> ProfileBlock(const ProfileValues& v);
// The values FF.OPT holds (found with LocateFile), over those given; nothing without the file.
void ReadProfileFile(ProfileValues& v);
// Every key of FF.OPT written, the password scrambled with the user.
void WriteProfileFile(const ProfileValues& v);
// The workbook's profile markers over the values; the block's place (the comment marker with
// the title, else the active cell) in excel_sheet and excel_cell.
void ReadWorkbookProfile(ProfileValues& v);
// The old profile's markers emptied, then the block written from excel_cell down.
void WriteWorkbookProfile(ProfileValues& v);

// Shows the form modally; true on OK, with the values as stored.
bool ShowQuorinProfileForm(ProfileValues& values);

}  // namespace addin
