! Definitions that read their own series at earlier periods run to the end of the range,
! each period using the values just computed.
SET DATE 2020:6:1;
SERIES Z = 3;
SERIES Z = Z[-1] + 1;
DISPLAY Z;
SERIES X = 1, 2;
SERIES X = X[-1]*2;
DISPLAY X;
! Two periods back: the Fibonacci numbers.
SERIES F = 1, 1;
SERIES F = F[-2] + F[-1];
DISPLAY F;
! A growth path over part of the range.
SERIES K = 100;
SERIES K = K[-1]*1.5 FOR 1981 TO 1983;
DISPLAY K;
STOP;
