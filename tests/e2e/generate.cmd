! GENERATE computes series again from their source texts, in the order named, keeping source
! and label; a series without a source is told.
SET DATE 2020:6:1;
SET PERIOD 1 5;
SERIES X = 1, 2, 3, 4, 5;
SERIES <MOD YES> Y 'twice X' = X * 2;
SERIES <MOD YES> G1 = Y + 1;
SERIES <MOD YES> G2 = Y[-1];
SERIES Z = 7;
SERIES X = 10, 20, 30, 40, 50;
GENERATE Y, G*, Z;
PRINT Y, G1, G2, Z;
DISPLAY Y;
! Named before what it uses: computed from the old value of Y.
SERIES X = 1, 1, 1, 1, 1;
GENERATE G1, Y;
PRINT Y, G1;
GENERATE NOSUCH;
