! A compiled model file changed after COMPILE is refused when SOLVE reads it, with a line
! naming the file; the same file whole again solves as before.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2003;
SERIES G = 10, 11, 12, 13;
SERIES I = 5, 5, 6, 6;
SERIES Y = 60, 62, 64, 66;
SERIES C = 45, 46, 47, 48;
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> CID C = (IF Y > 1 THEN 0.6 * Y + 10 ELSE LOG(Y));
EQUATION <CONSTANT NO> YID Y = (C + I + G);
MODEL SMALL = CID, YID;
SET SOLVE CHAT NONE;
SYSTEM 'cp SMALL.MDL WHOLE.MDL';
SOLVE <SOLUTION S1>;
PRINT Y.S1;
! One byte of the constant 0.6: the solution would come out other numbers.
SYSTEM 'python3 poke.py SMALL.MDL 526 40';
SOLVE <SOLUTION S2>;
DISPLAY Y.S2;
! One byte of an expression node's link: the evaluator would be sent nowhere.
SYSTEM 'cp WHOLE.MDL SMALL.MDL';
SYSTEM 'python3 poke.py SMALL.MDL 448 b3';
SOLVE <SOLUTION S3>;
! The same without its check value, as a file written without one: the records themselves
! are found unsound.
SYSTEM 'python3 poke.py SMALL.MDL 62 0 0';
SYSTEM 'python3 poke.py SMALL.MDL 90 0 0';
SOLVE <SOLUTION S3>;
! A whole file without a check value is read as before.
SYSTEM 'cp WHOLE.MDL SMALL.MDL';
SYSTEM 'python3 poke.py SMALL.MDL 62 0 0';
SYSTEM 'python3 poke.py SMALL.MDL 90 0 0';
SOLVE <SOLUTION S4>;
PRINT Y.S4;
STOP;
