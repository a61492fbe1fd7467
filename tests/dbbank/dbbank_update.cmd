! UPDATE computes the transformations of a database bank's version again, each after those
! it uses, and writes them back to the database.
OPEN <EXTERNAL PRIMARY LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 1 5;
SERIES X = 1, 2, 3, 4, 5;
SERIES R = 10, 10, 10, 10, 10;
SERIES BASE = X + R;
SERIES MID = BASE * 2;
SERIES GROWTH = X - X[-1];
SERIES X = 2, 4, 6, 8, 10;
UPDATE BANK=DB;
PRINT X, BASE, MID, GROWTH;
SYSTEM 'cat -A UPDATE.MAP';
UPDATE BANK=DB VERSION=NONE;
STOP;
