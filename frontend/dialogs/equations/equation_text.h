// The equation dialogs' shared text routines: the builder's kind and open flag, the
// transformation words and the text they make of a term, the normalization formula of a
// transformed dependent variable, the distributed-lag term and its parser, the readers of the
// EQUATION, FIT, NONLINEAR, VAR and AUTOBJ settings lists and the writers of their option
// texts, and the equation reader, which has the engine dump one equation into a key file and
// reads it back. Everything here composes or reads command text; the engine does the work.
// Owns no window: the routines that touch a dialog's controls take the form.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/dialogs/common/dialog_environment.h"

namespace quorin::ui {
class Form;
class Spread;
}  // namespace quorin::ui

namespace quorin::frontend::dialogs {

// ---- the module's state

enum EquationKindCode : int { KindOls = 0, KindNonlinear = 1, KindTwoStage = 2 };

struct EquationDialogState {
    // The kind the equation builder opens for; the main window's menu items set it.
    int EquationKind = KindOls;
    // Set while a builder is shown normal or maximised; the fit dialog reads it.
    bool EquationBuilderOpen = false;
};
// The one state of the program's run.
EquationDialogState& EquationState();

// ---- transformations

struct TransformationRow {
    const char* word;
    const char* caption;
    // The right side of the normalization formula, "#" standing for the base name; null
    // when the word is not offered for a dependent variable.
    const char* formula;
};
inline constexpr std::array<TransformationRow, 14> Transformations = {{
    {"DIFF", "Simple &Difference", "(?\?) + #.1"},
    {"LOG", "&Natural Logarithm", "EXP(?\?)"},
    {"DLOG", "Natural Logarithmic Diffe&rence", "EXP(?\?) * #.1"},
    {"EXP", "&Exponential Base E", "LOG(?\?)"},
    {"PCH", "&Percent Change", "(1 + (?\?) / 100) * #.1"},
    {"CAR", "&Compound Annual Growth Rate", nullptr},
    {"DIFFYA", "S&imple Difference Year Ago", nullptr},
    {"DLOGYA", "Natural L&ogarithmic Difference Year Ago", nullptr},
    {"PCHYA", "Percent C&hange Year Ago", nullptr},
    {"SAR", "Simple Annual &Growth Rate", nullptr},
    {"YTDMEAN", "&Year-To_Date Mean", nullptr},
    {"YTDSUM", "Year-&To-Date Sum", nullptr},
    {"ABS", "&Absolute Value", nullptr},
    {"LAGS", "&Lags...", nullptr},
}};

// Asks the user for a lag term (the Lags dialog); "" on Cancel.
using LagAsker = std::function<std::string(const std::string& term)>;

// The term with the word applied: the term cut before its first blank, reduced to its
// innermost argument, inside word "(" ")". LAGS hands the term to `ask` and keeps the term
// when the answer is empty.
std::string ApplyTransformation(const std::string& term, const std::string& word,
                                const LagAsker& ask);
// The text between the last "(" and the first ")"; the whole text without either; "" when
// only one is present or they stand the wrong way round.
std::string InnermostArgument(const std::string& text);
// bank:base.version, each part upper-cased; all empty for an empty name.
void SplitObjectName(const std::string& name, std::string& bank, std::string& base,
                     std::string& version);
// The normalization formula of a dependent variable with one transformation of the first
// five words («GDP=EXP(?\?)»); "" otherwise. `text` is left trimmed and upper-cased.
std::string BuildNormalizeFormula(std::string& text);
// The up and down arrows of an AR or MA term box.
std::string StepTermListUp(const std::string& text);
std::string StepTermListDown(const std::string& text);

// The transformation menu of a form: mnuFunctions with the control array cmdFunctions.
void AddTransformationMenu(ui::Form& form);
void FillTransformationMenu(ui::Form& form);
void ShowAllTransformations(ui::Form& form);
void ShowLevelTransformations(ui::Form& form);
// The word of the first checked item, its mark cleared; "" when none is checked.
std::string TakeCheckedTransformation(ui::Form& form);

// ---- lag terms

struct LagTerm {
    std::string Name;
    std::string From = "1";
    std::string To = "1";
    std::string Degree;
    bool Near = false;
    bool Far = false;
    std::string ShapingWeight;
    std::string Sum;
    std::string SumWeight;
};
// «GDP FROM 2 TO 6 DEGREE=3 FAR SUM=1 WEIGHT=.5»; an empty text leaves the term untouched.
void ParseLagTerm(const std::string& text, LagTerm& term);

// ---- numbers in texts

// The number at the start of the text (blanks skipped), 0 when there is none.
double LeadingValue(const std::string& text);
// The whole-number part of LeadingValue.
long LeadingWhole(const std::string& text);
// Whether the whole trimmed text is one number.
bool IsNumberText(const std::string& text);
// The shortest decimal text that reads back as the value, without a zero before the
// decimal point (".5", "-.25", "1.5").
std::string ShortestDecimal(double value);
std::string ShortestDecimal(float value);

// ---- settings lists and option texts

struct EquationSettings {
    bool Constant = false;
    bool Seasonal = false;
    bool AutoFit = false;
    std::string Version;
    std::string Name;
    bool Trend = false;
};

struct FitSettings {
    bool Ols = false;
    std::string Endo;
    std::string Weight;
    std::int32_t Retain = 0;
    std::int32_t Limit = 0;
    std::int32_t Accuracy = 0;
    std::int32_t Tolerate = 0;
    float DeltaRho = 0;
    bool AutoShow = false;
    bool Trace = false;
    std::int32_t Backtrack = 0;
    bool LastFit = false;
    bool Series = false;
    bool Stats = false;
    bool Coeffs = false;
    bool Covar = false;
    bool VSeries = false;
    bool VCoeffs = false;
};

struct NonlinearSettings {
    bool Trace = false;
    bool Coeffs = false;
    bool ShowLam = false;
    bool ShowSsq = false;
    bool ShowMiss = false;
    bool ShowJac = false;
    bool ShowSol = false;
    std::string Converge;
    std::string JRatio;
    std::string JMin;
    std::string Nu;
    std::string MaxLam;
    bool ConstLam = false;
    std::string StartLam;
    bool TranStat = false;
    bool Pw = false;
};

struct VarSettings {
    bool Bayesian = false;
    std::string StdDevPrior;
    std::string MeanPrior;
    std::string MeanPriorMatrix;
    std::string DecayMethod;
    std::string HarmonicDecay;
    std::string GeometricDecay;
    std::string StdDevPriorWeight;
    std::string Weight;
    std::string Retain;
    bool SaveSeries = false;
    bool SaveStats = false;
    bool SaveCoeffs = false;
};

struct AutoBJSettings {
    bool FindBest = false;
    std::string BcStep;
    std::int16_t Forecasts = 0;
    std::int16_t Confidence = 0;
    bool Trace = false;
    bool SaveSeries = false;
    bool SaveConfidence = false;
    std::string Version;
    bool SaveEquations = false;
    std::string Prefix;
    bool PlotAcf = false;
};

// Each reader fills the members its list reaches from a settings list text, leaving the
// others as they were; true when the list had at least one field.
bool ParseEquationSettings(const std::string& list, EquationSettings& s);
bool ParseFitSettings(const std::string& list, FitSettings& s);
bool ParseNonlinearSettings(const std::string& list, NonlinearSettings& s);
bool ParseVarSettings(const std::string& list, VarSettings& s);
bool ParseAutoBJSettings(const std::string& list, AutoBJSettings& s);
// The same over the engine's current settings list of the command.
bool ReadEquationSettings(ServerSession& session, EquationSettings& s);
bool ReadFitSettings(ServerSession& session, FitSettings& s);
// A MAXLAM the list leaves empty is asked of the engine on its own.
bool ReadNonlinearSettings(ServerSession& session, NonlinearSettings& s);
bool ReadVarSettings(ServerSession& session, VarSettings& s);
bool ReadAutoBJSettings(ServerSession& session, AutoBJSettings& s);

// «CONSTANT=YES SEASONAL=NO AUTOFIT=NO VERSION=NULL»: the dialogs fit on their own.
std::string BuildEquationOptions(const EquationSettings& s);
std::string BuildFitOptions(const FitSettings& s);
std::string BuildNonlinearOptions(const NonlinearSettings& s);

// ---- the equation reader

struct EquationDefinition {
    std::string Name;
    std::string Series;
    std::string Label;
    std::string Normalize;
    std::int32_t Method = 0;
    std::string Frequency;
    std::int32_t Nobs = 0;
    std::string Period1;
    std::string Period2;
    bool Constant = false;
    bool Seasonal = false;
    std::string Ar;
    std::string Ma;
    std::string Lhs;
    std::int32_t Nrhs = 0;
    std::string RhsList;
    std::vector<std::string> RhsCoefficients;
    std::string ConstantCoefficient;
    std::vector<std::string> SeasonalCoefficients;
    std::vector<std::string> ArCoefficients;
    std::vector<std::string> MaCoefficients;
    std::int16_t CoefficientCount = 0;
};

// The definition from the text of an equation key file; a key that is missing reads empty
// (0 for numbers). RhsList and CoefficientCount start afresh, other members are overwritten.
void ParseEquationDump(const std::string& file_text, EquationDefinition& def);
// The file the engine dumps the equation into: the session's work folder and the first eight
// characters of the base name, ".ini", the name lower-cased.
std::string EquationDumpPath(const ServerSession& session, const std::string& base);
// Has the engine dump the equation (no echo, no history, no output) and reads the file; an
// engine on another machine sends it into a scratch file of this user's own. False when the
// name is empty or a command or the transfer failed.
bool ReadEquationDefinition(ServerSession& session, const CommandRunner& run,
                            const std::string& name, EquationDefinition& def);

// ---- small routines

// The periods in one year of the engine's current frequency (the period limited to 1981);
// the local variables it makes are removed again.
int PeriodsPerYear(ServerSession& session, const CommandRunner& run);
// The object selector for a kind: several names (or one), bank and version included; the
// result trimmed and upper-cased, "" on Cancel.
std::string PickObjectList(DialogEnvironment& env, int kind);
std::string PickOneObject(DialogEnvironment& env, int kind);
// Deletes a client file; every error is ignored.
void DeleteFileQuietly(const std::string& path);
// The Escape key of a spread grid: the selected cells emptied as one block.
void ClearGridSelection(ui::Spread& grid);

}  // namespace quorin::frontend::dialogs
