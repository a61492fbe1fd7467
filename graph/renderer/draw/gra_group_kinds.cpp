/*
 * Turns each plot group's definition into the settings its drawing uses, each result at its
 * group's index. The kind is read from the definition first; a stacked or Overclipped group is
 * then checked against the data and loses that kind when its frequencies are mixed.
 */
#include "graph/renderer/draw/gra_group_kinds.h"

#include <string>

namespace quorin::graph {
namespace {

// Whether the shown plots that have data share one frequency; plots the engine gave nothing
// for have no observations to misplace.
bool OneFrequency(const GroupSpec& group, const GraData& data) {
    // Zero means no frequency taken yet: the first plot that counts sets it and later ones must
    // match. A group with no such plot passes.
    std::int32_t code = 0;
    for (const auto& plot : group.Plots) {
        if (!plot->Shown.First.Shown()) continue;
        const GraRequirement* r = data.Find(plot->Expression.View());
        if (!r || !r->Satisfied()) continue;
        if (code == 0) code = r->Series.frequencyCode;
        if (r->Series.frequencyCode != code) return false;
    }
    return true;
}

}  // namespace

std::vector<GroupKind> GroupKinds(const GraSpec& spec, const GraData& data) {
    const DataAreaSpec& area = spec.DataArea;
    const GroupDefinitionTable& table =
        area.Definitions ? *area.Definitions : spec.GroupDefinitions;
    std::vector<GroupKind> kinds(area.Groups.size());
    for (std::size_t i = 0; i < area.Groups.size(); ++i) {
        const GroupSpec& group = *area.Groups[i];
        const GroupDefinition* d = table.Find(std::string(group.Definition.View()));
        GroupKind& k = kinds[i];
        // Without a definition the entry keeps its defaults but still holds its place, so later
        // indices stay right.
        if (!d) continue;
        k.Known = true;
        k.Lines = d->Lines != 0;
        if (k.Lines) {
            k.Stacked = d->StackedLines != 0;
        } else {
            const std::int32_t bar = d->BarKind;
            // A code outside 0 to 3 is never cast; it draws as Clustered.
            k.Kind = bar >= 0 && bar <= 3 ? static_cast<BarKind>(bar) : BarKind::Clustered;
            k.Stacked = k.Kind == BarKind::Stacked;
        }
        const bool checked = k.Stacked || (!k.Lines && k.Kind == BarKind::Overclipped);
        if (checked && !OneFrequency(group, data)) {
            k.Stacked = false;
            if (!k.Lines) k.Kind = BarKind::Clustered;
        }
    }
    return kinds;
}

}  // namespace quorin::graph
