"""Pages of the test data service: what a web data server answers to the link, receive
and index requests, built from a few banks of series. The server imports it; a test may
give another module with the same `answer` function."""

import html

# bank -> series name -> (frequency code, start date, observations, label)
BANKS = {
    "MACRO": {
        "GDP.Q": (200, (2000, 1, 1), ["1.5", "2.5", "NA", "4.25", "5", "6", "7", "8"],
                  "Gross domestic product\r\nreal & chained"),
        "CPI.M": (12, (2001, 1, 1), [str(100 + i) for i in range(24)], "Consumer prices <all>"),
        "CLAIMS.W": (52, (2002, 1, 5), ["10", "11", "NA", "13"], "Initial claims"),
        "EMPTY.Q": (200, (1990, 1, 1), ["1"], "Ended long ago"),
    },
    "TRADE": {
        "EXPORTS.A": (1, (1995, 1, 1), ["7", "8", "9"], "Exports &#65;nnual"),
    },
}

UPDATED = "2026/12/01"


def page(body):
    return "<HTML><HEAD><TITLE>quorin test data</TITLE></HEAD><BODY>\n" + body + "\n</BODY></HTML>\n"


def authcode(code=0):
    return "<ZLQPROTOCOL>0</ZLQPROTOCOL><ZLQAUTHCODE>%d</ZLQAUTHCODE>\n" % code


def end_date(freq, start, count):
    year, month, day = start
    if freq == 1:
        return (year + count - 1, 12, 31)
    if freq == 200:
        months = 3 * count
    elif freq == 12:
        months = count
    else:
        return (year + (count * 7) // 365, 12, 31)
    last = (year * 12 + month - 1) + months - 1
    return (last // 12, last % 12 + 1, 28)


def date_text(d):
    return "%d/%d/%d" % d


def escape_label(label):
    # Numeric references are kept as written, to show that the client decodes them.
    if "&#" not in label:
        label = label.replace("&", "&amp;")
    return label.replace("<", "&lt;").replace(">", "&gt;")


def series_element(bank, name, entry, first=None, last=None):
    # The reply's period defaults to the series' own; a service may echo the asked one.
    freq, start, values, label = entry
    if first is None:
        first = date_text(start)
    if last is None:
        last = date_text(end_date(freq, start, len(values)))
    return (
        "<ZOLTFLD_TS_OBJECT>"
        "<ZOLTFLD_DBNAME>%s</ZOLTFLD_DBNAME>"
        "<ZOLTFLD_TSNAME>%s</ZOLTFLD_TSNAME>"
        "<ZOLTFLD_UPDATE>%s</ZOLTFLD_UPDATE>"
        "<ZOLTFLD_FREQ_CODE>%d</ZOLTFLD_FREQ_CODE>"
        "<ZOLTFLD_START_DATE>%s</ZOLTFLD_START_DATE>"
        "<ZOLTFLD_END_DATE>%s</ZOLTFLD_END_DATE>"
        "<ZOLTFLD_TS_START_DATE>%s</ZOLTFLD_TS_START_DATE>"
        "<ZOLTFLD_LABEL_ARRAY>%s</ZOLTFLD_LABEL_ARRAY>"
        "<ZOLTFLD_VECTOR>%d %s</ZOLTFLD_VECTOR>"
        "</ZOLTFLD_TS_OBJECT>\n"
        % (bank, name, UPDATED, freq, first, last, date_text(start),
           escape_label(label),
           len(values), " ".join(values)))


def requested(query, key):
    value = query.get(key, [""])[0]
    return [item for item in value.split(",") if item]


def link_page(query):
    parts = [authcode(0)]
    for bank in requested(query, "banklist"):
        if bank.upper() in BANKS:
            parts.append("<ZLQBANKAUTHCODE>%s 0 granted</ZLQBANKAUTHCODE>\n" % bank)
        else:
            parts.append("<ZLQBANKAUTHCODE>%s 1 unknown bank</ZLQBANKAUTHCODE>\n" % bank)
    return page("".join(parts))


def find(item, banks):
    bank, _, name = item.rpartition(":")
    for candidate in [bank.upper()] if bank else [b.upper() for b in banks] or list(BANKS):
        if name.upper() in BANKS.get(candidate, {}):
            return candidate, name.upper()
    return None, name


def receive_page(query):
    banks = requested(query, "banklist")
    groups = []
    for item in requested(query, "series"):
        bank, name = find(item, banks)
        if bank is None:
            groups.append("<ZLQRECEIVE_ITEM><ZLQRECEIVE_TS_ERROR>12 - %s was not found"
                          "</ZLQRECEIVE_TS_ERROR></ZLQRECEIVE_ITEM>\n" % html.escape(name))
        else:
            groups.append("<ZLQRECEIVE_ITEM>" + series_element(bank, name, BANKS[bank][name]) +
                          "</ZLQRECEIVE_ITEM>\n")
    return page(authcode(0) + "<ZOLTMSG_MESSAGE_LIST>\n" + "".join(groups) +
                "</ZOLTMSG_MESSAGE_LIST>")


def index_page(query):
    otype = query.get("otype", [""])[0]
    banks = requested(query, "banklist") or list(BANKS)
    if otype == "VERSION":
        lists = "".join("<ZOLTFLD_VLIST>%s 1 2</ZOLTFLD_VLIST>\n" % b for b in banks)
        return page(authcode(0) + "<ZOLTMSG_MESSAGE_LIST>\n" + lists + "</ZOLTMSG_MESSAGE_LIST>")
    limit = int(query.get("ilimit", ["1000"])[0] or 1000)
    found = []
    for bank in banks:
        for name, entry in BANKS.get(bank.upper(), {}).items():
            found.append(series_element(bank.upper(), name, entry))
    found = found[:limit]
    group = "<ZLQRECEIVE_ITEM><ZLQCOUNT>%d</ZLQCOUNT>%s</ZLQRECEIVE_ITEM>\n" % (len(found),
                                                                            "".join(found))
    return page(authcode(0) + "<ZOLTMSG_MESSAGE_LIST>\n" + group + "</ZOLTMSG_MESSAGE_LIST>")


def answer(path, query):
    """The page for a request whose user was accepted; None when the path is unknown."""
    if path.endswith("/link.asp"):
        return link_page(query)
    if path.endswith("/receive.asp"):
        return receive_page(query)
    if path.endswith("/remotex.asp"):
        return index_page(query)
    return None


def refused():
    return page("<ZLQPROTOCOL>0</ZLQPROTOCOL><ZLQNOTAUTHORIZED>1</ZLQNOTAUTHORIZED>")
