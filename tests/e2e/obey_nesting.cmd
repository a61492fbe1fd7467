! Twenty OBEY files nested in each other; the twenty-first is refused and the
! other twenty go on with their next lines.
SET OBEY ECHO YES;
QUERY OBEY;
OBEY N01;
CONTINUE
QUERY OBEY;
OBEY MISSING;
