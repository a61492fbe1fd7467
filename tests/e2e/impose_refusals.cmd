! A restriction without its right-hand side, or whose weights are all 0 or missing, could
! never be applied: it is refused, never reported active. A place given as MISSING without
! SUM sets that coefficient missing, and the dump of such an equation reads back as itself.
SET DATE 2020:6:1;
SET PERIOD 1 12;
SET EQUATION AUTOFIT NO;
SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12;
SERIES Y = 3.1, 4.9, 7.2, 8.8, 11.1, 13.2, 14.8, 17.1, 19.0, 20.9, 23.2, 24.8;
EQUATION E Y = X;
IMPOSE 1,;
IMPOSE MISSING, MISSING SUM 0;
IMPOSE 0, 0 SUM 1;
FIT;
IMPOSE 1, MISSING;
DUMP E e1;
SYSTEM 'cat e1.CMD';
CLEAR WORK;
OBEY e1;
DUMP E e2;
SYSTEM 'cmp e1.CMD e2.CMD && echo the dumps are the same';
STOP;
