"""Pages for the engine's end-to-end web link cases: the test service's pages, with banks
of the engine's own frequency codes (annual 100, quarterly 200, monthly 300, weekly 402)
and receive answers cut to the requested period, as a data service sends them."""

import html
import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "base_fixture", os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture.py"))
base = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(base)

# bank -> series name -> (frequency code, first period's date, observations, label)
BANKS = {
    "MACRO": {
        "GDP.Q": (200, (2000, 1, 1), ["1.5", "2.5", "NA", "4.25", "5", "6", "7", "8"],
                  "Gross domestic product\r\n\r\nreal & chained"),
        "CPI.M": (300, (2001, 1, 1), [str(100 + i) for i in range(24)],
                  "Consumer prices <all items>"),
        "CLAIMS.W": (402, (2002, 1, 4), ["10", "11", "NA", "13"], "Initial claims"),
        "EMPTY.Q": (200, (1990, 1, 1), ["1"], "Ended long ago"),
    },
    "TRADE": {
        "EXPORTS.A": (100, (1995, 1, 1), ["7", "8", "9"], "Exports &#65;nnual"),
    },
    # A series the service names with 100,000 characters (see LONG_NAMES).
    "LONG": {"TOOLONG.A": (100, (2000, 1, 1), ["1", "2"], "A name no bank can hold")},
    "MANY": {"SERIES_%03d.A" % i: (100, (2000, 1, 1), [str(i), str(i + 0.5)], "Series %d" % i)
             for i in range(60)},
}

# The test service answers "/link.asp?" for these banks.
base.BANKS = BANKS

# Series whose answer carries another, much longer name.
LONG_NAMES = {("LONG", "TOOLONG.A"): "T" * 100000 + ".A"}


def series_element(bank, name, entry, query):
    return base.series_element(bank, name, entry,
                               query.get("startdate", ["1900/1/1"])[0],
                               query.get("enddate", ["2099/12/31"])[0])


def receive_page(query):
    banks = base.requested(query, "banklist")
    groups = []
    for item in base.requested(query, "series"):
        bank, name = base.find(item, banks)
        if bank is None:
            groups.append("<ZLQRECEIVE_ITEM><ZLQRECEIVE_TS_ERROR>12 - %s was not found"
                          "</ZLQRECEIVE_TS_ERROR></ZLQRECEIVE_ITEM>\n" % html.escape(name))
        else:
            shown = LONG_NAMES.get((bank, name), name)
            groups.append("<ZLQRECEIVE_ITEM>" +
                          series_element(bank, shown, BANKS[bank][name], query) +
                          "</ZLQRECEIVE_ITEM>\n")
    return base.page(base.authcode(0) + "<ZOLTMSG_MESSAGE_LIST>\n" + "".join(groups) +
                     "</ZOLTMSG_MESSAGE_LIST>")


def answer(path, query):
    if path.endswith("/receive.asp"):
        return receive_page(query)
    return base.answer(path, query)


def refused():
    return base.refused()
