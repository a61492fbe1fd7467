// The settings routines of the output classes and of CALENDAR, over the variables of the
// output writer and the dates.
#include "kernel/base_settings.h"

#include <string>

#include "kernel/dates.h"
#include "kernel/engine_base.h"
#include "kernel/output.h"

namespace quorin {

// The settings routines of the output classes. The variables are shared: GLOBAL and FORMAT
// name some of them too.

void ReportSettings(settings_request_type& request) {
    cg_output_type& s = Output.settings;
    SettingInteger(request, MakeKey8("PAGE_WID"), s.PAGE_WID, 79, 72, 200);
    SettingInteger(request, MakeKey8("PAGE_DEP"), s.PAGE_DEP, 22, 10, 120);
    SettingInteger(request, MakeKey8("WIDTH"), s.WIDTH, 10, 5, 35);
    SettingInteger(request, MakeKey8("PLACES"), s.PLACES, 2, 0, 20);
    SettingBool(request, MakeKey8("DOTS"), s.DOTS, false);
    SettingInteger(request, MakeKey8("GAP"), s.GAP, 2, 0, 10);
    SettingBool(request, MakeKey8("GRID"), s.GRID, false);
    SettingNameOrNull(request, MakeKey8("NC"), s.NC, MakeName16("NC"));
    SettingNameOrNull(request, MakeKey8("NA"), s.NA, MakeName16("NA"));
}

void SaveFileSettings(settings_request_type& request) {
    static const Key8 capture_choices[4] = {MakeKey8("OUTPUT"), MakeKey8("INPUT"), MakeKey8("BOTH"),
                                            MakeKey8("NEITHER")};
    cg_output_type& s = Output.settings;
    // An options file names APPEND first, so that the capture file it opens is appended to.
    if (request.kind == RequestStore) {
        SettingBool(request, MakeKey8("APPEND"), s.APPEND, false);
        SettingBool(request, MakeKey8("OFFLINE"), s.OFFLINE, false);
    } else {
        SettingBool(request, MakeKey8("OFFLINE"), s.OFFLINE, false);
        SettingBool(request, MakeKey8("APPEND"), s.APPEND, false);
    }
    SettingChoice(request, MakeKey8("CAPTURE"), s.CAPTURE, CaptureOutput, capture_choices, 4);
    SettingFilename(request, MakeKey8("TRANSPUT"), s.TRANSPUT, DefaultTransput());
    SettingBool(request, MakeKey8("EJECT"), s.EJECT, false);
    SettingBool(request, MakeKey8("ERROR"), s.capture_ERROR, true);
    SettingBool(request, MakeKey8("MESSAGE"), s.capture_MESSAGE, true);
    SettingBool(request, MakeKey8("MUTE"), s.capture_MUTE, false);
}

void ScreenSettings(settings_request_type& request) {
    static const Key8 scroll_choices[3] = {MakeKey8("PARTIAL"), MakeKey8("NONE"), MakeKey8("FULL")};
    cg_output_type& s = Output.settings;
    SettingBool(request, MakeKey8("MESSAGE"), s.MESSAGE, true);
    SettingBool(request, MakeKey8("MUTE"), s.MUTE, false);
    SettingChoice(request, MakeKey8("SCROLL"), s.SCROLL, ScrollPartial, scroll_choices, 3);
    SettingInteger(request, MakeKey8("HOLD"), s.HOLD, 5, 0, 60);
}

void FileSettings(settings_request_type& request) {
    cg_output_type& s = Output.settings;
    SettingString(request, MakeKey8("PATH"), s.PATH, std::string());
    // The working folder belongs to the machine, not to an options file.
    if (request.kind != RequestStore)
        SettingString(request, MakeKey8("DIR"), s.DIR, Output.start_dir);
}

void CalendarSettings(settings_request_type& request) {
    if (request.kind == RequestDefaults) {
        CalendarDefaults();
        // The PERIOD dates went back to their defaults: the session range follows them.
        if (CommandStatus == 1) SetSessionPeriod();
        return;
    }
    static const Key8 months[2] = {MakeKey8("JANUARY"), MakeKey8("FEBRUARY")};
    static const calendar_settings_type defaults{};
    calendar_settings_type& cal = Dates.calendar;
    SettingDays(request, MakeKey8("LIVEDAYS"), cal.LIVEDAYS, defaults.LIVEDAYS);
    SettingWeekday(request, MakeKey8("WEEKEND"), cal.WEEKEND, defaults.WEEKEND);
    SettingDate(request, MakeKey8("MOONDATE"), cal.MOONDATE, defaults.MOONDATE, true);
    SettingChoice(request, MakeKey8("MONTHEND"), cal.MONTHEND, defaults.MONTHEND, months, 2);
    SettingBool(request, MakeKey8("NOTATION"), cal.NOTATION, defaults.NOTATION);
    SettingCollapse(request, MakeKey8("COLLAPSE"), cal.COLLAPSE, defaults.COLLAPSE);
    SettingInterpolate(request, MakeKey8("INTERPOL"), cal.INTERPOL, defaults.INTERPOL);
    SettingBool(request, MakeKey8("PARTIAL"), cal.PARTIAL, defaults.PARTIAL);
}

}  // namespace quorin
