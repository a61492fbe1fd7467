#include "graph/renderer/data/gra_data.h"

#include <algorithm>

#include "client/srv_dialog_words.h"
#include "graph/renderer/data/gra_engine_link.h"
#include "graph/renderer/spec/gra_spec.h"

namespace quorin::graph {

namespace {

GraRequirement* FindByName(const std::vector<GraRequirement*>& asked, std::string_view name) {
    for (GraRequirement* r : asked)
        if (r->Name.View() == name) return r;
    return nullptr;
}

// One exchange for the requirements asked; false when no exchange could be made.
bool Fetch(GraDataSource& source, const std::vector<GraRequirement*>& asked) {
    std::unique_ptr<GraSeriesFetch> fetch = source.BeginFetch();
    if (!fetch) return false;
    for (GraRequirement* r : asked) {
        // The user types the functions the dialogs offer in the dialogs' words; the engine
        // knows them by its own.
        const std::string expression = client::DialogFunctionWords(r->Expression.View());
        fetch->AddRequest(0, r->Name.CStr(), expression.c_str(), "seriesObj");
    }
    fetch->Send();
    while (fetch->More()) {
        GraRequirement* r = FindByName(asked, fetch->ResultName());
        fetch->ReadSeries(r != nullptr ? &r->Series : nullptr);
        fetch->Next();
    }
    return true;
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

    std::vector<GraRequirement*> all;
    for (const auto& r : Requirements)
        all.push_back(r.get());
    if (!Fetch(source, all)) return false;
    // The engine refuses the whole exchange when it cannot read one expression, and nothing
    // comes back. Each series then is asked alone, so that only the refused ones are missing;
    // a link that failed (a lost engine, a cancelled wait) is not asked again.
    const bool none = std::none_of(all.begin(), all.end(),
                                   [](const GraRequirement* r) { return r->Satisfied(); });
    const bool refused = source.Status == kLinkEngineStatus || (source.Status == 0 && none);
    if (refused && all.size() > 1) {
        for (GraRequirement* r : all) {
            if (r->Satisfied()) continue;
            if (source.Status != 0 && source.Status != kLinkEngineStatus) break;
            source.ClearStatus();
            if (!Fetch(source, {r})) break;
        }
    }
    // A refusal leaves the link usable: the engine's own frequency and period are set back.
    const std::int32_t status = source.Status;
    if (status == kLinkEngineStatus) source.ClearStatus();
    if (PeriodSource == 2) source.SetFrequencyPeriod(3, saved_frequency, saved_start, saved_end);
    if (source.Status == 0) source.Status = status;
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
