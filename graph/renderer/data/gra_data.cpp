#include "graph/renderer/data/gra_data.h"

#include "graph/renderer/data/gra_engine_link.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

namespace {

GraRequirement* FindByName(const GraData& data, std::string_view name) {
    for (const auto& r : data.Requirements)
        if (r->Name.View() == name) return r.get();
    return nullptr;
}

void AddRequirement(GraData& data, const GraString& expression, const GraString& name) {
    if (data.Find(expression.View()) != nullptr) return;
    auto r = std::make_unique<GraRequirement>();
    r->Name = name;
    r->Expression = expression;
    data.Requirements.push_back(std::move(r));
}

}  // namespace

const GraRequirement* GraData::Find(std::string_view expression) const {
    for (const auto& r : Requirements)
        if (r->Expression.View() == expression) return r.get();
    return nullptr;
}

void GraData::Need(const GraSpec& spec) {
    const DataAreaSpec& area = spec.DataArea;
    if (area.OwnPeriod != 0) {
        PeriodSource = 2;
        Frequency = area.Frequency;
        Start = area.Start;
        End = area.End;
    } else {
        PeriodSource = 1;
    }
    for (const auto& group : area.Groups) {
        if (!group->Shown.Shown()) continue;
        for (const auto& plot : group->Plots) {
            if (!plot->Shown.Shown()) continue;
            AddRequirement(*this, plot->Expression,
                           GraString("S") +
                               GraString::FromInt(static_cast<std::int32_t>(Requirements.size())));
        }
    }
    if (area.XY != 0) AddRequirement(*this, area.XSeries, GraString("SXB"));
    if (area.XTop != 0) AddRequirement(*this, area.XTopSeries, GraString("SXT"));
}

bool GraData::Satisfy(GraDataSource& source) {
    // Data of an earlier fetch never stands in for this one.
    for (const auto& r : Requirements)
        r->Series.Clear();
    GraFrequency saved_frequency;
    GraDateOrPeriod saved_start, saved_end;
    source.GetFrequency(&saved_frequency);
    source.GetPeriod(&saved_start, &saved_end);
    if (PeriodSource == 2) {
        source.SetFrequencyPeriod(3, Frequency, Start, End);
    } else {
        Frequency = saved_frequency;
        Start = saved_start;
        End = saved_end;
    }
    StartPosition = GraPeriod::OfDateOrPeriod(Frequency, Start, -2);
    EndPosition = GraPeriod::OfDateOrPeriod(Frequency, End, 2);

    std::unique_ptr<GraSeriesFetch> fetch = source.BeginFetch();
    if (!fetch) return false;
    for (const auto& r : Requirements)
        fetch->AddRequest(0, r->Name.CStr(), r->Expression.CStr(), "seriesObj");
    fetch->Send();
    while (fetch->More()) {
        GraRequirement* r = FindByName(*this, fetch->ResultName());
        fetch->ReadSeries(r != nullptr ? &r->Series : nullptr);
        fetch->Next();
    }
    fetch.reset();
    if (PeriodSource == 2) source.SetFrequencyPeriod(3, saved_frequency, saved_start, saved_end);
    return IsSatisfied();
}

bool GraData::IsSatisfied() const {
    for (const auto& r : Requirements)
        if (!r->Satisfied()) return false;
    return true;
}

bool GraData::SatisfyMessage(int i, std::string* message) const {
    message->clear();
    if (i < 0) return false;
    for (const auto& r : Requirements) {
        if (r->Satisfied()) continue;
        if (i-- > 0) continue;
        const std::string_view expression = r->Expression.View();
        const bool formula = expression.find_first_of("+-*/<>=()[]") != std::string_view::npos;
        *message = formula ? "Series not found, no data in range, or invalid expression for "
                           : "Series not found or no data in range for ";
        *message += expression;
        if (message->size() >= 80) message->resize(79);
        return true;
    }
    return false;
}

}  // namespace quorin::graph
