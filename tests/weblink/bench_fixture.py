"""Pages for the web link's receive benchmark: bank BIG of 1,000 annual series of 400
observations each (S0000.A .. S0999.A from 1601), answered for any requested period."""

import importlib.util
import os

_here = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("e2e_fixture", os.path.join(_here, "e2e_fixture.py"))
e2e = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(e2e)

e2e.BANKS.clear()
e2e.BANKS["BIG"] = {
    "S%04d.A" % i: (100, (1601, 1, 1), ["%d.%02d" % (i + k, k % 100) for k in range(400)],
                    "Benchmark series %d" % i)
    for i in range(1000)
}

# Pages are made once per distinct query: the benchmark measures the client.
_pages = {}


def answer(path, query):
    key = (path, tuple(sorted((k, tuple(v)) for k, v in query.items())))
    if key not in _pages:
        _pages[key] = e2e.answer(path, query)
    return _pages[key]


def refused():
    return e2e.refused()
