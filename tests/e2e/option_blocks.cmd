! Every command takes an option block between its word and its arguments: an empty block, or
! settings that hold for that command alone.
SET DATE 2020:6:1;
SET PERIOD 1990 1992;
SERIES < > S = 1.5, 2.5, 3.5;
DISPLAY < > S;
DISPLAY <WIDTH 6 PLACES 0> S;
DISPLAY S;
TELL < > "tell";
! A block is read, not passed over: a bad value in it fails the command.
TELL <WIDTH 99> "not shown";
TELL <NOSUCH> "not shown";
ASSIGN < GLOBAL > V LITERAL "value";
TELL "#V";
UNASSIGN < GLOBAL > V;
ASSIGN GLOBAL KEPT LITERAL "kept";
QUERY < > ARGS;
! The HELP path given in a block holds for that HELP alone.
HELP <PATH "docs"> TOPIC;
HELP < > TOPIC;
VIEW < > notes.txt FIRSTROW=2;
PAUSE < >;
SPECIFY < > MSG NOTE 'A note';
DISPLAY NOTE.ENGLISH;
SYSTEM < > 'echo from the shell';
QUERY <QUARTERLY 1990Q1 1990Q4> PERIOD;
QUERY PERIOD;
SET < > PERIOD 1991 1993;
QUERY PERIOD;
! The frequency of a block never outlasts its SET.
SET <QUARTERLY> PERIOD 1992 1994;
QUERY PERIOD;
! What a block sets for STORE alone is not written as a lasting setting.
STORE <ARGS REPORT PLACES 4> one;
STORE two;
SET OBEY ECHO YES;
RESTORE < > one;
RESTORE < > two;
SET OBEY ECHO NO;
OBEY < > steps;
OBEY stops;
SUSPEND < > MESSAGE "suspended";
RESUME < > MESSAGE "resumed";
LIST < > L = A, B;
! The level given to ASSIGN in a block holds for that ASSIGN alone.
PROCEDURE < > MYPROC;
TELL < > "in the procedure";
ASSIGN < GLOBAL > G LITERAL "global";
ASSIGN L LITERAL "local";
QUERY ARGS;
RETURN < >;
END;
MYPROC;
! Blocks before the condition or the loop variables of the block commands; a WHILE reads its
! block again each time its condition is evaluated.
IF < > 2 > 1;
TELL "if";
END;
IF <WIDTH 99> 2 > 1;
TELL "not shown";
END;
FOR < > I = 1 TO 2;
TELL "for #I";
END;
REPEAT < >;
TELL "repeat";
UNTIL < > 2 > 1;
ASSIGN N LITERAL "0";
WHILE < > #N < 1;
TELL "while #N";
ASSIGN N LITERAL "1";
END;
COUNT < > WORK;
STOP < >;
