! A database that goes away in the middle of a session: each command that needs it shows
! the driver's lines and its rc line; the native bank goes on untouched.
OPEN <PRIMARY> NATIVE;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 1980 1982;
SERIES GDP = 1, 2, 3;
LIST L = A, B;
COPY GDP AS DB:GDP;
SYSTEM 'sh gone.sh';
SERIES DB:NEW = 4;
COPY GDP AS DB:GDP2;
COPY LIST L AS DB:L;
COPY DB:GDP AS GDP3;
COUNT DB;
SEARCH DB:*;
TELL 'exec #(BANK DB SQLEXEC "SELECT 1")';
SERIES GDP = 7, 8, 9;
PRINT GDP;
COUNT NATIVE;
CLOSE DB;
PRINT GDP;
STOP;
