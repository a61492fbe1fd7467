// The table of transformations: resolving, ordering, selecting, circular definitions, the map.
#include "model/transformations.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <utility>

#include "model/causal_order.h"

namespace quorin {

namespace {

constexpr std::size_t NameLength = 15;

std::string_view NamePart(const Name16& name) {
    return std::string_view(name.data(), NameLength);
}

// The sort and the binary search in FindByName must share this order, or names present in the
// table would be missed.
bool NameBefore(const Name16& a, const Name16& b) {
    return NamePart(a) < NamePart(b);
}

// The entry of that name in a table sorted by name; -1 when none.
std::int32_t FindByName(const std::vector<transformation_type>& table, const Name16& name) {
    // Valid only while the table is sorted by name, that is, from ResolveTransformationReferences
    // until OrderTransformations moves the entries. Among entries of equal name the first is
    // found.
    const auto at = std::lower_bound(table.begin(), table.end(), name,
                                     [](const transformation_type& entry, const Name16& key) {
                                         return NameBefore(entry.name, key);
                                     });
    if (at == table.end() || !SameName(at->name, name)) return -1;
    return static_cast<std::int32_t>(at - table.begin());
}

// Puts the table into the order given (old positions in their new places) and renumbers
// the references.
void PermuteTable(std::vector<transformation_type>& table, const std::vector<std::int32_t>& order) {
    // place is the inverse of order: order {2, 0, 1} gives place {1, 2, 0}, so a reference to old
    // position 2 now points to 0. The order must hold each old position exactly once, since an
    // entry left out would be dropped and references to it would become -1.
    std::vector<std::int32_t> place(table.size(), -1);
    std::vector<transformation_type> moved;
    moved.reserve(table.size());
    for (std::int32_t old : order) {
        place[static_cast<std::size_t>(old)] = static_cast<std::int32_t>(moved.size());
        moved.push_back(std::move(table[static_cast<std::size_t>(old)]));
    }
    for (transformation_type& entry : moved)
        for (transformation_reference& ref : entry.references)
            if (ref.position >= 0) ref.position = place[static_cast<std::size_t>(ref.position)];
    table = std::move(moved);
}

bool NamedIn(const Name16& name, const std::vector<Name16>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const Name16& n) { return SameName(n, name); });
}

// A plain-data reference of the entry names one of the unmatched names.
bool UsesUnmatched(const transformation_type& entry, const std::vector<Name16>& unmatched) {
    if (unmatched.empty()) return false;
    return std::any_of(entry.references.begin(), entry.references.end(),
                       [&unmatched](const transformation_reference& ref) {
                           // An unmatched name has no entry in the table, so it can only turn up
                           // in references that were left unresolved.
                           return ref.position < 0 && NamedIn(ref.name, unmatched);
                       });
}

std::string Trimmed(const Name16& name) {
    const std::string_view part = NamePart(name);
    const std::size_t last = part.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string() : std::string(part.substr(0, last + 1));
}

std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a signed char can hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool SameName(const Name16& a, const Name16& b) {
    return NamePart(a) == NamePart(b);
}

void ResolveTransformationReferences(std::vector<transformation_type>& table,
                                     const Name16& version) {
    // Sorting comes before any position is stored, since positions are indexes into the sorted
    // table and FindByName searches by name order.
    std::stable_sort(table.begin(), table.end(),
                     [](const transformation_type& a, const transformation_type& b) {
                         return NameBefore(a.name, b.name);
                     });
    for (std::size_t i = 0; i < table.size(); ++i) {
        transformation_type& entry = table[i];
        entry.transformation_references = 0;
        for (transformation_reference& ref : entry.references) {
            ref.position = -1;
            if (!SameName(ref.version, version)) continue;
            const std::int32_t at = FindByName(table, ref.name);
            // A reference to the entry itself stays at -1, so the ordering sees no link from an
            // entry to itself. FindCircularDefinitions reports that case from the self_reference
            // flag, which is not set here.
            if (at < 0 || static_cast<std::size_t>(at) == i) continue;
            ref.position = at;
            ++entry.transformation_references;
        }
    }
}

