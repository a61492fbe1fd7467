! An option block after the command word holds for that command only: with ECHO the
! file's lines are shown as they run, and the next OBEY of the same file is quiet again.
OBEY <ECHO> SHOW;
OBEY SHOW;
QUERY OBEY;
