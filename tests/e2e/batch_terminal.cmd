! Typed at a terminal: a command that fails inside an OBEY file asks what to do. An answer
! that is none of ABORT, SUSPEND and CONTINUE is asked again; an empty answer is ABORT.
OBEY FAILS;
MAYBE
12
CONTINUE
TELL "after the first file";
OBEY FAILS;

TELL "after the second file";
STOP;
