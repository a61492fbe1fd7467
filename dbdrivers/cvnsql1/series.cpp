// Series in the SQL driver: a new series with its values, the four ways of changing one,
// reading values back and renaming a version. Every observation is stored and matched at
// the first moment of its period, and a call's observations travel in a few statements.
#include "dbdrivers/calendar.h"
#include "dbdrivers/cvnsql1/sql_driver.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>

using namespace cvnsql;

namespace {

constexpr int kRowsPerStatement = 500;
// Observations held back are sent when they reach this many bytes.
constexpr std::size_t kHeldBytes = 8u << 20;

bool Missing(double v) {
    return !(v < CVN_MISSING);
}

struct Observation {
    std::string time;
    double value;
};

// Inserts (or, with update, replaces) rows of one series, several to a statement; adds the
// rows written to count.
bool WriteObservations(Slot& slot, long long series, const std::vector<Observation>& rows,
                       bool update, long long& count) {
    // One parameter vector serves every statement; times are bound from rows, not copied.
    std::vector<db::Param> params;
    params.reserve(3 * std::min<std::size_t>(kRowsPerStatement, rows.size()));
    for (std::size_t at = 0; at < rows.size(); at += kRowsPerStatement) {
        const std::size_t n = std::min<std::size_t>(kRowsPerStatement, rows.size() - at);
        std::string sql = "INSERT INTO SeriesObs (SeriesNumber, ObsTimestamp, ObsValue) VALUES ";
        params.clear();
        for (std::size_t i = 0; i < n; ++i) {
            sql += i ? ",(?,?,?)" : "(?,?,?)";
            params.emplace_back(series);
            params.emplace_back(std::string_view(rows[at + i].time));
            params.emplace_back(rows[at + i].value);
        }
        if (update)
            sql +=
                " ON CONFLICT (SeriesNumber, ObsTimestamp) DO UPDATE SET ObsValue = "
                "excluded.ObsValue";
        db::Result r;
        if (!Run(slot, sql, params, &r)) return false;
        count += r.affected > 0 ? r.affected : 0;
    }
    return true;
}

bool DeleteObservations(Slot& slot, long long series, const std::vector<std::string>& times,
                        long long& count) {
    for (std::size_t at = 0; at < times.size(); at += kRowsPerStatement) {
        const std::size_t n = std::min<std::size_t>(kRowsPerStatement, times.size() - at);
        std::string sql = "DELETE FROM SeriesObs WHERE SeriesNumber = ? AND ObsTimestamp IN (";
        std::vector<db::Param> params{series};
        for (std::size_t i = 0; i < n; ++i) {
            sql += i ? ",?" : "?";
            params.emplace_back(times[at + i]);
        }
        sql += ")";
        db::Result r;
        if (!Run(slot, sql, params, &r)) return false;
        count += r.affected > 0 ? r.affected : 0;
    }
    return true;
}

// Checks what a writer is given before anything is sent: a known frequency, real times in
// order, and a vector that holds every period. Appends the reason and returns false.
bool CheckObservations(Messages& m, const CvnObsData* data, int code, int& n) {
    if (!cvn::IsKnownFrequency(code)) {
        m.Appendf(-1, "Frequency code %i is not supported\n", code);
        return false;
    }
    if (!data || !data->first || !data->last || !ValidTime(*data->first) ||
        !ValidTime(*data->last)) {
        m.Append("Invalid observation timestamps\n", -1);
        return false;
    }
    n = CountObs(m, *data->first, *data->last, code);
    if (n < 1) {
        m.Append("Last observation before first\n", -1);
        return false;
    }
    if (!data->values || data->VectorBufferSize < n) {
        m.Appendf(-1, "Observation count %i exceeds the vector of %i values\n", n,
                  data->values ? data->VectorBufferSize : 0);
        return false;
    }
    return true;
}

void AddSeriesFields(const CvnSeriesText* text, int32_t nFields, std::vector<std::string>& columns,
                     std::vector<db::Param>& params) {
    if (!text) return;
    auto add_text = [&](int rank, const char* column, const char* value, int32_t size) {
        (void)size;
        if (nFields >= rank && value) {
            columns.emplace_back(column);
            params.emplace_back(FixedText(value, 1u << 20));
        }
    };
    auto add_int = [&](int rank, const char* column, const int32_t* value) {
        if (nFields >= rank && value) {
            columns.emplace_back(column);
            params.emplace_back(static_cast<long long>(*value));
        }
    };
    add_text(1, "LabelString", text->label, text->labelSize);
    add_int(2, "CompactMethodCode", text->CompactMethodCode);
    add_int(3, "InterpolateMethodCode", text->InterpolateMethodCode);
    add_int(4, "LineupMethodCode", text->LineupMethodCode);
    add_int(5, "DecimalPlaces", text->DecimalPlaces);
    add_text(6, "UnitsName", text->units, text->unitsSize);
    add_text(7, "SourceName", text->source, text->sourceSize);
    add_text(8, "SeriesImageString", text->image, text->imageSize);
}

int Stop(Slot& slot, char* err, int32_t size) {
    Rollback(slot);
    return slot.messages.CopyOut(err, size);
}

// The observations of data from its first period on, each at the first moment of its
// period; missing values are left out unless keep_missing.
std::vector<std::pair<std::string, double>> Periods(const CvnObsData& data, int code, int n) {
    std::vector<std::pair<std::string, double>> out;
    out.reserve(n);
    const int p0 = cvn::day2per(*data.first, code);
    for (int i = 0; i < n; ++i)
        out.emplace_back(TimeText(cvn::per2day(p0 + i, code)), data.values[i]);
    return out;
}

// One stored observation into the caller's vector at its period; false after the reason was
// appended.
bool PutObservation(Messages& m, CvnObsRequest& request, int code, int p0, const db::Cell& time,
                    const db::Cell& value) {
    CvnTimestamp t{};
    if (!time || !value || !ParseTime(*time, t)) {
        m.Append("Failure in update date conversion", -1);
        return false;
    }
    const int position = cvn::day2per(t, code) - p0;
    if (position < 0 || position >= request.VectorBufferSize || !request.values) {
        m.Appendf(-1, "observation offset %i out of range\n", position);
        return false;
    }
    if (!db::ReadNumber(*value, request.values[position])) {
        m.Append("Failure in value conversion\n", -1);
        return false;
    }
    return true;
}

// A signed integer of size bytes (4 or 8) in network order.
long long BigEndian(const char* bytes, int size) {
    if (size == 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
        return static_cast<long long>(v);
    }
    std::uint32_t v = 0;
    std::memcpy(&v, bytes, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return static_cast<int32_t>(v);
}

// Reads of listed series fetch this many observations at most by one statement, and this many
// series.
constexpr long long kAheadObservations = 100000;
constexpr std::size_t kAheadSeries = 1000;

// The bounds are the list's least and greatest numbers: they say nothing the list does not,
// but without statistics of the table (freshly loaded, not analysed yet) the server reads
// only the index's range instead of the whole table, which it takes the list alone to need.
constexpr const char* kAheadSql =
    "SELECT SeriesNumber, ObsTimestamp, ObsValue FROM SeriesObs WHERE SeriesNumber BETWEEN ? "
    "AND ? AND SeriesNumber = ANY(?::integer[])";
// The same when the list holds every number between its bounds (as a whole table listed in
// order mostly does): the server then neither plans for nor checks each row against the list.
constexpr const char* kAheadRangeSql =
    "SELECT SeriesNumber, ObsTimestamp, ObsValue FROM SeriesObs WHERE SeriesNumber BETWEEN ? "
    "AND ?";

// The listed series from position at on whose values were not fetched yet, up to the first
// fetched already and the limits, marked fetched.
std::vector<int32_t> TakeListed(Slot& slot, std::size_t at) {
    std::vector<int32_t> numbers;
    long long observations = 0;
    for (std::size_t i = at; i < slot.listed.size() && numbers.size() < kAheadSeries; ++i) {
        ListedSeries& listed = slot.listed[i];
        if (listed.fetched) break;
        if (!numbers.empty() && observations + listed.periods > kAheadObservations) break;
        listed.fetched = true;
        numbers.push_back(listed.number);
        observations += listed.periods;
    }
    return numbers;
}

// The statement that fetches the values of numbers, and its values.
struct AheadStatement {
    const char* sql;
    std::vector<db::Param> params;
};

AheadStatement Ahead(const std::vector<int32_t>& numbers) {
    const auto [least, greatest] = std::minmax_element(numbers.begin(), numbers.end());
    std::vector<int32_t> distinct = numbers;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const long long low = *least, high = *greatest;
    if (high - low + 1 == static_cast<long long>(distinct.size()))
        return {kAheadRangeSql, {low, high}};
    std::string list = "{";
    for (int32_t n : numbers) {
        if (list.size() > 1) list += ',';
        list += std::to_string(n);
    }
    list += '}';
    return {kAheadSql, {low, high, std::move(list)}};
}

// Sends the statement of Ahead(numbers), its rows to be received later.
bool SendAhead(Slot& slot, const std::vector<int32_t>& numbers) {
    const AheadStatement ahead = Ahead(numbers);
    return slot.conn->SendBinary(ahead.sql, ahead.params);
}

// Where each of numbers' rows lie in slot.ahead, just filled: the rows come unordered (the
// server would sort them on disk), the driver orders their indexes by series and time.
void OrderAhead(Slot& slot, const std::vector<int32_t>& numbers) {
    slot.ahead_rows.clear();
    slot.ahead_order.clear();
    for (int32_t n : numbers)
        slot.ahead_rows.emplace(n, std::pair<std::size_t, std::size_t>{0, 0});
    const auto& rows = slot.ahead.rows;
    auto key_at = [&](std::size_t i) {
        const db::Cell number = rows[i][0];
        const db::Cell time = rows[i][1];
        return std::pair<long long, long long>{
            number && number->size() == 4 ? BigEndian(number->data(), 4) : -1,
            time && time->size() == 8 ? BigEndian(time->data(), 8) : 0};
    };
    std::vector<std::pair<std::pair<long long, long long>, std::size_t>> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        keys.emplace_back(key_at(i), i);
    // They mostly come in order already (the table as it was loaded): then nothing is moved.
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    slot.ahead_order.reserve(keys.size());
    for (const auto& key : keys)
        slot.ahead_order.push_back(key.second);
    for (std::size_t i = 0; i < keys.size();) {
        const long long n = keys[i].first.first;
        std::size_t end = i + 1;
        while (end < keys.size() && keys[end].first.first == n)
            ++end;
        if (auto it = slot.ahead_rows.find(static_cast<int32_t>(n)); it != slot.ahead_rows.end())
            it->second = {i, end};
        i = end;
    }
}

// Outside the caller's transaction, the values of the listed series after number are asked
// for at once, so that the server works on them while the engine takes in those fetched.
// Inside it nothing is sent ahead: a statement that failed there would doom what the
// command wrote, for values it might never read.
void SendComing(Slot& slot, int32_t number) {
    if (slot.in_transaction) return;
    const auto at = slot.listed_at.find(number);
    if (at == slot.listed_at.end()) return;
    std::vector<int32_t> numbers = TakeListed(slot, at->second + 1);
    const Messages kept = slot.messages;
    if (numbers.size() < 2 || !SendAhead(slot, numbers)) {
        // One series alone is read as any other; a statement that could not be sent is
        // dropped, and its series fetched when read.
        slot.messages = kept;
        for (int32_t n : numbers)
            slot.listed[slot.listed_at.at(n)].fetched = false;
        return;
    }
    slot.coming = std::move(numbers);
}

// Once the rows of the coming series have all come, and none that came before wait to be
// read, they are taken in and the series after them asked for at once. Rows that failed are
// dropped: those series are read one by one, each select telling what fails.
void TakeArrived(Slot& slot) {
    if (!slot.conn->Consume() || slot.coming.empty() || !slot.arrived_numbers.empty()) return;
    const Messages kept = slot.messages;
    db::Result rows;
    std::vector<int32_t> numbers = std::move(slot.coming);
    slot.coming.clear();
    if (!slot.conn->Receive(rows)) {
        slot.messages = kept;
        return;
    }
    slot.arrived = std::move(rows);
    slot.arrived_numbers = std::move(numbers);
    SendComing(slot, slot.arrived_numbers.back());
}

// On PostgreSQL, a read of a listed series whose values were not fetched yet fetches them with
// those of the listed series after it, up to the first fetched already, by one statement whose
// rows come in binary (the server writes no text and the driver reads none); when they were
// asked for ahead, their rows are taken in. Either way the values of the series after them
// are asked for ahead. True when there was nothing to fetch or it was fetched; false after
// the server's lines.
bool FetchAhead(Slot& slot, int32_t number) {
    if (slot.conn->dialect() != db::Dialect::postgres) return true;
    // What has come of the values asked for ahead is taken in while the engine reads.
    TakeArrived(slot);
    if (slot.ahead_rows.count(number) != 0) return true;
    const auto at = slot.listed_at.find(number);
    if (at == slot.listed_at.end()) return true;
    std::vector<int32_t> numbers;
    if (std::find(slot.arrived_numbers.begin(), slot.arrived_numbers.end(), number) !=
        slot.arrived_numbers.end()) {
        numbers = std::move(slot.arrived_numbers);
        slot.arrived_numbers.clear();
        slot.ahead = std::move(slot.arrived);
        slot.arrived = db::Result{};
    } else if (std::find(slot.coming.begin(), slot.coming.end(), number) != slot.coming.end()) {
        numbers = std::move(slot.coming);
        slot.coming.clear();
        const Messages kept = slot.messages;
        slot.ahead = db::Result{};
        if (!slot.conn->Receive(slot.ahead)) {
            // The series are read one by one, each select telling what fails.
            slot.messages = kept;
            slot.ahead = db::Result{};
            slot.ahead_rows.clear();
            slot.ahead_order.clear();
            return true;
        }
    } else {
        DropComing(slot);
        numbers = TakeListed(slot, at->second);
        // One series alone is read as any other.
        if (numbers.size() < 2) return true;
        slot.ahead = db::Result{};
        slot.ahead_rows.clear();
        slot.ahead_order.clear();
        const AheadStatement ahead = Ahead(numbers);
        if (!Run(slot, ahead.sql, ahead.params, &slot.ahead, true)) return false;
    }
    OrderAhead(slot, numbers);
    // The series after them are asked for unless a statement for some is on its way.
    if (!slot.conn->Outstanding()) SendComing(slot, numbers.back());
    return true;
}

// A timestamp in binary (microseconds since 2000-01-01) as a time of the contract; false when
// it lies outside the years 1 to 9999 or is not a whole second.
bool MicrosTime(long long micros, CvnTimestamp& t) {
    constexpr long long kDay = 86400LL * 1000000;
    // Days from 1970-01-01 (2000-01-01 is day 10957), then the civil date of a day count.
    long long days = micros / kDay;
    long long rest = micros % kDay;
    if (rest < 0) {
        rest += kDay;
        --days;
    }
    if (days < -800000 || days > 3000000) return false;
    const long long z = days + 10957 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const long long seconds = rest / 1000000;
    const CvnTimestamp r{static_cast<int32_t>(year),
                         static_cast<int32_t>(month),
                         static_cast<int32_t>(day),
                         static_cast<int32_t>(seconds / 3600),
                         static_cast<int32_t>(seconds / 60 % 60),
                         static_cast<int32_t>(seconds % 60)};
    if (!ValidTime(r) || rest % 1000000 != 0) return false;
    t = r;
    return true;
}

constexpr std::size_t kConvertedTimes = 1024;

// A timestamp cell in binary converted by MicrosTime, through the slot's times converted
// lately; null when it is none or no time of the contract. The entry stays the cell's until
// the next call.
ConvertedTime* BinaryTime(Slot& slot, const db::Cell& cell) {
    if (!cell || cell->size() != 8) return nullptr;
    const long long micros = BigEndian(cell->data(), 8);
    if (slot.converted.empty()) slot.converted.resize(kConvertedTimes);
    // Fibonacci hashing: the top bits of the product spread times a period apart.
    const std::uint64_t place = static_cast<std::uint64_t>(micros) * 0x9E3779B97F4A7C15ull >> 54;
    ConvertedTime& c = slot.converted[place % kConvertedTimes];
    if (!c.used || c.micros != micros) {
        c = ConvertedTime{};
        c.used = true;
        c.micros = micros;
        c.ok = MicrosTime(micros, c.time);
    }
    return c.ok ? &c : nullptr;
}

// The period of code holding a converted time.
int PeriodOf(ConvertedTime& c, int code) {
    if (c.code != code) {
        c.period = cvn::day2per(c.time, code);
        c.code = code;
    }
    return c.period;
}

bool Before(const CvnTimestamp& a, const CvnTimestamp& b) {
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
}

// A read answered from the values fetched ahead, as the select of from <= time < to would
// have: true when it was (the series' rows are then handed out), false when they hold
// nothing for the series or a time or value it cannot take (the select decides).
bool ReadAhead(Slot& slot, int32_t number, CvnObsRequest& request, int code, int p0,
               const CvnTimestamp& from, const CvnTimestamp& to) {
    const auto it = slot.ahead_rows.find(number);
    if (it == slot.ahead_rows.end()) return false;
    const auto [begin, end] = it->second;
    slot.ahead_rows.erase(it);
    const auto& rows = slot.ahead.rows;
    const auto& order = slot.ahead_order;
    // Every row is checked before any value is handed out; the values are put aside on the
    // way, up to the first whose place the caller's vector does not hold.
    auto& picked = slot.picked;
    picked.clear();
    std::optional<int> outside;
    for (std::size_t at = begin; at < end; ++at) {
        const std::size_t i = order[at];
        ConvertedTime* t = BinaryTime(slot, rows[i][1]);
        const db::Cell value = rows[i][2];
        if (!t || !value || value->size() != 8) return false;
        if (outside || Before(t->time, from) || !Before(t->time, to)) continue;
        const int position = PeriodOf(*t, code) - p0;
        if (position < 0 || position >= request.VectorBufferSize || !request.values)
            outside = position;
        else
            picked.emplace_back(position, static_cast<std::uint64_t>(BigEndian(value->data(), 8)));
    }
    for (const auto& [position, bits] : picked)
        std::memcpy(&request.values[position], &bits, sizeof bits);
    if (outside) slot.messages.Appendf(-1, "observation offset %i out of range\n", *outside);
    return true;
}

}  // namespace

extern "C" {

CVN_EXPORT int32_t CvnPutNewSeries(int32_t connection, const CvnNames* names,
                                   const CvnNewSeriesInfo* info, const CvnSeriesText* text,
                                   int32_t nFields, const CvnObsData* data, char* errBuff,
                                   int32_t errBuffSize) {
    int rc = 0;
    // A new series touches no stored observation: those held back stay.
    Slot* slot = EnterHolding(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    int n = 0;
    if (!names || !info || !CheckObservations(m, data, info ? info->FrequencyCode : 0, n))
        return m.pending ? m.CopyOut(errBuff, errBuffSize)
                         : (m.Append("Invalid arguments\n", -1), m.CopyOut(errBuff, errBuffSize));
    const std::string name = StoredName(names->objectName);
    const std::string version = StoredName(names->versionName);
    if (!Begin(*slot)) return m.CopyOut(errBuff, errBuffSize);

    std::vector<std::string> columns{"ObjectName", "VersionName", "ReleaseNumber"};
    std::vector<db::Param> params{name, version, static_cast<long long>(info->ReleaseNumber)};
    AddSeriesFields(text, nFields, columns, params);
    columns.insert(columns.end(), {"FrequencyCode", "FirstObsTimestamp", "LastObsTimestamp"});
    params.emplace_back(static_cast<long long>(info->FrequencyCode));
    params.emplace_back(TimeText(*data->first));
    params.emplace_back(TimeText(*data->last));
    if (CVNSQL_BUILD == 3) {
        // This build numbers series itself, under a lock held to the end of the transaction.
        db::Result r;
        if (slot->conn->dialect() == db::Dialect::postgres &&
            !Run(*slot, "LOCK TABLE Series IN EXCLUSIVE MODE", {}))
            return Stop(*slot, errBuff, errBuffSize);
        if (!Run(*slot, "SELECT COALESCE(MAX(SeriesNumber), 0) + 1 FROM Series", {}, &r) ||
            r.rows.empty() || !r.rows[0][0]) {
            m.Append("Failure to pick up new series number ", CVN_NO_NEW_NUMBER);
            return Stop(*slot, errBuff, errBuffSize);
        }
        columns.emplace_back("SeriesNumber");
        params.emplace_back(std::atoll(r.rows[0][0]->c_str()));
    }
    std::string sql = "INSERT INTO Series (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? "," : "") + columns[i];
        marks += i ? ",?" : "?";
    }
    sql += ",UpdateTimestamp) VALUES (" + marks + "," + NowExpression(slot->conn->dialect()) +
           ") RETURNING SeriesNumber";
    std::vector<Observation> rows;
    for (auto& [time, value] : Periods(*data, info->FrequencyCode, n))
        if (!Missing(value)) rows.push_back({std::move(time), value});
    const bool postgres = slot->conn->dialect() == db::Dialect::postgres;
    // Inside the caller's transaction the observations are held back for one COPY of many
    // series; alone, the server takes the series and its values in one statement.
    const bool hold = postgres && slot->in_transaction;
    const bool one_statement = postgres && !hold;
    if (one_statement) {
        // The server takes the series and its values in one round trip: the values travel as
        // two bound arrays that the series' new number is joined to.
        sql = "WITH s AS (" + sql +
              ") INSERT INTO SeriesObs (SeriesNumber, ObsTimestamp, ObsValue) SELECT "
              "s.SeriesNumber, o.t, o.v FROM s, unnest(?::timestamp[], ?::float8[]) AS o(t, v)";
        std::string times = "{";
        std::string values = "{";
        for (const Observation& row : rows) {
            if (times.size() > 1) {
                times += ',';
                values += ',';
            }
            times += '"' + row.time + '"';
            db::AppendNumber(values, row.value);
        }
        params.emplace_back(times + "}");
        params.emplace_back(values + "}");
    }
    db::Result inserted;
    if (!Run(*slot, sql, params, &inserted)) {
        if (m.pending == db::kDuplicateKey || m.pending == db::kPermissionDenied) {
            const bool duplicate = m.pending == db::kDuplicateKey;
            Rollback(*slot);
            m.Clear();
            if (duplicate)
                m.Append("Series already exists\n", CVN_SERIES_EXISTS);
            else
                m.Append("Permission Denied on Create Series\n", CVN_DENIED_CREATE);
            return m.CopyOut(errBuff, errBuffSize);
        }
        m.Append("Failure in insert for table Series\n", CVN_INSERT_FAILED);
        return Stop(*slot, errBuff, errBuffSize);
    }
    long long count = one_statement && inserted.affected > 0 ? inserted.affected : 0;
    if (one_statement) {
        // Written with the series.
    } else if (inserted.rows.empty() || !inserted.rows[0][0]) {
        m.Append("dbsqlexec Failure to pick up new series number ", CVN_NO_NEW_NUMBER);
        return Stop(*slot, errBuff, errBuffSize);
    } else if (hold) {
        // Digits, dashes, colons, a blank and a number's text: nothing COPY would escape.
        const std::string number(*inserted.rows[0][0]);
        std::string& held = slot->held_observations;
        for (const Observation& row : rows) {
            held += number;
            held += '\t';
            held += row.time;
            held += '\t';
            db::AppendNumber(held, row.value);
            held += '\n';
        }
        count = static_cast<long long>(rows.size());
        if (held.size() >= kHeldBytes && !SendHeldObservations(*slot))
            return Stop(*slot, errBuff, errBuffSize);
    } else if (!WriteObservations(*slot, std::atoll(inserted.rows[0][0]->c_str()), rows, false,
                                  count)) {
        m.Append("obs dbsqlexec failure\n", m.pending);
        return Stop(*slot, errBuff, errBuffSize);
    }
    if (count > 0) m.Appendf(0, "Number of observations inserted: %lli\n", count);
    if (!Commit(*slot)) {
        m.Append("Commit failure on put\n", m.pending);
        return Stop(*slot, errBuff, errBuffSize);
    }
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnModifySeries(int32_t connection, const CvnNames* names,
                                   const CvnSeriesText* text, int32_t nFields,
                                   const CvnObsData* data, int32_t mode, char* errBuff,
                                   int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (!names || mode < 1 || mode > 4) {
        m.Appendf(-1, "Invalid modify mode %i\n", mode);
        return m.CopyOut(errBuff, errBuffSize);
    }
    const std::string name = StoredName(names->objectName);
    const std::string version = StoredName(names->versionName);
    if (!Begin(*slot)) return m.CopyOut(errBuff, errBuffSize);

    auto permission_check = [&]() {
        if (m.pending == db::kPermissionDenied) {
            Rollback(*slot);
            m.Clear();
            m.Append("Permission Denied on Modify Series\n", CVN_DENIED_MODIFY);
        } else if (m.pending != 0) {
            Rollback(*slot);
        }
        return m.CopyOut(errBuff, errBuffSize);
    };

    std::vector<std::string> columns;
    std::vector<db::Param> params;
    AddSeriesFields(text, nFields, columns, params);
    if (!columns.empty()) {
        std::string sql = "UPDATE Series SET ";
        for (std::size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + columns[i] + " = ?";
        sql += " WHERE ObjectName = ? AND VersionName = ?";
        params.emplace_back(name);
        params.emplace_back(version);
        if (!Run(*slot, sql, params)) {
            if (!m.pending) m.Append("Failure in update for table Series", -1);
            return permission_check();
        }
    }
    db::Result found;
    if (!Run(*slot,
             "SELECT SeriesNumber, FrequencyCode FROM Series WHERE ObjectName = ? AND VersionName "
             "= ?",
             {name, version}, &found)) {
        m.Append("Failure to pick up series number ", m.pending ? m.pending : -1);
        return permission_check();
    }
    if (found.rows.empty() || !found.rows[0][0] || !found.rows[0][1]) {
        m.Appendf(-1, "Series '%s' version '%s' is not stored\n", name.c_str(), version.c_str());
        return Stop(*slot, errBuff, errBuffSize);
    }
    const long long number = std::atoll(found.rows[0][0]->c_str());
    const int code = std::atoi(found.rows[0][1]->c_str());
    int n = 0;
    if (!CheckObservations(m, data, code, n)) return Stop(*slot, errBuff, errBuffSize);

    long long deleted = 0, inserted = 0, updated = 0;
    bool modified = false;
    if (mode == 3) {
        db::Result r;
        if (!Run(*slot, "DELETE FROM SeriesObs WHERE SeriesNumber = ?", {number}, &r)) {
            if (!m.pending) m.Append("Failure in delete of existing rows for table SeriesObs", -1);
            return permission_check();
        }
        deleted += r.affected > 0 ? r.affected : 0;
        modified = true;
    }
    const auto periods = Periods(*data, code, n);
    std::set<std::string> stored;
    if (mode != 3) {
        db::Result r;
        if (!Run(*slot,
                 "SELECT ObsTimestamp FROM SeriesObs WHERE SeriesNumber = ? AND ObsTimestamp >= ? "
                 "AND ObsTimestamp <= ?",
                 {number, periods.front().first, periods.back().first}, &r))
            return permission_check();
        for (const auto& row : r.rows)
            if (row[0]) stored.emplace(*row[0]);
    }
    std::vector<std::string> removals;
    std::vector<Observation> additions, replacements;
    for (const auto& [time, value] : periods) {
        const bool is_stored = stored.count(time) > 0;
        if (Missing(value)) {
            if (mode == 1 && is_stored) removals.push_back(time);
        } else if (!is_stored) {
            additions.push_back({time, value});
        } else if (mode != 4) {
            replacements.push_back({time, value});
        }
    }
    if (!DeleteObservations(*slot, number, removals, deleted) ||
        !WriteObservations(*slot, number, additions, false, inserted) ||
        !WriteObservations(*slot, number, replacements, true, updated)) {
        if (!m.pending) m.Append("Failure in insert for table SeriesObs\n", CVN_INSERT_FAILED);
        return permission_check();
    }
    modified = modified || deleted + inserted + updated > 0;
    if (!modified) {
        m.Append("No Modifications\n", 0);
    } else if (!Run(*slot,
                    "UPDATE Series SET FirstObsTimestamp = COALESCE((SELECT MIN(ObsTimestamp) FROM "
                    "SeriesObs WHERE SeriesNumber = ?), FirstObsTimestamp), LastObsTimestamp = "
                    "COALESCE((SELECT MAX(ObsTimestamp) FROM SeriesObs WHERE SeriesNumber = ?), "
                    "LastObsTimestamp) WHERE SeriesNumber = ?",
                    {number, number, number})) {
        return permission_check();
    }
    if (deleted > 0) m.Appendf(0, "Number of observations deleted: %lli\n", deleted);
    if (inserted > 0) m.Appendf(0, "Number of observations inserted: %lli\n", inserted);
    if (updated > 0) m.Appendf(0, "Number of observations updated: %lli\n", updated);
    if (!Commit(*slot)) return Stop(*slot, errBuff, errBuffSize);
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnGetSeriesObs(int32_t connection, int32_t seriesNumber, CvnObsRequest* request,
                                   char* errBuff, int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc, true);
    if (!slot) return rc;
    Messages& m = slot->messages;
    const int code = request ? request->FrequencyCode : 0;
    if (!request || !request->first || !request->last || !ValidTime(*request->first) ||
        !ValidTime(*request->last) || !cvn::IsKnownFrequency(code)) {
        m.Append("Invalid observation request\n", -1);
        return m.CopyOut(errBuff, errBuffSize);
    }
    const int p0 = cvn::day2per(*request->first, code);
    const int p1 = cvn::day2per(*request->last, code);
    const CvnTimestamp from = cvn::per2day(p0, code);
    const CvnTimestamp to = cvn::per2day(p1 + 1, code);
    if (!FetchAhead(*slot, seriesNumber)) return m.CopyOut(errBuff, errBuffSize);
    if (ReadAhead(*slot, seriesNumber, *request, code, p0, from, to))
        return m.CopyOut(errBuff, errBuffSize);
    db::Result r;
    if (!Run(*slot,
             "SELECT ObsTimestamp, ObsValue FROM SeriesObs WHERE SeriesNumber = ? AND ObsTimestamp "
             ">= ? AND ObsTimestamp < ? ORDER BY ObsTimestamp",
             {static_cast<long long>(seriesNumber), TimeText(from), TimeText(to)}, &r))
        return m.CopyOut(errBuff, errBuffSize);
    for (const auto& row : r.rows)
        if (!PutObservation(m, *request, code, p0, row[0], row[1])) break;
    return m.CopyOut(errBuff, errBuffSize);
}

CVN_EXPORT int32_t CvnRenameVersion(int32_t connection, const char* oldVersion,
                                    const char* newVersion, int32_t* count, char* errBuff,
                                    int32_t errBuffSize) {
    int rc = 0;
    Slot* slot = EnterFresh(connection, errBuff, errBuffSize, rc);
    if (!slot) return rc;
    Messages& m = slot->messages;
    if (count) *count = 0;
    db::Result r;
    if (!Run(*slot, "UPDATE Series SET VersionName = ? WHERE VersionName = ?",
             {StoredName(newVersion), StoredName(oldVersion)}, &r)) {
        if (m.pending == db::kPermissionDenied) {
            m.Clear();
            m.Append("Permission Denied on Rename Version\n", CVN_DENIED_RENAME_VERSION);
        }
        return m.CopyOut(errBuff, errBuffSize);
    }
    if (count && r.affected > 0) *count = static_cast<int32_t>(r.affected);
    return m.CopyOut(errBuff, errBuffSize);
}

}  // extern "C"
