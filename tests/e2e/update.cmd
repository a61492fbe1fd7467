! UPDATE computes the transformations of a version again, each after those it uses, and
! writes the dependency map; names narrow it to what depends on them or what they use.
SET DATE 2020:6:1;
SET PERIOD 1 5;
SERIES X = 1, 2, 3, 4, 5;
SERIES R = 10, 10, 10, 10, 10;
SERIES BASE = X + R;
SERIES MID = BASE * 2;
SERIES AGG 'all of it' = MID + X + LOG(R) - LOG(R);
SERIES GROWTH = X - X[-1];
SERIES CONST = 7;
SERIES X = 2, 4, 6, 8, 10;
UPDATE BANK=WORK;
PRINT X, BASE, MID, AGG, GROWTH;
DISPLAY AGG;
SYSTEM 'cat -A UPDATE.MAP';
! Plain data named: what uses it, directly or through others, and nothing else.
SERIES R = 20, 20, 20, 20, 20;
SERIES X = 1, 1, 1, 1, 1;
UPDATE <XFILE=NO> BANK=WORK NAME=R;
PRINT BASE, MID, AGG, GROWTH;
! DEPEND NO: what MID is computed from, and MID.
SERIES R = 0, 0, 0, 0, 0;
UPDATE <DEPEND NO XFILE=ONLYMID> BANK=WORK NAME=MID, NOSUCH;
PRINT BASE, MID, AGG;
SYSTEM 'cat -A ONLYMID.MAP';
! The settings hold for later commands.
SET UPDATE DEPEND NO XFILE=NO;
QUERY UPDATE;
UPDATE BANK=WORK NAME=BASE;
SET UPDATE DEPEND YES XFILE=UPDATE;
QUERY UPDATE;
! EXECUTE NO writes the map only; without a map it is refused.
UPDATE <EXECUTE NO XFILE=PLAN> BANK=WORK;
SYSTEM 'cat -A PLAN.MAP';
PRINT AGG;
UPDATE <EXECUTE NO XFILE=OFF> BANK=WORK;
! A series at another frequency is computed at its own; the session's comes back after.
SERIES <QUARTERLY> QS.A = 1, 2, 3, 4, 5, 6, 7, 8;
SERIES <QUARTERLY> QT.A = QS.A * 10;
SERIES <QUARTERLY> QS.A = 8, 7, 6, 5, 4, 3, 2, 1;
UPDATE <XFILE=NO> BANK=WORK NAME=QS;
PRINT <QUARTERLY 1901Q1 1902Q4> QT.A;
PRINT X;
! Keys.
UPDATE BANK=NOSUCH;
UPDATE BANK=WORK VERSION=B;
SERIES X.B = 1;
UPDATE BANK=WORK VERSION=B;
UPDATE <XFILE=NO> BANK=WORK NAME=NOSUCH;
OPEN OTHER;
SERIES OTHER:Y = 1;
SERIES OTHER:Z = OTHER:Y + 1;
CLOSE OTHER;
OPEN <PROTECT> OTHER;
UPDATE BANK=OTHER;
