! A series copied into a database bank is read from the database by whatever uses it next in
! the session: its range, a second copy onto it, a computation and a copy back.
OPEN <PRIMARY> NATIVE;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 1990 1994;
SERIES A 'First' = 1, 2, 3, 4, 5;
SERIES B = M, 2, 3, M, M;
COPY A AS DB:A;
COPY B AS DB:B;
SET PERIOD 1988 1996;
PRINT DB:A, DB:B;
SET PERIOD 1995 1996;
SERIES A = 6, 7;
COPY <RESPECT> A AS DB:A;
SET PERIOD 1988 1997;
PRINT DB:A;
SET DATABANK OVERWRITE NO;
COPY B AS DB:B;
SET DATABANK OVERWRITE YES;
COPY A AS DB:B;
SERIES DB:C = DB:B * 10;
COPY DB:* AS BACK*;
PRINT BACKA, BACKB, BACKC;
STOP;
