// ZoltReg's window; see reg_edit.h.
#include "utils/zoltreg/reg_edit.h"

#include <dlfcn.h>
#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/com/file_version.h"
#include "platform/ui/control.h"
#include "platform/ui/form.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/ui_app.h"

namespace quorin::utils {

namespace fs = std::filesystem;

namespace {

// Lists a folder's files, shows details of the selected one and registers or unregisters it
// through routines of a library loaded at run time. RegisterForms comes first, then Load, which
// has Design's controls filled with a start folder and mask and calls LoadList. LoadList also
// records folder_, and ShowSelection and RegisterSelection put it before the selected name to get
// the full path. Whatever needs the library goes through Bind, so without it the window still
// lists files but shows no version and cannot register.
constexpr const char* Library = "libzolt32i.so";
constexpr int FormWidth = 5160;
constexpr int FormHeight = 5355;
constexpr int FixedSingle = 1;
constexpr ui::Color Blue = 0xFF0000;  // 0xBBGGRR

using GetFileVersionFunction = std::int32_t (*)(const char*, com::FixedFileInfo*);
using FileFunction = std::int32_t (*)(const char*);

// Judges the low 16 bits alone: 0x10000 counts as false, 0xFFFF and 1 as true.
bool True16(std::int32_t answer) {
    return (answer & 0xFFFF) != 0;
}

// Removes blanks at both ends but no tabs; a text of blanks alone becomes empty.
std::string Trimmed(std::string text) {
    text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Adds a control, sets its place and size, and returns it as its own type, so that a caller can
// set a caption or colour in the same statement.
template <typename T>
T& Place(ui::Form& form, ui::ControlKind kind, const std::string& name, int left, int top,
         int width, int height, ui::Control* container = nullptr) {
    auto& control = form.Add<T>(kind, name, -1, container);
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    return control;
}

// The file's last change as the system's clock shows it.
std::string ChangeDate(const fs::path& path) {
    // The error_code form keeps a file that vanished after the listing from throwing; its date is
    // then left empty.
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    if (error) return {};
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before time_t is taken from it.
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
    return text;
}

}  // namespace

// Owns the library handle. The four pointers are valid only while the handle is open, so they live
// and end with it. The type is complete only in this source file.
struct RegistryEditor::binding {
    void* handle = nullptr;
    GetFileVersionFunction get_file_version = nullptr;
    FileFunction is_self_register = nullptr;
    FileFunction register_file = nullptr;
    FileFunction unregister_file = nullptr;
    ~binding() {
        if (handle != nullptr) ::dlclose(handle);
    }
};

std::string VersionText(std::uint32_t version_ms, std::uint32_t version_ls) {
    const auto part = [](std::uint32_t word, int shift) {
        return std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(word >> shift)));
    };
    return part(version_ms, 16) + "." + part(version_ms, 0) + "." + part(version_ls, 16) + "." +
           part(version_ls, 0);
}

// Defined here, not in the header, because the unique_ptr needs the complete binding type to
// delete it.
RegistryEditor::RegistryEditor() = default;
RegistryEditor::~RegistryEditor() = default;

void RegistryEditor::RegisterForms() {
    ui::App().RegisterForm(RegEditFormName, [this](ui::Form& form) { Design(form); });
}

