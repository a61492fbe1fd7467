// Session settings: defaults, the saved copy and its restoration before every command.
#include "kernel/settings.h"

#include "kernel/command_loop.h"
#include "kernel/keywords.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/scanner.h"

namespace quorin {

settings_unit_type Settings;

namespace {

Name16 NullVersion() {
    Name16 v = MakeName16("NULL");
    v[15] = 0;
    return v;
}

}  // namespace

void SetAllDefaults() {
    session_type s;
    s.default_versions.fill(NullVersion());
    Settings.session = s;
    Settings.TOLERATE = 0;
    OutputDefaults();
    LanguageDefaults();
    ArgfailDefault();
    Settings.MONITOR = false;
}

void SaveSessionSettings() {
    Settings.saved_session = Settings.session;
    Settings.saved_TOLERATE = Settings.TOLERATE;
    Output.saved = Output.settings;
}

void RestoreSessionSettings() {
    Settings.session = Settings.saved_session;
    if (Settings.changed_mask != 0) {
        Settings.TOLERATE = Settings.saved_TOLERATE;
        Output.settings = Output.saved;
        ApplyChangedSettings();
        Settings.changed_mask = 0;
    }
}

void MarkSettingsChanged(std::uint8_t class_code) {
    switch (class_code) {
        case ClassGLOBAL:
            Settings.changed_mask |= 0x04B8;
            break;
        case ClassFORMAT:
        case ClassFILE:
        case ClassREPORT:
        case ClassSAVEFILE:
        case ClassSCREEN:
            Settings.changed_mask |= 0x0080;
            break;
        case ClassCALENDAR:
            Settings.changed_mask |= 0x0001;
            break;
        case ClassNONLINEAR:
            Settings.changed_mask |= 0x0004;
            break;
        case ClassDATABANK:
            Settings.changed_mask |= 0x0018;
            break;
        case ClassCALCULATE:
            Settings.changed_mask |= 0x0020;
            break;
        case ClassCHART:
            Settings.changed_mask |= 0x0040;
            break;
        case ClassSYNTAX:
            Settings.changed_mask |= 0x0C00;
            break;
        default:
            break;
    }
}

void ApplyChangedSettings() {
    if (Settings.changed_mask & 0x0080) ApplyOutputSettings();
}

const Name16& DefaultVersion(std::uint8_t type_code) {
    return Settings.session.default_versions[type_code % 31];
}

void SetCommand() {
    ReportCommandError("SORRY");
}
void QueryCommand() {
    ReportCommandError("SORRY");
}

}  // namespace quorin
