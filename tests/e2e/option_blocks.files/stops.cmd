TELL "before the abort";
ABORT < >;
TELL "never shown";