// Call it after ResolveTransformationReferences and before OrderTransformations, while the name
// order holds. The names returned are meant for SelectTransformations, which follows them through
// plain-data references.
std::vector<Name16> MatchTransformationNames(std::vector<transformation_type>& table,
                                             const std::vector<Name16>& names) {
    std::vector<Name16> unmatched;
    for (const Name16& name : names) {
        const std::int32_t at = FindByName(table, name);
        if (at >= 0) {
            table[static_cast<std::size_t>(at)].selected = true;
        } else {
            unmatched.push_back(name);
        }
    }
    return unmatched;
}

void OrderTransformations(std::vector<transformation_type>& table) {
    const bool linked = std::any_of(table.begin(), table.end(), [](const transformation_type& e) {
        return e.transformation_references > 0;
    });
    // Without links the name order already serves, and the table stays as it was.
    if (table.size() < 2 || !linked) return;
    std::vector<std::vector<std::int32_t>> inputs(table.size());
    for (std::size_t i = 0; i < table.size(); ++i)
        for (const transformation_reference& ref : table[i].references)
            if (ref.position >= 0) inputs[i].push_back(ref.position);
    // PermuteTable also renumbers the references, so the second permutation below starts from
    // positions that are right for the causal order.
    PermuteTable(table, OrderCausally(std::span<const std::vector<std::int32_t>>(inputs)).order);

    std::vector<std::int32_t> order;
    order.reserve(table.size());
    // Pass 0 takes the entries that use no transformation, pass 1 the others, each in their
    // present order. With A and C using none and B using A, the order A, B, C becomes A, C, B.
    // Moving the first kind forward cannot put an entry before its own inputs, as it has none.
    // UpdateMapLines relies on this split.
    for (std::size_t pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < table.size(); ++i)
            if ((table[i].transformation_references == 0) == (pass == 0))
                order.push_back(static_cast<std::int32_t>(i));
    PermuteTable(table, order);
}

// The spread starts from the selected flags set by MatchTransformationNames and from the unmatched
// names. Flags only go from false to true, so the repeated passes below must end.
int SelectTransformations(std::vector<transformation_type>& table, std::uint8_t kind,
                          const std::vector<Name16>& unmatched) {
    if (kind == SelectAllTransformations) {
        for (transformation_type& entry : table)
            entry.selected = true;
    } else if (kind == SelectDependents) {
        // One pass in order suffices for entries that only use earlier ones; passes are
        // repeated so that a circle is followed round whatever its order.
        for (bool changed = true; changed;) {
            changed = false;
            for (transformation_type& entry : table) {
                if (entry.selected) continue;
                const bool uses_selected =
                    std::any_of(entry.references.begin(), entry.references.end(),
                                [&table](const transformation_reference& ref) {
                                    return ref.position >= 0 &&
                                           table[static_cast<std::size_t>(ref.position)].selected;
                                });
                if (uses_selected || UsesUnmatched(entry, unmatched)) {
                    entry.selected = true;
                    changed = true;
                }
            }
        }
    } else {
        for (bool changed = true; changed;) {
            changed = false;
            // Runs backwards because inputs normally stand earlier: if C uses B and B uses A,
            // selecting C reaches B and then A in a single pass. A further pass is needed only to
            // confirm this or to follow a circle.
            for (auto it = table.rbegin(); it != table.rend(); ++it) {
                if (!it->selected && UsesUnmatched(*it, unmatched)) {
                    it->selected = true;
                    changed = true;
                }
                if (!it->selected) continue;
                for (const transformation_reference& ref : it->references) {
                    if (ref.position < 0) continue;
                    transformation_type& input = table[static_cast<std::size_t>(ref.position)];
                    if (!input.selected) {
                        input.selected = true;
                        changed = true;
                    }
                }
            }
        }
    }
    return static_cast<int>(std::count_if(table.begin(), table.end(),
                                          [](const transformation_type& e) { return e.selected; }));
}

