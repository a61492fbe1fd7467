"""Pages of the test data service as the light automation object's web session reads them:
the login and bank authorisation, the bank list, the series search in its two reply forms,
the series index and the observations. server.py imports it with --fixture; the password
reaches it only as the request's Basic authorization, which server.py checks."""

import datetime
import html

# bank -> name -> (frequency code, version letter, first period date, values, label)
BANKS = {
    "MACRO": {
        "GDP": (200, "Q", (2000, 1, 1), ["100", "101.5", "NA", "104", "105", "107.25", "108",
                                         "110", "111", "113", "114", "116"],
                "Gross domestic product\nreal & chained"),
        "CPI": (300, "M", (2001, 1, 1), [str(100 + i) for i in range(24)], "Consumer prices, <all>"),
        "RATE": (527, "D", (2003, 12, 1), ["1.5", "na", "", "1.75", "2"], "Overnight rate\\daily"),
        # Its observations come with a count one short of the periods asked for.
        "SHORT": (200, "Q", (2000, 1, 1), ["1", "2", "3", "4"], "Cut short"),
    },
    # Enough series for requests split into batches.
    "MANY": {"S%03d" % i: (200, "Q", (2000, 1, 1), [str(i + k / 10) for k in range(4)],
                           "Series %d" % i)
             for i in range(300)},
    "TRADE": {
        "EXPORTS": (200, "Q", (2000, 1, 1), [str(50 + i) for i in range(8)], "Exports"),
    },
}
# The series of the light object's local compute fixture (lite/test/write_banks.py), so that a
# computation over the web bank can be compared with the same over the local one.
_GDP = [100.0 + 3.0 * i + (i % 4) for i in range(24)]
_CPI = [200.0 + i * 0.25 + (i % 5) for i in range(72)]
BANKS["COMP"] = {
    "GDP": (200, "Q", (2000, 1, 1), ["NA" if i == 9 else repr(v) for i, v in enumerate(_GDP)],
            "Gdp"),
    "CPI": (300, "M", (2000, 1, 1), ["NA" if i in (0, 14) else repr(v) for i, v in enumerate(_CPI)],
            "Prices"),
}

# The benchmark's bank: 200 daily series of 5,000 observations each.
BANKS["BULK"] = {"B%03d" % i: (527, "D", (2000, 1, 1),
                               ["%d.%02d" % (100 + i, k % 100) for k in range(5000)], "Bulk %d" % i)
                 for i in range(200)}

# Banks the test user may read; others are refused at authorisation.
READABLE = {"MACRO", "TRADE", "MANY", "COMP", "BULK"}
UPDATED = "2026/12/1"
SOURCE = "Test statistics office"


def page(body):
    return "<HTML><BODY>\n" + body + "\n</BODY></HTML>\n"


def refused():
    return page("<ZLQAUTHCODE 1>")


def one(query, key):
    return query.get(key, [""])[0]


