// ZoltReg's window frmRegEdit: a folder's files listed by a pattern, the selected file's
// version, length and date, whether it registers itself, and Register and Unregister. The four
// routines of libzolt32i.so it uses are bound by name when the first is called.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quorin::ui {
class Form;
}

namespace quorin::utils {

inline constexpr const char* RegEditFormName = "frmRegEdit";

// "a.b.c.d" from the file version's two words, each 16-bit part as a signed number.
std::string VersionText(std::uint32_t version_ms, std::uint32_t version_ls);

class RegistryEditor {
  public:
    RegistryEditor();
    ~RegistryEditor();
    RegistryEditor(const RegistryEditor&) = delete;
    RegistryEditor& operator=(const RegistryEditor&) = delete;

    void RegisterForms();
    // Loads the window: placed, the libraries' folder and "*.*" listed.
    ui::Form& Load();
    // The folder the list shows, ending with a separator.
    const std::string& folder() const { return folder_; }

  private:
    struct binding;
    void Design(ui::Form& form);
    void LoadList();
    void ShowSelection();
    void RegisterSelection(bool unregister);
    // Binds the library's routines at the first call; false when it cannot.
    bool Bind();

    ui::Form* form_ = nullptr;
    std::string folder_;
    std::unique_ptr<binding> binding_;
};

}  // namespace quorin::utils
