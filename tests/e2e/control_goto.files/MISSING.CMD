TELL "looking";
GOTO NOSUCH;
TELL "not reached";
