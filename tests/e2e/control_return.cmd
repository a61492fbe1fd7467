! RETURN ends the innermost procedure or OBEY file; ABORT does the same and fails, so
! that the file around it asks what to do. At the console there is nothing to return from.
RETURN;
ABORT;
OBEY OUTER;
TELL "back at the console";
OBEY ABORTS;
ABORT
TELL "the end";
