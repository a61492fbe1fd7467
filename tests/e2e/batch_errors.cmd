! A script piped into the console: a command that fails inside a procedure or an OBEY file
! asks nothing, since no one is there to answer. ABORT applies and the output says so; the
! next line of the script is a command, not an answer. The session ends with status 2.
PROCEDURE BAD;
TELL "in bad";
SERIES X = 1 + ;
TELL "not reached";
END;
BAD;
TELL "after bad";
OBEY FAILS;
CONTINUE;
TELL "after the file";
! A failure that an error handler takes care of asks nothing either.
PROCEDURE GUARDED;
  ERROR;
    TELL "the handler runs";
  END;
  SERIES X = 1 + ;
  TELL "guarded goes on";
END;
GUARDED;
TELL "the last line";
STOP;
TELL "after STOP";