bool RegistryEditor::Bind() {
    // A null binding_ means not tried yet; a binding with a null handle means tried and failed. A
    // failure is therefore remembered and the library is not looked for again by this object.
    if (binding_) return binding_->handle != nullptr;
    binding_ = std::make_unique<binding>();
    binding_->handle = ::dlopen(Library, RTLD_NOW | RTLD_LOCAL);
    if (binding_->handle == nullptr) return false;
    binding_->get_file_version =
        reinterpret_cast<GetFileVersionFunction>(::dlsym(binding_->handle, "GetFileVersion"));
    binding_->is_self_register =
        reinterpret_cast<FileFunction>(::dlsym(binding_->handle, "IsSelfRegister"));
    binding_->register_file =
        reinterpret_cast<FileFunction>(::dlsym(binding_->handle, "RegisterFile"));
    binding_->unregister_file =
        reinterpret_cast<FileFunction>(::dlsym(binding_->handle, "UnregisterFile"));
    // All four routines or none: callers test Bind alone before using any pointer. The handle is
    // set to null after closing, which marks the failure and keeps the destructor from closing it
    // again.
    if (binding_->get_file_version == nullptr || binding_->is_self_register == nullptr ||
        binding_->register_file == nullptr || binding_->unregister_file == nullptr) {
        ::dlclose(binding_->handle);
        binding_->handle = nullptr;
        return false;
    }
    return true;
}

ui::Form& RegistryEditor::Load() {
    ui::Form& form = ui::App().LoadForm(RegEditFormName);
    form.left = (form.app().screen_width() - form.width()) / 2;
    form.top = (form.app().screen_height() - form.height()) / 4;
    // The folder of our installed libraries: the one this tool's library was loaded from.
    std::string start = ".";
    if (Bind()) {
        Dl_info info{};
        // dladdr finds the file that holds a given address, so a routine of the library leads to
        // the path it was loaded from. If that fails, the start folder stays ".".
        if (::dladdr(reinterpret_cast<void*>(binding_->register_file), &info) != 0 &&
            info.dli_fname != nullptr)
            start = fs::path(info.dli_fname).parent_path().string();
    }
    form.Get<ui::TextBox>("txtPath").SetText(start);
    form.Get<ui::TextBox>("txtMask").SetText("*.*");
    LoadList();
    // Must follow LoadList, which sets the status back to "Ready" and would wipe out this message.
    if (!Bind()) form.Get("lblStatus").caption = std::string("Cannot load ") + Library;
    return form;
}

void RegistryEditor::Design(ui::Form& form) {
    // Kept for the handlers below, which run later and reach the controls through it.
    form_ = &form;
    form.caption = "Zolt Registry Editor";
    form.border_style = FixedSingle;
    form.Resize(FormWidth, FormHeight);
    auto& frame = Place<ui::Frame>(form, ui::ControlKind::Frame, "fraFiles", 60, 0, 3735, 4875);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblPath", 120, 240, 615, 255, &frame).caption =
        "&Path:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtPath", 780, 200, 2835, 315, &frame);
    Place<ui::Label>(form, ui::ControlKind::Label, "lblMask", 120, 630, 615, 255, &frame).caption =
        "&Mask:";
    Place<ui::TextBox>(form, ui::ControlKind::TextBox, "txtMask", 780, 590, 1455, 315, &frame);
    auto& load = Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, "btnLoad", 2400,
                                          570, 1215, 375, &frame);
    load.caption = "&Load";
    load.SetDefault(true);
    load.events.Click = [this] { LoadList(); };
    auto& status =
        Place<ui::Label>(form, ui::ControlKind::Label, "lblStatus", 120, 1020, 3495, 255, &frame);
    status.caption = "Ready";
    status.alignment = 2;
    status.fore_color = Blue;
    auto& files = Place<ui::ListBox>(form, ui::ControlKind::ListBox, "lstFile", 120, 1320, 3495,
                                     2400, &frame);
    files.events.Click = [this] { ShowSelection(); };
    Place<ui::Label>(form, ui::ControlKind::Label, "lblWhat", 120, 3840, 855, 795, &frame)
        .fore_color = Blue;
    Place<ui::Label>(form, ui::ControlKind::Label, "lblFile", 1020, 3840, 2595, 795, &frame)
        .fore_color = Blue;

    const struct {
        const char* name;
        const char* caption;
        int top;
    } buttons[] = {{"btnRegister", "&Register", 120},
                   {"btnUnregister", "&Unregister", 600},
                   {"btnExit", "E&xit", 1080}};
    for (const auto& b : buttons)
        Place<ui::CommandButton>(form, ui::ControlKind::CommandButton, b.name, 3900, b.top, 1095,
                                 375)
            .caption = b.caption;
    // The handlers differ per button, so they are attached by name once the loop has created the
    // buttons.
    form.Get("btnRegister").events.Click = [this] { RegisterSelection(false); };
    form.Get("btnUnregister").events.Click = [this] { RegisterSelection(true); };
    auto& exit = form.Get<ui::CommandButton>("btnExit");
    exit.SetCancel(true);
    exit.events.Click = [this] { form_->Unload(); };
}

