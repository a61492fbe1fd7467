! SUSPEND hands control to the client in the middle of a procedure or a file; RESUME,
! typed at the console, lets it go on, with a message, silently, or failing with a text.
PROCEDURE WAITER;
  ERROR;
    TELL "the procedure's handler after RESUME ERROR";
  END;
  TELL "first step";
  SUSPEND;
  TELL "second step";
  SUSPEND "Check the data, then RESUME";
  TELL "third step";
  SUSPEND MESSAGE;
  TELL "fourth step";
  SUSPEND;
  TELL "after the handler";
END;
WAITER;
TELL "typed while suspended";
RESUME;
RESUME "Going on";
RESUME SILENT;
RESUME ERROR "The data were wrong";
! RESUME with nothing suspended; RESUME from a file (the question that follows is
! answered ABORT); RESUME ERROR without a text.
RESUME;
OBEY PAUSE;
RESUME;
ABORT
RESUME ERROR;
SUSPEND;
RESUME ERROR;
