TELL "the inner file aborts";
ABORT;
