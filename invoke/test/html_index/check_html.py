"""Reads the pages named on the command line with Python's html.parser and checks that every
element that needs an end tag is closed in order. Prints one line per fault; exit status 1
when there is any."""
import sys
from html.parser import HTMLParser

VOID = {"br", "hr", "img", "meta", "link", "input"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.open.append(tag)

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.faults.append("end tag %s does not close %s at %s" % (tag, self.open[-1:] or "nothing", self.getpos()))
        else:
            self.open.pop()


faults = 0
for name in sys.argv[1:]:
    checker = Checker()
    with open(name, encoding="cp1252") as page:
        checker.feed(page.read())
    checker.close()
    if checker.open:
        checker.faults.append("unclosed %s" % checker.open)
    for fault in checker.faults:
        print("%s: %s" % (name, fault))
        faults += 1
sys.exit(1 if faults else 0)
