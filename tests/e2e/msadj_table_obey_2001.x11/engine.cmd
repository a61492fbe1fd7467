! The table file that msadj stored: OBEY creates the series under versions D10 and D11.
OBEY msadj.tbl;
SET FREQ MONTHLY;
SET PERIOD 2001M1 2013M12;
PRINT AIRPAS.D10, AIRPAS.D11;
