// The single-series pick list (pick_lists.h).

#include "modeldrv/core/pick_lists.h"

#include <cctype>

#include "frontend/session/text_routines.h"

namespace quorin::modeldrv {

namespace {

using frontend::CountFields;
using frontend::NthField;
using frontend::Trim;

// Fills pick lists from engine globals and comma-separated member lists, and turns index replies
// into text for display. The Load functions share one shape: caption, bank and frequency first,
// then the items, then a message if there is no series to offer. The finished list goes back to
// PickItemIndexText with the picked item, because a plain series name is completed from the bank
// and frequency stored in it. A global that cannot be read counts as empty text and is not
// reported.
std::string Global(DriverEngine& engine, const std::string& name) {
    std::string value;
    if (!engine.ReadGlobal(name, value)) return "";
    return Trim(value);
}

// Fields are numbered from 1, and blank ones are dropped after trimming, so "A, ,B" gives A and B.
std::vector<std::string> Items(const std::string& members) {
    std::vector<std::string> items;
    const int count = CountFields(members, ',');
    for (int k = 1; k <= count; ++k) {
        const std::string name = Trim(NthField(k, members, ','));
        if (!name.empty()) items.push_back(name);
    }
    return items;
}

// The cast matters because std::toupper is undefined for negative values, which bytes above 127
// become where char is signed.
std::string IndexLines(const std::string& reply) {
    std::string text;
    for (char c : reply) {
        if (c == '\\')
            text += "\r\n";
        else
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

std::vector<std::string> ListBankItems(DriverEngine& engine, const std::string& bank) {
    std::vector<std::string> items;
    std::string versions;
    // The first call yields the versions, and each version is then asked for its lists. Failure
    // here looks the same to the caller as a bank without versions, while a failure inside the
    // loop skips just that version. List A in version V1 of CHLISTS becomes "#CHLISTS:A.V1".
    if (!engine.EnumBank(0, bank, "", versions)) return items;
    for (const std::string& version : Items(versions)) {
        std::string lists;
        if (!engine.EnumBank(12, bank, version, lists)) continue;
        for (const std::string& list : Items(lists))
            items.push_back("#" + bank + ":" + list + "." + version);
    }
    return items;
}

pick_list_type LoadSeriesPickList(DriverEngine& engine, bool display_active) {
    pick_list_type list;
    list.caption = "Select Series ";
    list.bank = Global(engine, display_active ? "#DPBANK" : "#BASEBANK");
    list.frequency = Global(engine, "#MODFREQ");
    list.items = ListBankItems(engine, "DPLISTS");
    std::string members;
    // The display lists are already in items at this point, so a message can come back together
    // with items that can be picked.
    if (!engine.EnumList(EndogenousListName, members)) {
        list.message = "Error retrieving endogenous series.";
        return list;
    }
    const auto series = Items(members);
    if (series.empty()) list.message = "Model contains no endogenous series.";
    list.items.insert(list.items.end(), series.begin(), series.end());
    return list;
}

pick_list_type LoadChangePickList(DriverEngine& engine, const std::string& list_name) {
    pick_list_type list;
    list.caption = "Select Series ";
    list.bank = Global(engine, "#BASEBANK");
    list.frequency = Global(engine, "#MODFREQ");
    list.items = ListBankItems(engine, "CHLISTS");
    std::string members;
    // A failed read and an empty member list end in the same message.
    const auto series =
        engine.EnumList(list_name, members) ? Items(members) : std::vector<std::string>();
    if (series.empty()) list.message = "Cannot Find " + list_name;
    list.items.insert(list.items.end(), series.begin(), series.end());
    return list;
}

std::string SeriesIndexViewerText(DriverEngine& engine, const std::string& series) {
    const std::string object =
        Global(engine, "#BASEBANK") + ":" + series + "." + Global(engine, "#MODFREQ");
    std::string reply;
    // The fallback name also passes through IndexLines, so it is shown in upper case.
    if (!engine.ReadIndex(object, reply)) reply = object;
    return IndexLines(reply);
}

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
    // "#DPLISTS:A.V1" is read as "DPLISTS:A.V1", while GDP with bank QBASE and frequency Q is read
    // as "QBASE:GDP.Q". Cutting one character relies on the "#" coming first, as ListBankItems
    // builds it.
    const std::string object = item.find('#') != std::string::npos
                                   ? item.substr(1)
                                   : list.bank + ":" + item + "." + list.frequency;
    std::string reply;
    if (!engine.ReadIndex(object, reply)) return false;
    text = IndexLines(reply);
    return true;
}

}  // namespace quorin::modeldrv
