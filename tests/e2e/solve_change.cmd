! CHANGE before a simulation: the seven operations, CUMULATE, items by FOR, TO and REPEAT,
! a missing value, the versions, and the faults.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2005;
SERIES G = 10, 11, 12, 13, 14, 15;
SERIES I = 5, 5, 6, 6, 7, 7;
SERIES Y = 60, 62, 64, 66, 68, 70;
SERIES C = 45, 46, 47, 48, 49, 50;
SERIES X = 1, 2, M, 4, 5, 6;
SET REPORT PLACES 3;
! A solution series not there yet starts from the baseline; three values in turn.
CHANGE G = 1, 2, 3;
PRINT G, G.SOL;
! FOR and TO, REPEAT, and REPEAT * to the end of PERIOD; an item without a value skips.
CHANGE <MODE PLUS> I.ADD = 1;
CHANGE I.ADD = 0 FOR 2000 TO 2005;
CHANGE <MODE PLUS> I.ADD = 1 REPEAT 2, M, 5 REPEAT *;
PRINT I.ADD;
CHANGE <MODE PLUS CUMULATE> Y = 1, 1, 1;
CHANGE <MODE MINUS> Y = 2 FOR 2004;
CHANGE <MODE TIMES> C = 2 FOR 2001 TO 2002;
CHANGE <MODE DIVIDE> C = 4 FOR 2005;
PRINT Y.SOL, C.SOL;
! %BASE of the solution series itself, and of an add-factor on the solution.
CHANGE <MODE %BASE> C = 50 FOR 2000;
CHANGE <MODE %BASE VERSION ADDFACTO> C = 10 REPEAT *;
PRINT C.SOL, C.ADD;
! A new add-factor as a percentage of its solution.
CHANGE <MODE %BASE VERSION ADDFACTO> Y = 10 REPEAT *;
PRINT Y.SOL, Y.ADD;
! %CHANGE: a yearly rate on the period before; the first value of the series stays.
CHANGE <MODE %CHANGE> X = 10 REPEAT *;
PRINT X.SOL;
! A missing old value stays missing; division by zero leaves a missing value and says so.
CHANGE <MODE PLUS> X.A = 1 REPEAT *;
CHANGE <MODE DIVIDE> X.A = 0 FOR 2001;
PRINT X.A;
! Items on more lines: each line that ends before the command asks for the next value.
CHANGE Y =
5,
6 REPEAT 2,
;
PRINT Y.SOL;
! SOLVE reads the changed series: Y = (10 + I + G) / 0.4 with G.SOL raised by 4 in 2000.
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> CID C = (0.6 * Y + 10);
EQUATION <CONSTANT NO> YID Y = (C + I + G);
MODEL SMALL = CID, YID;
CHANGE <MODE PLUS> G = 4 FOR 2000;
SOLVE <ACCURACY 8 ABSOLUTE 0 LIMIT 200 CHAT NONE>;
PRINT G.SOL, Y.SOL;
! Label and source; the options are back to their defaults after each CHANGE.
CHANGE I.ADD LABEL 'Investment add-factor' SOURCE 'by hand' = 9 FOR 2005;
DISPLAY I.ADD;
QUERY CHANGE;
! Errors: periods outside PERIOD, TO before FOR, items without a comma, a series short of
! PERIOD; nothing of a failed CHANGE is stored.
CHANGE G = 1 FOR 1999;
CHANGE G = 1 FOR 2003 TO 2002;
CHANGE G = 1, 2, 3, 4, 5, 6, 7;
CHANGE G = 1 2;
SET PERIOD 1999 2005;
CHANGE <MODE PLUS> G = 1;
PRINT G.SOL;
