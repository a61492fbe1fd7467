! STOP writes the session's options file; the next session starts from it.
SET PERIOD 1990 1999;
SET REPORT PLACES 4;
SET CALENDAR WEEKEND SUNDAY;
STOP;
