! Series defined in a circle: listed, the map written and nothing computed; without a map
! the command fails. A failed UPDATE keeps the map of the last one.
SET DATE 2020:6:1;
SET PERIOD 1 3;
SERIES X = 1, 2, 3;
SERIES P = X + 1;
SERIES Q = P * 2;
SERIES S = X;
UPDATE BANK=WORK;
SERIES P = Q + 1;
SERIES S = S + X;
SERIES X = 5, 5, 5;
UPDATE BANK=WORK;
PRINT P, Q, S;
SYSTEM 'cat -A UPDATE.MAP';
UPDATE <XFILE=NO> BANK=WORK;
UPDATE <XFILE=NO> BANK=WORK NAME=X;
UPDATE BANK=WORK VERSION=NONE;
SYSTEM 'cat -A UPDATE.MAP';
