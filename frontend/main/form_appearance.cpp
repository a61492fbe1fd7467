// Form appearance: locale fonts, flat styles and centring.
#include "frontend/main/form_appearance.h"

#include <cstdlib>
#include <cstring>

#include "frontend/session/text_routines.h"
#include "platform/ui/form.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {

namespace {

// Gives a form its fonts, style and place. UserLocale turns the environment into a locale id by
// way of LocaleIdOfName, and DbcsFontOf looks that id up in a table of four double-byte locales; a
// null row means an ordinary locale, whose fonts stay as designed. The style and the centring do
// not depend on the locale. Nothing is cached, so each call reads the environment afresh.
struct dbcs_font_type {
    int lcid;
    int charset;
    int code_page;
    const char* face_utf8;
    // The face's common name, which fontconfig maps to an installed face.
    const char* common_name;
};

// The ids here must be ones that LocaleIdOfName can return, or the row is never reached. The face
// bytes are UTF-8 and are converted only when ApplyDbcsFont finds the matching code page.
constexpr dbcs_font_type DbcsFonts[] = {
    {1028, 136, 950, "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "PMingLiU"},
    {1041, 128, 932,
     "\xEF\xBC\xAD\xEF\xBC\xB3\x20\xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
     "MS PGothic"},
    {1042, 129, 949, "\xEA\xB5\xB4\xEB\xA6\xBC", "Gulim"},
    {2052, 134, 936, "\xE5\xAE\x8B\xE4\xBD\x93", "SimSun"},
};

const dbcs_font_type* DbcsFontOf(int id) {
    for (const dbcs_font_type& row : DbcsFonts)
        if (row.lcid == id) return &row;
    return nullptr;
}

// The comparison is case-sensitive, so callers pass the type name trimmed and in upper case.
bool TypeIs(const std::string& type, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (type == n) return true;
    return false;
}

}  // namespace

void InitFormAppearance(ui::Form& form) {
    ApplyDbcsFonts(form);
    ApplyFormStyle(form);
    CenterForm(form);
}

int LocaleIdOfName(const std::string& name) {
    // "ll_CC.codeset@modifier": language and country decide.
    std::string base = name.substr(0, name.find_first_of(".@"));
    const std::string language = base.substr(0, base.find('_'));
    const std::string country = base.find('_') == std::string::npos ? "" : base.substr(3);
    struct row_type {
        const char* language;
        const char* country;
        int lcid;
    };
    // The first match wins and an empty country matches any, so rows with a country must stand
    // before the open row of their language: "en_GB" gives 2057, while "en_US" falls through to
    // 1033.
    static constexpr row_type Rows[] = {
        {"zh", "TW", 1028}, {"zh", "HK", 1028}, {"zh", "CN", 2052}, {"zh", "SG", 2052},
        {"zh", "", 2052},   {"ja", "", 1041},   {"ko", "", 1042},   {"en", "GB", 2057},
        {"en", "", 1033},   {"de", "", 1031},   {"fr", "", 1036},   {"es", "", 3082},
        {"it", "", 1040},   {"nl", "", 1043},   {"pt", "", 2070},   {"sv", "", 1053},
    };
    for (const row_type& row : Rows)
        if (language == row.language && (row.country[0] == '\0' || country == row.country))
            return row.lcid;
    return 0;
}

int UserLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set ends the search even if its name is unknown: LC_ALL=C
        // gives 0 although LANG may say ja_JP.
        if (value != nullptr && value[0] != '\0') return LocaleIdOfName(value);
    }
    return 0;
}

bool IsDbcsLcid(int id) {
    return DbcsFontOf(id) != nullptr;
}

bool IsDbcsLocale() {
    return IsDbcsLcid(UserLocale());
}

void ApplyDbcsFonts(ui::Form& form) {
    const int id = UserLocale();
    if (IsDbcsLcid(id)) ApplyDbcsControlFonts(form, id);
}

void ApplyDbcsControlFonts(ui::Form& form, int id) {
    // An exception ends the loop quietly; the controls already done keep their new font and the
    // rest keep the old one.
    try {
        ApplyDbcsFont(form.font, id);
        for (ui::Control* control : form.Controls()) {
            const std::string type = UpperCase(Trim(control->TypeName()));
            if (TypeIs(type, {"CHECKBOX", "LABEL", "OPTIONBUTTON", "SSCHECK", "SSOPTION"}))
                continue;
            if (HasFontProperty(*control)) ApplyDbcsFont(control->font, id);
        }
    } catch (const std::exception&) {
    }
}

void ApplyDbcsFont(ui::Font& font, int id) {
    const dbcs_font_type* row = DbcsFontOf(id);
    if (row == nullptr) return;
    font.charset = row->charset;
    // Model text holds the face only in the locale's own double-byte page.
    font.name = ui::ModelCodePage() == row->code_page ? ui::ToModelText(row->face_utf8)
                                                      : std::string(row->common_name);
    // Raises small fonts only: 8.25 becomes 9 and 12 stays 12.
    if (font.size < 9) font.size = 9;
}

bool HasFontProperty(const ui::Control& control) {
    return control.has_font;
}

void DefaultOutputFont(std::string& name, double& size, bool& bold) {
    const bool dbcs = IsDbcsLocale();
    name = dbcs ? "System" : "Terminal";
    size = 9;
    bold = dbcs;
}

void ApplyFormStyle(ui::Form& form) {
    try {
        if (form.appearance == 0) form.back_color = ui::SystemButtonFace;
        for (ui::Control* control : form.Controls()) {
            const std::string type = UpperCase(Trim(control->TypeName()));
            if (TypeIs(type, {"CHECKBOX", "FRAME", "LABEL", "OPTIONBUTTON"})) {
                control->font.bold = false;
                if (control->appearance == 0) control->back_color = ui::SystemButtonFace;
            } else if (TypeIs(type, {"SSFRAME", "SSPANEL"})) {
                control->font.bold = false;
                // Unlike the group above, these panels take the button face whatever their
                // appearance value.
                control->back_color = ui::SystemButtonFace;
            } else if (TypeIs(type, {"COMBOBOX", "COMMANDBUTTON", "GRID", "LISTBOX", "SSCHECK",
                                     "SSCOMMAND", "SSOPTION", "TEXTBOX", "VASPREAD"})) {
                control->font.bold = false;
            }
        }
    } catch (const std::exception&) {
    }
}

void CenterForm(ui::Form& form) {
    const ui::Application& app = form.app();
    form.left = (app.screen_width() - form.width()) / 2;
    // A quarter of the spare height goes above the form: with 9000 for the screen and 3000 for the
    // form, top is 1500. A form taller than the screen gets a negative top.
    form.top = (app.screen_height() - form.height()) / 4;
}

}  // namespace quorin::frontend
