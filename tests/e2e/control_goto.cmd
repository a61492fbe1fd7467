! GOTO in an OBEY file reads the file again from its start up to the TARGET of the label,
! running nothing on the way; OBEY FROM starts a file the same way.
SET OBEY ECHO YES;
OBEY JUMPS;
OBEY JUMPS FROM AGAIN;
! A label defined twice: the first TARGET wins.
OBEY TWICE;
! A label the file lacks, and a TARGET without its label.
OBEY MISSING;
ABORT
OBEY NOLABEL;
ABORT
OBEY JUMPS FROM NOWHERE;
ABORT
! GOTO at the console goes nowhere.
GOTO AGAIN;