// Expects the table in the order left by OrderTransformations, where an input placed later is the
// sign of a circle. If A and B use each other and stand in that order, only A's reference to B is
// reported; B's reference points back and is passed over.
std::vector<circular_definition> FindCircularDefinitions(
    const std::vector<transformation_type>& table) {
    std::vector<circular_definition> found;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const transformation_type& entry = table[i];
        if (!entry.selected) continue;
        if (entry.self_reference) found.push_back({entry.name, entry.name});
        for (const transformation_reference& ref : entry.references) {
            // The test for a negative position must come first, as -1 cast to size_t would become
            // a huge number and pass for a later entry.
            if (ref.position < 0 || static_cast<std::size_t>(ref.position) <= i) continue;
            if (table[static_cast<std::size_t>(ref.position)].selected)
                found.push_back({entry.name, ref.name});
        }
    }
    return found;
}

std::vector<std::string> UpdateMapLines(const std::vector<transformation_type>& table,
                                        const Name16& bank, const Name16& version) {
    constexpr std::size_t PageLines = 48;
    constexpr std::size_t HeadingLength = 35;
    constexpr std::size_t Wrap = 60;
    const std::string indent(19, ' ');

    std::string heading = Trimmed(bank) + ":*." + Trimmed(version);
    heading.erase(std::remove(heading.begin(), heading.end(), ' '), heading.end());
    if (heading.size() > HeadingLength) heading.resize(HeadingLength);

    std::vector<std::string> lines;
    int page = 0;
    std::size_t on_page = 0;
    // The form feed, heading and empty line count as 3 of the 48 lines, which leaves 45 for
    // entries.
    auto new_page = [&]() {
        ++page;
        lines.emplace_back("\f");
        lines.push_back(" " + heading + RightAligned("Map", 28) + "page" +
                        RightAligned(std::to_string(page), 4));
        lines.emplace_back();
        on_page = 3;
    };
    auto put = [&](std::string line) {
        // The page is changed only when another line is due, so a page filled exactly is not
        // followed by an empty one.
        if (on_page >= PageLines) new_page();
        lines.push_back(std::move(line));
        ++on_page;
    };

    // The first page is opened before the loop, so even an empty selection yields a heading.
    new_page();
    bool listed = false;
    bool derived_started = false;
    for (const transformation_type& entry : table) {
        if (!entry.selected || entry.references.empty()) continue;
        // The first entry that uses a transformation opens a new page, once, unless nothing has
        // been listed and the current page is still empty. This separates the two kinds only
        // because OrderTransformations has grouped them.
        if (entry.transformation_references > 0 && !derived_started) {
            derived_started = true;
            if (listed) new_page();
        }
        listed = true;
        std::string line = " " + std::string(NamePart(entry.name)) + " = ";
        for (const transformation_reference& ref : entry.references) {
            // The length is tested before a reference is added, so a line may run past 60: a name
            // and version of 15 characters each, with point and blank, can bring it to 92.
            // Continuation lines start at column 19, under the first reference, since the entry's
            // own prefix takes 1 + 15 + 3 characters.
            if (line.size() > Wrap) {
                put(line);
                line = indent;
            }
            std::string text = Trimmed(ref.name);
            // Lowering comes before the version is added, so the version keeps its case.
            if (ref.position < 0) text = Lower(text);
            if (!SameName(ref.version, version)) text += "." + Trimmed(ref.version);
            line += text + " ";
        }
        // Writes the last line of the entry, which holds at least one reference because a wrap
        // happens only when another is about to be added.
        put(line);
    }
    return lines;
}

}  // namespace quorin
