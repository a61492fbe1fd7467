/*
 * Turns an axis's label part into label texts and positions along the axis, before any text is
 * measured. For a value axis, the part is first reduced to plain settings, which together with the
 * scale then give one text and one fraction per label. For a time axis, the periods and texts are
 * built first and the fractions later; the two lists are paired by index, so their order must be
 * kept. The functions share no state and work from their arguments alone.
 */
#include "graph/renderer/layout/gra_axis_labels.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "graph/renderer/layout/gra_period_labels.h"
#include "graph/renderer/layout/gra_ticks.h"

namespace quorin::graph {
namespace {

// The lines of a list text, each without a carriage return at its end.
std::vector<std::string_view> ListLines(std::string_view text) {
    // The lines are views into `text`, so they are valid only as long as its characters are.
    std::vector<std::string_view> lines;
    // A final line break adds no empty last line, but blank lines in between are kept: "a\n\nb\n"
    // gives "a", "" and "b".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

ValueLabelSettings ValueLabelSettingsOf(const AxisLabelPart& part, const AxisTickPart* tick) {
    ValueLabelSettings s;
    s.Shown = part.Shown.First.Shown();
    // A custom list is switched on by holding a value of its own.
    s.OwnList = part.CustomLabels.Inherit == 0;
    // The custom list goes before the tick part's values. If it holds no number, OwnList is still
    // set and MakeValueLabels returns no labels instead of going back to the computed ticks.
    if (s.OwnList) {
        for (std::string_view line : ListLines(part.CustomLabels.Effective().View())) {
            line = Trimmed(line);
            double v = 0;
            const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), v);
            // The whole line must be used up, as from_chars also succeeds on a leading number: "12
            // km" would otherwise count as 12.
            if (error == std::errc() && end == line.data() + line.size() && !line.empty())
                s.OwnValues.push_back(v);
        }
    } else if (tick && tick->OwnValues.Effective() != 0) {
        // Ticks at their own values carry the labels with them.
        s.OwnList = true;
        s.OwnValues = tick->OwnTickValues;
    }
    // Raised to at least 0, because a negative number in the settings means "not given".
    if (part.DecimalsGiven.Effective() != 0) s.Decimals = std::max(0, part.Decimals.Effective());
    if (part.WidthGiven.Effective() != 0) s.Width = std::max(0, part.Width.Effective());
    s.RightJustified = part.RightJustified.Effective() != 0;
    s.FirstLabel = part.FirstLabel.Effective();
    s.Step = part.Step.Effective();
    s.Prefix.assign(part.Prefix.Effective().View());
    s.Suffix.assign(part.Suffix.Effective().View());
    s.AffixLastOnly = part.Setting10.Effective() != 0;
    // The range is checked before the cast, so an unknown number turns the overlap handling off.
    const std::int32_t overlap = part.Overlap.Effective();
    s.Overlap =
        overlap >= 0 && overlap <= 2 ? static_cast<LabelOverlap>(overlap) : LabelOverlap::Off;
    return s;
}

std::vector<AxisLabel> MakeValueLabels(const AxisScale& scale, const ValueLabelSettings& s) {
    std::vector<AxisLabel> labels;
    if (!s.Shown || (s.OwnList && s.OwnValues.empty())) return labels;
    const NumberFormat format = ChooseNumberFormat(scale.Min, scale.Max, s.Decimals, s.Width);
    std::vector<double> values;
    if (s.OwnList) {
        values = s.OwnValues;
    } else {
        // Ticks are read from index 1, so the last usable index is the size less one. The cast
        // comes before the subtraction: an empty list gives -1 and the loop does not run.
        const std::int64_t count = std::min<std::int64_t>(
            scale.TickCount, static_cast<std::int64_t>(scale.Ticks.size()) - 1);
        // A step below 1 would keep the loop from ending.
        const std::int64_t step = std::max(s.Step, 1);
        for (std::int64_t i = std::max(s.FirstLabel, 1); i <= count; i += step)
            values.push_back(scale.Ticks[static_cast<std::size_t>(i)]);
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        const bool affixed = !s.AffixLastOnly || k + 1 == values.size();
        AxisLabel label;
        label.Text = affixed ? FormatValue(values[k], format, s.Prefix, s.Suffix)
                             : FormatValue(values[k], format);
        // The length is in bytes and includes the prefix and suffix. At width 3 "750" stays and
        // "1000" is emptied.
        if (s.Width >= 0 && label.Text.size() > static_cast<std::size_t>(s.Width))
            label.Text.clear();
        // A logarithmic axis cannot show a value that is not positive: it stands nowhere.
        label.Fraction = scale.Log && values[k] <= 0 ? -1 : TickFraction(scale, values[k]);
        labels.push_back(std::move(label));
    }
    return labels;
}

PeriodLabels MakePeriodLabels(const AxisLabelPart& part, const TimeAxis& axis,
                              const GraFrequency& label_frequency,
                              const GraFrequency& data_frequency) {
    PeriodLabels out;
    LabelFormat format;
    const bool own_texts = part.CustomLabels.Inherit == 0;
    if (own_texts || part.DatePicture.Inherit == 0) {
        out.Frequency = label_frequency;
        if (!own_texts) format = ParseLabelFormat(part.DatePicture.Effective().View());
    } else {
        DefaultLabels chosen = DefaultLabelFormat(axis.FirstDate, axis.LastDate, data_frequency);
        format = std::move(chosen.Format);
        out.Frequency = chosen.Frequency;
    }
    // The periods do not depend on how many own texts there are, so the two lists can differ in
    // length.
    out.Periods = LabelPeriods(out.Frequency, axis.FirstDate, axis.LastDate,
                               part.FirstLabel.Effective(), part.Step.Effective());
    if (own_texts) {
        // Own texts are not trimmed, and a blank line uses up a period, leaving its place without
        // text.
        for (std::string_view line : ListLines(part.CustomLabels.Effective().View()))
            out.Texts.emplace_back(line);
        return out;
    }
    PeriodLabelWriter writer(format);
    for (const GraPeriod& p : out.Periods)
        out.Texts.push_back(writer.Label(p));
    return out;
}

std::vector<double> PeriodLabelFractions(const TimeAxis& axis, const PeriodLabels& labels,
                                         bool between) {
    std::vector<double> at;
    // Four quarters with three own texts give three positions.
    const std::size_t count = std::min(labels.Periods.size(), labels.Texts.size());
    for (std::size_t k = 0; k < count; ++k) {
        double x = PeriodFraction(axis, labels.Periods[k]);
        // Stopping here, not skipping, keeps each position at the index of its text.
        if (x > 1) break;
        // For the first quarter of a 365-day year this is (0 + 90/365) / 2 = 45/365.
        if (between) x = (x + PeriodFraction(axis, labels.Periods[k].Plus(1))) / 2;
        at.push_back(x);
    }
    return at;
}

std::vector<double> StaggerLifts(std::size_t count, LabelOverlap overlap, double second_height,
                                 double gap) {
    // There is one lift per label in every case, so callers can index the result by label.
    std::vector<double> lifts(count, 0.0);
    if (overlap != LabelOverlap::Stagger || count < 2) return lifts;
    for (std::size_t k = 1; k < count; k += 2)
        lifts[k] = second_height + gap;
    return lifts;
}

}  // namespace quorin::graph
