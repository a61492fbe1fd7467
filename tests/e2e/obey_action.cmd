! A command that fails inside an OBEY file shows where it came from and asks what to do:
! CONTINUE goes on with the next line of the file, ABORT leaves every file it came through.
SET OBEY ECHO YES;
OBEY BAD;
CONTINUE
CONTINUE
QUERY PERIOD;
OBEY BAD;
ABORT
QUERY PERIOD;
OBEY BAD;
CONTINUE
ABORT
QUERY PERIOD;
