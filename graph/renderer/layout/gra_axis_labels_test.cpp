// Axis label texts before measuring: value labels from computed ticks by first index and step,
// own value lists, widths that empty a label, affixes on the last label only; period labels
// from own texts, a date picture and the default format, where they stand by the placement,
// and the staggered rows.
#include "graph/renderer/layout/gra_axis_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorin::graph {
namespace {

AxisScale Thousand() {
    AxisScale s;
    s.Min = 0;
    s.Max = 1000;
    s.TickCount = 5;
    s.Ticks = {0, 0, 250, 500, 750, 1000};
    return s;
}

std::vector<std::string> Texts(const std::vector<AxisLabel>& labels) {
    std::vector<std::string> out;
    for (const AxisLabel& l : labels)
        out.push_back(l.Text);
    return out;
}

TEST(GraAxisLabels, ValueLabelsByIndexStepWidthAndList) {
    using Strings = std::vector<std::string>;
    const struct {
        const char* what;
        std::int32_t first, step, width;
        bool own;
        std::vector<double> values;
        Strings texts;
        std::vector<double> fractions;
    } cases[] = {
        {"every tick",
         1,
         1,
         -1,
         false,
         {},
         {"0", "250", "500", "750", "1000"},
         {0, 0.25, 0.5, 0.75, 1}},
        {"step 2 from 1", 1, 2, -1, false, {}, {"0", "500", "1000"}, {0, 0.5, 1}},
        {"step 2 from 2", 2, 2, -1, false, {}, {"250", "750"}, {0.25, 0.75}},
        {"first beyond the ticks", 9, 1, -1, false, {}, {}, {}},
        {"width 3 empties 1000",
         1,
         1,
         3,
         false,
         {},
         {"0", "250", "500", "750", ""},
         {0, 0.25, 0.5, 0.75, 1}},
        {"own list in its order",
         1,
         1,
         -1,
         true,
         {900, 100, 2000},
         {"900", "100", "2000"},
         {0.9, 0.1, 2}},
        {"empty own list", 1, 1, -1, true, {}, {}, {}},
    };
    for (const auto& c : cases) {
        ValueLabelSettings s;
        s.FirstLabel = c.first;
        s.Step = c.step;
        s.Width = c.width;
        s.OwnList = c.own;
        s.OwnValues = c.values;
        const std::vector<AxisLabel> labels = MakeValueLabels(Thousand(), s);
        EXPECT_EQ(Texts(labels), c.texts) << c.what;
        ASSERT_EQ(labels.size(), c.fractions.size()) << c.what;
        for (std::size_t k = 0; k < labels.size(); ++k)
            EXPECT_NEAR(labels[k].Fraction, c.fractions[k], 1e-12) << c.what;
    }
}

TEST(GraAxisLabels, AffixesAndSettingsFromTheLabelPart) {
    GraSpec spec;
    AxisLabelPart& part = spec.Axes.YLeft.Label;
    part.Prefix.Set("$");
    part.Suffix.Set("m");
    part.DecimalsGiven.Set(1);
    part.Decimals.Set(1);
    part.Step.Set(2);
    ValueLabelSettings s = ValueLabelSettingsOf(part);
    EXPECT_EQ(s.Decimals, 1);
    EXPECT_EQ(s.Width, -1);
    EXPECT_FALSE(s.OwnList);
    EXPECT_EQ(Texts(MakeValueLabels(Thousand(), s)),
              (std::vector<std::string>{"$0.0m", "$500.0m", "$1000.0m"}));
    part.Setting10.Set(1);  // only the last label carries them
    s = ValueLabelSettingsOf(part);
    EXPECT_EQ(Texts(MakeValueLabels(Thousand(), s)),
              (std::vector<std::string>{"0.0", "500.0", "$1000.0m"}));
    // An own list: one value a line; a line that holds no number is passed over.
    part.CustomLabels.Set("100\r\nten\n 600 \n");
    s = ValueLabelSettingsOf(part);
    EXPECT_TRUE(s.OwnList);
    EXPECT_EQ(s.OwnValues, (std::vector<double>{100, 600}));
    // A hidden part makes no labels.
    part.Shown.First.On = 0;
    EXPECT_TRUE(MakeValueLabels(Thousand(), ValueLabelSettingsOf(part)).empty());
}

TEST(GraAxisLabels, PeriodLabelsFromTextsPictureOrDefault) {
    const GraFrequency all = GraFrequency::FromCode(527);
    const GraFrequency annual = GraFrequency::FromCode(100);
    const GraFrequency quarterly = GraFrequency::FromLetter('Q');
    const auto axis = MakeTimeAxis(all, GraDate{1998, 1, 1}, GraDate{1998, 12, 31});
    ASSERT_TRUE(axis.has_value());
    GraSpec spec;
    AxisLabelPart& part = spec.Axes.XBottom.Label;
    // The default for a quarterly graph: quarters with the year once.
    PeriodLabels labels = MakePeriodLabels(part, *axis, annual, quarterly);
    EXPECT_EQ(labels.Texts, (std::vector<std::string>{"I<br>1998", "II<br>", "III<br>", "IV<br>"}));
    ASSERT_EQ(labels.Periods.size(), 4u);
    // A date picture with the label frequency given.
    part.DatePicture.Set("q'/'y");
    labels = MakePeriodLabels(part, *axis, quarterly, annual);
    EXPECT_EQ(labels.Texts, (std::vector<std::string>{"I/1998", "II/1998", "III/1998", "IV/1998"}));
    part.DatePicture.Set("qx");
    labels = MakePeriodLabels(part, *axis, quarterly, annual);
    EXPECT_EQ(labels.Texts, (std::vector<std::string>(4, "?")));
    // Own texts win over the picture: exactly those, whatever the span.
    part.CustomLabels.Set("one\ntwo\nthree");
    labels = MakePeriodLabels(part, *axis, quarterly, annual);
    EXPECT_EQ(labels.Texts, (std::vector<std::string>{"one", "two", "three"}));
    // They stand at their quarters' starts while texts last, or halfway to the next one.
    const std::vector<double> at = PeriodLabelFractions(*axis, labels, false);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_NEAR(at[0], 0, 1e-12);
    EXPECT_NEAR(at[1], 90.0 / 365, 1e-12);
    EXPECT_NEAR(at[2], 181.0 / 365, 1e-12);
    const std::vector<double> between = PeriodLabelFractions(*axis, labels, true);
    ASSERT_EQ(between.size(), 3u);
    EXPECT_NEAR(between[0], 45.0 / 365, 1e-12);
    EXPECT_NEAR(between[2], (181.0 + 273.0) / 2 / 365, 1e-12);
}

TEST(GraAxisLabels, StaggerLiftsEverySecondLabel) {
    const std::vector<double> five = StaggerLifts(5, LabelOverlap::Stagger, 0.05, 0.01);
    ASSERT_EQ(five.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(five[k], k % 2 ? 0.06 : 0, 1e-12) << k;
    EXPECT_EQ(StaggerLifts(5, LabelOverlap::Remove, 0.05, 0.01), std::vector<double>(5, 0));
    EXPECT_EQ(StaggerLifts(5, LabelOverlap::Off, 0.05, 0.01), std::vector<double>(5, 0));
    EXPECT_EQ(StaggerLifts(1, LabelOverlap::Stagger, 0, 0.01), std::vector<double>(1, 0));
}

}  // namespace
}  // namespace quorin::graph
