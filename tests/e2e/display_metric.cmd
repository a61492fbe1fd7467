! DISPLAY of a METRIC object shows its items in order: names on lines of their own,
! expressions as texts.
SET DATE 2020:6:1;
METRIC INSTR 'instruments' = X, Z;
DISPLAY INSTR;
METRIC MIXED = LOG(X + 1), RATE, INC FROM 0 TO 1;
DISPLAY MIXED;
METRIC EMPTY;
DISPLAY EMPTY;
STOP;
