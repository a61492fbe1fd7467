! Error handlers. ERROR in an OBEY file or a procedure keeps its block as the handler of
! that file or procedure: a failing command runs it instead of asking what to do, and the
! commands after the failed one follow. Without a handler the question ACTION is asked:
! ABORT leaves the file, SUSPEND takes commands from here until RESUME, CONTINUE goes on.
OBEY HANDLED;
OBEY UNHANDLED;
ABORT
OBEY UNHANDLED;
CONTINUE
OBEY UNHANDLED;
SUSPEND
TELL "typed while the file is suspended";
RESUME;
! A handler that fails itself asks the question; ABORT leaves the file.
OBEY FAILING;
ABORT
! A procedure's own handler.
PROCEDURE GUARDED;
  ERROR;
    TELL "the procedure's handler";
  END;
  TELL "in the procedure";
  SET FREQUENCY NONSENSE;
  TELL "the procedure goes on";
END;
GUARDED;
! An options file starts with an empty handler: its failing lines are passed over.
OBEY EMPTY;
! ERROR at the console, and inside a block of an OBEY file.
ERROR;
OBEY INBLOCK;
ABORT
! A procedure without a handler asks the question too.
PROCEDURE BARE;
  TELL "bare procedure";
  SET FREQUENCY NONSENSE;
  TELL "bare procedure goes on";
END;
BARE;
CONTINUE
BARE;
SUSPEND
TELL "typed while the procedure is suspended";
RESUME SILENT;
BARE;
ABORT
TELL "the end";
