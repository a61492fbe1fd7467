// The local data request form "Veltran Local QUORIN Databank Retrieval": banks, series or
// expressions (with the Functions menu), frequency, periods and the layout of the data block,
// turned into a fourteen-argument QuorinData formula. The form fetches nothing; the light
// automation object it is given opens banks for a search and converts typed periods when the
// frequency changes.
#pragma once

#include <functional>
#include <string>

#include "platform/com/dispatch.h"

namespace addin {

inline constexpr const char* kQuorinDataFormName = "frmQuorinData";
inline constexpr const char* kDataSection = "FastFetch";
inline constexpr const char* kWebDataSection = "FastFetchWeb";

// The fields of one data request, as the formula holds them (texts, unquoted).
struct RequestFields {
    std::string expressions, frequency, start_period, end_period, local_banks;
    std::string user, password, billing;  // the web form's login; password in the clear
    std::string names, dates, labels, direction, date_style;
};

// "=QuorinData(" and the fourteen arguments, each quoted, separated by ", ". The web form
// writes no local banks and its login (the password scrambled with the user); the local one
// writes empty login arguments.
std::string BuildRequestFormula(const RequestFields& fields, bool web);
// The fields of a request formula, with the defaults of a missing or empty argument; the web
// form reads the login back (a "?" is empty), the local one the local banks.
RequestFields ReadRequestFormula(const std::string& formula, bool web);

// The frequency list of the data forms, its codes, and the date format list's size; the style
// number of position p is p - kDateStyleOffset.
inline constexpr int kFrequencyEntries = 18;
inline constexpr int kDateStyleEntries = 37;
inline constexpr int kDateStyleOffset = 14;
const char* FrequencyEntry(int position);
// The date format list's sample of position p (style p - kDateStyleOffset).
const char* DateStyleEntry(int position);
// The position whose code is `code`; 0 ("*") for any other.
int FrequencyPosition(int code);

inline constexpr const char* kQuorinDataWebFormName = "frmQuorinDataWeb";

struct QuorinDataCall {
    quorin::com::DispatchPtr quorin, excel;
    std::string formula;
    bool save = false;
    // The web form "Veltran Web Data Retrieval": the login instead of local banks.
    bool web = false;
    // The caller's web session: replaced by every login that succeeds in the form, handed
    // back whether the form ends with OK or not.
    std::string login_user, login_password, login_billing;
    // The local search form; answers the comma list of the series chosen ("" for none).
    std::function<std::string(const quorin::com::DispatchPtr& quorin)> search;
    // The web search form, opened at a position of its frequency list, which it updates.
    std::function<std::string(const quorin::com::DispatchPtr& quorin, int& frequency_index)>
        web_search;
};

// Shows the form (the local one, or the web one) modally; true on OK with formula and save
// set, else both unchanged.
bool ShowQuorinDataForm(QuorinDataCall& call);

}  // namespace addin
