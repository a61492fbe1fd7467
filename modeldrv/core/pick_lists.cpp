// The single-series pick list (pick_lists.h).

#include "modeldrv/core/pick_lists.h"

#include <cctype>

#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;

std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

}  // namespace

pick_list_type LoadSinglePickList(DriverEngine& engine, const std::string& list_name,
                                  bool display_active) {
    pick_list_type list;
    list.caption = "Select Series ";
    if (list_name == EndogenousListName) list.caption = "Select Endogenous";
    if (list_name == ExogenousListName) list.caption = "Select Exogenous";
    list.bank = Global(engine, display_active ? "#DPBANK" : "#BASEBANK");
    list.frequency = Global(engine, "#MODFREQ");
    std::string members;
    if (engine.EnumList(list_name, members)) {
        const int count = CountFields(members, ',');
        for (int k = 1; k <= count; ++k) {
            const std::string name = Trim(NthField(k, members, ','));
            if (!name.empty()) list.items.push_back(name);
        }
    }
    if (list.items.empty()) list.message = "Model Contains No Series to Select";
    return list;
}

bool PickItemIndexText(DriverEngine& engine, const pick_list_type& list, const std::string& item,
                       std::string& text) {
    const std::string object = item.find('#') != std::string::npos
                                   ? item.substr(1)
                                   : list.bank + ":" + item + "." + list.frequency;
    std::string reply;
    if (!engine.ReadIndex(object, reply)) return false;
    text.clear();
    for (char c : reply) {
        if (c == '\\')
            text += "\r\n";
        else
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return true;
}

}  // namespace quorin::modeldrv