void RegistryEditor::LoadList() {
    ui::Form& form = *form_;
    const std::string path = Trimmed(form.Get<ui::TextBox>("txtPath").text());
    std::string mask = Trimmed(form.Get<ui::TextBox>("txtMask").text());
    form.Get("lblFile").caption.clear();
    form.Get("lblStatus").caption = "Ready";
    auto& files = form.Get<ui::ListBox>("lstFile");
    files.Clear();
    // "*.*" means every file, with or without a dot in its name.
    if (mask == "*.*") mask = "*";
    // Names are gathered first and put in the list at the end, so an error halfway through the
    // folder leaves the list empty, not half filled.
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(path.empty() ? "." : path, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string name = it->path().filename().string();
        // Case is ignored, so "*.SO" finds "a.so". Without FNM_PERIOD a leading dot is nothing
        // special and "*" also matches hidden files.
        if (!mask.empty() && ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(name);
    }
    folder_ = path;
    // Selected names are appended directly, so "/tmp/x" becomes "/tmp/x/"; a path that already
    // ends in either kind of slash stays as it is.
    if (folder_.empty() || (folder_.back() != '/' && folder_.back() != '\\')) folder_ += '/';
    // An empty mask is answered with the same message as a folder that cannot be read.
    if (error || mask.empty()) {
        form.Get("lblStatus").caption = "Enter a valid path";
        return;
    }
    // A directory is read in no fixed order. The sort compares bytes, so capitals come before
    // small letters.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        files.AddItem(name);
}

void RegistryEditor::ShowSelection() {
    ui::Form& form = *form_;
    const auto& files = form.Get<ui::ListBox>("lstFile");
    if (files.list_index() < 0) return;
    const std::string full = folder_ + files.List(files.list_index());
    // Stays "None" when the library is not bound or its routine answers zero for the file.
    std::string version = "None";
    com::FixedFileInfo info;
    if (Bind() && True16(binding_->get_file_version(full.c_str(), &info)))
        version = VersionText(info.file_version_ms, info.file_version_ls);
    std::error_code error;
    const auto length = fs::file_size(full, error);
    form.Get("lblWhat").caption = "Version\r\nLength\r\nDate";
    form.Get("lblFile").caption =
        version + "\r\n" + (error ? "" : std::to_string(length)) + "\r\n" + ChangeDate(full);
    form.Get("lblStatus").caption = Bind() && True16(binding_->is_self_register(full.c_str()))
                                        ? "File is self register"
                                        : "Ready";
}

void RegistryEditor::RegisterSelection(bool unregister) {
    ui::Form& form = *form_;
    const auto& files = form.Get<ui::ListBox>("lstFile");
    // With no file selected the method leaves at once, and the status line keeps its text.
    if (files.list_index() < 0) return;
    const std::string full = folder_ + files.List(files.list_index());
    // Stays false when the library cannot be bound, so that case is reported as a failed action
    // too.
    bool ok = false;
    if (Bind())
        ok = True16(unregister ? binding_->unregister_file(full.c_str())
                               : binding_->register_file(full.c_str()));
    form.Get("lblStatus").caption = unregister ? (ok ? "Unregister OK" : "Unregister failed")
                                               : (ok ? "Register OK" : "Register failed");
}

}  // namespace quorin::utils
