"""Pages of the about form's checks for tests/weblink/server.py: the data server's link page
(only with the check's login) and the vendor's home page."""


def page(body):
    return "<HTML><BODY>\n" + body + "\n</BODY></HTML>\n"


def refused():
    return page("Veltran: sign in first")


def answer(path, query):
    if path.lower().endswith("/link.asp"):
        return page("ZLQ QUORIN LINK PROCESSOR")
    if path == "/":
        return page("Welcome to Veltran")
    return None
