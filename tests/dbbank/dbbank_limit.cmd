! COPY stops at the DATABANK LIMIT: what it copied stays copied, and the command fails,
! naming how many it copied and the first series it left out. A copy of exactly LIMIT
! series leaves nothing out and succeeds.
OPEN <PRIMARY> NATIVE;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 2000 2001;
SERIES S1 = 1, 2;
SERIES S2 = 2, 3;
SERIES S3 = 3, 4;
SERIES S4 = 4, 5;
SERIES S5 = 5, 6;
SERIES S6 = 6, 7;
SERIES S7 = 7, 8;
SET DATABANK LIMIT 5;
COPY NATIVE:S* AS DB:*;
COPY NATIVE:S1 - S5 AS DB:X*;
COPY DB:* AS BACK*;
STOP;
