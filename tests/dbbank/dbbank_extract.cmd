! EXTRACT into a database bank under OVERLAY adds the periods the database does not hold and
! keeps the values it holds; SERIES under OVERLAY replaces them.
OPEN <PRIMARY> NATIVE;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 1990 1994;
SERIES X = 1, 2, 3, 4, 5;
SERIES Y = 6, 7, 8, 9, 10;
WORKSHEET sheet = X, Y;
INSERT X, Y INTO sheet;
SERIES DB:X = 10, M, 30;
SERIES DB:Y = 60, M, 80;
SET DATABANK MODIFY OVERLAY;
EXTRACT DB:X FROM sheet;
PRINT DB:X;
SERIES DB:Y = NATIVE:Y;
PRINT DB:Y;
STOP;
