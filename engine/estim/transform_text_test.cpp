// Transformation texts: the pieces in both directions, and the inverse text undoing the
// forward one when both are evaluated by the expression evaluator.
#include "estim/transform_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/expression_test_util.h"

namespace quorin {
namespace {

// Checks the transformation texts in two ways: against expected strings, and by evaluating them.
// Model builds a transformation of Y from sparse (lag, coefficient) pairs, and Text turns it into
// a string in the wanted direction. The round trip evaluates the forward text on a generated
// series, puts the result in as W for the placeholder of the inverse text, and expects the series
// back. The fixture's data_ is refilled before each evaluation, so each one reads just the series
// named for it.
transform_model_type Model(std::vector<std::pair<int, int>> lags, double lambda,
                           const char* version = "") {
    transform_model_type m;
    m.name = MakeName16("Y");
    m.version = MakeName16(version);
    m.type_code = ObjectTypeSeries;
    for (auto [lag, a] : lags)
        m.coefficients[static_cast<std::size_t>(lag)] = a;
    m.lambda = lambda;
    return m;
}

class TransformText : public fixture::ExpressionTest {
  protected:
    // Starts from a null text because BuildTransformText makes a new one on each call; as a
    // std::string the result is compared by content.
    std::string Text(const transform_model_type& m, bool inverse) {
        text_type text = nullptr;
        BuildTransformText(m, text, inverse);
        return TextToString(text);
    }
};

struct text_case {
    const char* title;
    std::vector<std::pair<int, int>> lags;
    double lambda;
    const char* version;
    const char* forward;
    // In the power cases the constant added inside the bracket is the sum of the coefficients. {0:
    // 1} gives +1; {0: 1, 1: -1} gives 0 and is left out; {0: 1, 4: -2} gives -1.
    const char* inverse;
};

TEST_F(TransformText, ForwardAndInverseTexts) {
    const text_case cases[] = {
        {"difference", {{0, 1}, {1, -1}}, 1.0, "", "Y-Y[-1]", "?\?+Y[-1]"},
        {"log difference", {{0, 1}, {1, -1}}, 0.0, "", "log(Y)-log(Y[-1])", "exp(?\?+log(Y[-1]))"},
        {"power alone",
         {{0, 1}},
         0.5,
         "",
         "(Y**0.5000E+00-1.0)/0.5000E+00",
         "(?\?*0.5000E+00+1)**(1.0/0.5000E+00)"},
        {"log alone", {{0, 1}}, 0.0, "", "log(Y)", "exp(?\?)"},
        {"all zero", {}, 1.0, "", "", ""},
        {"power at the limit", {{0, 1}, {1, -1}}, 0.99999, "", "Y-Y[-1]", "?\?+Y[-1]"},
        {"negative power", {{0, 1}, {1, -1}}, -0.5, "", "Y-Y[-1]", "?\?+Y[-1]"},
        {"two at lag 12", {{0, 1}, {12, -2}}, 1.0, "", "Y-2*Y[-12]", "?\?+2*Y[-12]"},
        {"positive lag coefficient", {{0, 1}, {2, 3}}, 2.0, "", "Y+3*Y[-2]", "?\?-3*Y[-2]"},
        {"own version", {{0, 1}, {1, -1}}, 1.0, "V2", "Y.V2-Y.V2[-1]", "?\?+Y.V2[-1]"},
        {"default version", {{0, 1}, {1, -1}}, 1.0, "NULL", "Y-Y[-1]", "?\?+Y[-1]"},
        {"power with a lag",
         {{0, 1}, {1, -1}},
         0.5,
         "",
         "(Y**0.5000E+00-1.0)/0.5000E+00-(Y[-1]**0.5000E+00-1.0)/0.5000E+00",
         "(?\?*0.5000E+00+Y[-1]**0.5000E+00)**(1.0/0.5000E+00)"},
        {"log with seasonal lags",
         {{0, 1}, {1, -1}, {12, -1}, {13, 1}},
         0.0,
         "",
         "log(Y)-log(Y[-1])-log(Y[-12])+log(Y[-13])",
         "exp(?\?+log(Y[-1])+log(Y[-12])-log(Y[-13]))"},
        {"power with a sum",
         {{0, 1}, {4, -2}},
         0.25,
         "",
         "(Y**0.2500E+00-1.0)/0.2500E+00-2*(Y[-4]**0.2500E+00-1.0)/0.2500E+00",
         "(?\?*0.2500E+00+2*Y[-4]**0.2500E+00-1)**(1.0/0.2500E+00)"},
    };
    for (const text_case& c : cases) {
        const transform_model_type m = Model(c.lags, c.lambda, c.version);
        EXPECT_EQ(Text(m, false), c.forward) << c.title;
        EXPECT_EQ(Text(m, true), c.inverse) << c.title;
    }
}

TEST_F(TransformText, NameStopsAtItsFirstBlankAndBeforeTheSixteenthCharacter) {
    transform_model_type m = Model({{0, 1}}, 1.0);
    // All 16 characters are filled, so no blank ends the name, and the expected text still lacks
    // the final P.
    m.name = MakeName16("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(Text(m, false), "ABCDEFGHIJKLMNO");
    m.name = MakeName16("AB CD");
    EXPECT_EQ(Text(m, false), "AB");
}

// A series the inverse can be checked on: positive, trending and seasonal.
std::vector<double> Level(int count) {
    std::vector<double> y;
    // Periods count from 1, so y[0] is period 1. The two waves take off at most 12 from a base
    // above 50, which keeps the values above 38, where logarithms and powers are defined.
    for (int t = 1; t <= count; ++t)
        y.push_back(50.0 + 0.7 * t + 9.0 * std::sin(t * 0.5236) + 3.0 * std::cos(t * 1.7));
    return y;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // string is not replaced again. The searched string must not be empty, as it would be found at
    // every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

TEST_F(TransformText, InverseOfTheForwardTextGivesBackTheSeries) {
    struct round_case {
        const char* title;
        std::vector<std::pair<int, int>> lags;
        double lambda;
    };
    const round_case cases[] = {
        {"log", {{0, 1}}, 0.0},
        {"log difference", {{0, 1}, {1, -1}}, 0.0},
        {"log seasonal difference", {{0, 1}, {12, -1}}, 0.0},
        {"log both differences", {{0, 1}, {1, -1}, {12, -1}, {13, 1}}, 0.0},
        {"power", {{0, 1}}, 0.5},
        {"power difference", {{0, 1}, {1, -1}}, 0.3},
        {"power seasonal difference", {{0, 1}, {12, -1}}, 0.5},
        {"power second difference", {{0, 1}, {1, -2}, {2, 1}}, 0.7},
        {"difference", {{0, 1}, {1, -1}}, 1.0},
        {"seasonal difference", {{0, 1}, {12, -1}}, 1.0},
    };
    const std::vector<double> y = Level(60);
    for (const round_case& c : cases) {
        NextCommand();
        data_.clear();
        const transform_model_type m = Model(c.lags, c.lambda);
        Data("Y", 1, y);
        // The longest lag in the cases is 13, so period 14 is the first for which all lags exist;
        // 14 to 60 makes the 47 values expected below.
        const fixture::evaluation_result w = Evaluate(Text(m, false), 14, 60);
        ASSERT_EQ(w.values.size(), 47u) << c.title;
        ASSERT_EQ(w.missing, 0) << c.title;
        NextCommand();
        data_.clear();
        // Y is given again from period 1 because the inverse text reads its lags; W starts at 14,
        // where the forward result did.
        Data("Y", 1, y);
        Data("W", 14, w.values);
        const std::string inverse = Replace(Text(m, true), "?\?", "W");
        const fixture::evaluation_result level = Evaluate(inverse, 14, 60);
        ASSERT_EQ(level.values.size(), 47u) << c.title;
        // Value i belongs to period 14 + i, which is y[i + 13]. The tolerance is relative to the
        // level.
        for (std::size_t i = 0; i < level.values.size(); ++i)
            EXPECT_NEAR(level.values[i], y[i + 13], 1e-10 * y[i + 13]) << c.title << " " << i;
    }
}

}  // namespace
}  // namespace quorin
