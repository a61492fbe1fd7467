SET DATE 2020:6:1;
SET FREQ QUARTERLY; SET PERIOD 1980Q1 1980Q2;
SERIES GDP 'Gross product' = 1.5, 2.25;
DUMP GDP example;
SYSTEM 'cat example.CMD';
! Objects without a writer are named once per type and not counted.
SET EQUATION AUTOFIT NO;
EQUATION E1 Y = X;
EQUATION E2 Y = Z;
METRIC INSTR = X;
LIST L = GDP, E1;
DUMP GDP, E1, L, E2, INSTR mixed;
SYSTEM 'cat mixed.CMD';
! WQUORIN with nothing written fails; the file stays, empty.
DUMP WQUORIN METRIC INSTR keys;
SYSTEM 'wc -c keys.CMD';
! RESPECT: the session period clips the series, for this command only.
SET PERIOD 1980Q2 1981Q4;
DUMP <RESPECT> GDP clipped;
SYSTEM 'cat clipped.CMD';
SET PERIOD 1990Q1 1990Q4;
DUMP <RESPECT> GDP, L none;
SYSTEM 'wc -c none.CMD';
DUMP <Respect No> GDP whole;
SYSTEM 'cat whole.CMD';
DUMP GDP after;
SYSTEM 'cmp whole.CMD after.CMD && echo RESPECT held for its command only';
! 1000 periods are written, 1001 are too many; the objects written before stay.
SET FREQ MONTHLY; SET PERIOD 1920M1 2003M4;
SERIES LONG = 1 REPEAT *;
SET PERIOD 1920M1 2003M5;
SERIES LONGER = 1 REPEAT *;
DUMP L, LONG, LONGER, GDP long;
SYSTEM 'grep -c "^SERIES" long.CMD';
DUMP L nowhere/file;
! A series named M is still a series inside an expression; alone, M is a missing value.
SET FREQ ANNUAL; SET PERIOD 1980 1982;
SERIES M = 10, 20, 30;
SERIES X = 1 + M;
SERIES Y = M, 2, M;
SERIES Z = M;
! What can only go on an expression makes the letter the series again.
SERIES W = M*2;
DUMP X, Y, Z, W xy;
SYSTEM 'cat xy.CMD';
STOP;