def add_periods(code, start, n):
    year, month, day = start
    if code == 200:
        months = 3 * n
    elif code == 300:
        months = n
    else:
        d = datetime.date(year, month, day) + datetime.timedelta(days=n)
        return (d.year, d.month, d.day)
    total = (year * 12 + month - 1) + months
    return (total // 12, total % 12 + 1, 1)


def periods_between(code, first, last):
    """Index of last counted from first, by the frequency's step."""
    if code == 200:
        return ((last[0] - first[0]) * 12 + last[1] - first[1]) // 3
    if code == 300:
        return (last[0] - first[0]) * 12 + last[1] - first[1]
    return (datetime.date(*last) - datetime.date(*first)).days


def date_text(d):
    return "%d/%d/%d" % d


def parse_date(text):
    parts = [int(p) for p in text.split("/")]
    return tuple(parts)


def header(bank, name, spec):
    code, letter, start, values, label = spec
    end = add_periods(code, start, len(values) - 1)
    return ("<ZOLTFLD_TS_OBJECT>\n<ZOLTFLD_DBNAME %s>\n<ZOLTFLD_TSNAME %s.%s>\n"
            "<ZOLTFLD_FREQ_CODE %d>\n<ZOLTFLD_START_DATE %s>\n<ZOLTFLD_END_DATE %s>\n"
            "<ZOLTFLD_UPDATE %s>\n<ZOLTFLD_LABEL_ARRAY>%s</ZOLTFLD_LABEL_ARRAY>\n"
            "<ZOLTFLD_IMAGE %s>\n</ZOLTFLD_TS_OBJECT>\n"
            % (bank, name, letter, code, date_text(start), date_text(end), UPDATED,
               html.escape(label, quote=False), SOURCE))


def find(banks, requested):
    """The (bank, name, spec) a requested name stands for: NAME.LETTER or NAME.CODE."""
    name, _, version = requested.upper().partition(".")
    for bank in banks:
        spec = BANKS.get(bank, {}).get(name)
        if spec and version in (spec[1], str(spec[0]), ""):
            return bank, name, spec
    return None


def bank_list(query):
    banks = [b for b in one(query, "banklist").upper().split(",") if b]
    return banks or sorted(BANKS)


def link(query):
    banks = [b for b in one(query, "banklist").upper().split(",") if b]
    body = "<ZLQAUTHCODE 0>\n"
    if banks:
        code = 0 if all(b in READABLE for b in banks) else 5
        body += "<ZLQBANKAUTHCODE %s %d>\n" % (",".join(banks), code)
    return page(body)


def index(query):
    body = "<ZLQAUTHCODE 0>\n"
    for requested in one(query, "series").split(","):
        hit = find(bank_list(query), requested)
        if hit:
            body += header(*hit)
    return page(body)


def receive(query):
    first = parse_date(one(query, "startdate"))
    last = parse_date(one(query, "enddate"))
    body = "<ZLQAUTHCODE 0>\n"
    for requested in one(query, "series").split(","):
        hit = find(bank_list(query), requested)
        if not hit:
            continue
        bank, name, (code, letter, start, values, label) = hit
        n = periods_between(code, first, last) + 1
        count = n - 1 if name == "SHORT" else n
        offset = periods_between(code, start, first)
        row = []
        for i in range(n):
            k = offset + i
            row.append(values[k] if 0 <= k < len(values) and values[k] else "NA")
        body += ("<ZOLTFLD_TSNAME %s.%s>\n<ZOLTFLD_FREQ_CODE %d>\n<ZOLTFLD_VECTOR %d %s>\n"
                 % (name, letter, code, count, " ".join(row)))
    return page(body)


def get_banks(query):
    body = "<Banks>\n"
    for bank in sorted(b for b in BANKS if b != "BULK"):
        body += ('<Bank ID="%s" Source="Veltran">\n<Category>Economy</Category>\n'
                 "<Label>The %s bank</Label>\n<Tip>Series of %s &amp; more</Tip>\n</Bank>\n"
                 % (bank, bank.lower(), bank.lower()))
    return page(body + "</Banks>")


def get_series(query):
    banks = one(query, "Banks").split(",")
    mask = one(query, "Mask").rstrip("*")
    keywords = one(query, "Keywords").lower()
    hits = []
    for bank in banks:
        for name, spec in BANKS.get(bank, {}).items():
            if name.startswith(mask) and keywords in spec[4].lower():
                hits.append((bank, name, spec))
    if one(query, "Version") == "LIST":
        items = ["%s:%s.%s" % (b, n, s[1]) for b, n, s in hits]
        return page("<Lists>\n<List>%s</List>\n</Lists>" % ",\n ".join(items))
    body = ""
    for bank, name, spec in hits:
        body += ("<ZOLTFLD_TS_OBJECT>\n<ZOLTFLD_DBNAME %s>\n<ZOLTFLD_TSNAME %s.%s>\n"
                 "<ZOLTFLD_LONGNAME %s>\n</ZOLTFLD_TS_OBJECT>\n"
                 % (bank, name, spec[1], html.escape(spec[4].split("\n")[0], quote=False)))
    return page(body)


def answer(path, query):
    page_name = path.rsplit("/", 1)[-1].lower()
    pages = {"link.asp": link, "remotex.asp": index, "receive.asp": receive,
             "getbanks.asp": get_banks, "getseries.asp": get_series}
    if page_name in pages:
        return pages[page_name](query)
    if page_name == "echo":
        return page("<ECHO %s>" % html.escape(one(query, "text")))
    return None
