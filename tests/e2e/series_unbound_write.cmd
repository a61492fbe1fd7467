! A series written without a bank goes to the primary bank. Another bank of the search
! list holds a series of the same name: the session then finds the one just written, as
! a later session does, and not the other bank's copy.
SET DATE 2020:6:1;
SET PERIOD 1980 1981;
OPEN A;
SERIES A:X = 1, 2;
SERIES X = 5, 6;
PRINT X;
SERIES Y = X;
PRINT WORK:X, A:X, Y;
STOP;
