// A shared library of the tests that is no automation server.
extern "C" int QuorinTestPlain() {
    return 1;
}
