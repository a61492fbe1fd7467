! The messages a newcomer meets first say what was read and what is expected.
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2005;
SERIES C = 60, 63, 65, 67, 70, 74;
SERIES I = 10, 11, 12, 12, 13, 15;
SERIES G = 20, 21, 21, 22, 23, 23;
SERIES X = C + I + G;
! FIT with no EQUATION before it in the session: there is no equation to work on.
FIT;
! C abbreviates the item word CONSTANT; the message names the word it was taken for.
EQUATION <CONSTANT NO AUTOFIT NO> XID X = C + I + G;
EQUATION <CONSTANT NO AUTOFIT NO> XID X = (C + I + G);
! A number's exponent needs its sign; 1E3 is a name, and a missing one may be a number.
SERIES Y = 1.5E3;
SERIES Y = 0.0001575E0 * C;
SERIES Y = 1E3 + C;
SERIES Y = C * 2.5E2;
SERIES Y = 1.5E+3 + 1.0E+3 + C * 2.5E+2;
PRINT Y;
! A model whose equation is stored under a version: EXCLUDE names it with the version.
EQUATION <AUTOFIT NO> CONS.TWO C = X;
MODEL <AUTO NO> SMALL = CONS.TWO, XID;
EXCLUDE CONS;
EXCLUDE CONS.TWO;
! CHANGE's VERSION takes ADDFACTO or SOLUTION, not a version name.
CHANGE <VERSION S1> C = 1;
