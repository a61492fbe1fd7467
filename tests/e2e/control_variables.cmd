! Variables live in the scope of the file or procedure that assigns them (LOCAL, the
! default) or in the session (GLOBAL). UNASSIGN frees them; "*" frees every variable
! of the level's own scope.
ASSIGN SESSION LITERAL "of the session";
OBEY LEVELS;
QUERY ARGS;
PROCEDURE VARS;
  ASSIGN MINE LITERAL "the procedure's";
  ASSIGN SESSION LITERAL "changed by the procedure";
  TELL "#MINE, #SESSION";
  UNASSIGN *;
  QUERY ARGS;
END;
VARS;
UNASSIGN SESSION, NOSUCH;
QUERY ARGS;
! The LEVEL settings of ASSIGN and UNASSIGN.
SET ASSIGN GLOBAL;
QUERY ASSIGN;
OBEY SETLEVEL;
QUERY ARGS;
SET ASSIGN LOCAL;
UNASSIGN *;
QUERY ARGS;
