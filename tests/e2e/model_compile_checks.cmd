! COMPILE reads every equation of the current model and tells each one a model cannot take;
! one of them or more fails the compile with BADEQNS.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 1980 1990;
SERIES X = 1, 3, 2, 5, 4, 6, 8, 7, 9, 11, 10;
SERIES Y = 2, 5, 4, 9, 8, 11, 15, 14, 17, 21, 19;
SET EQUATION AUTOFIT NO;
EQUATION RAW Y = X;
EQUATION <CONSTANT NO> IDENT Z = (X + Y);
EQUATION E1 W = X;
IMPOSE 1.0, 2.0;
EQUATION E2 W = Y;
IMPOSE 1.0, 2.0;
EQUATION E3 W = X, Y;
IMPOSE 1.0, 2.0, 3.0;
EQUATION E4 W = Y FROM 0 TO 1;
IMPOSE 1.0, 2.0, 3.0;
EQUATION E5 W = X FROM 0 TO 2;
IMPOSE 1.0, 2.0, 3.0, 4.0;
EQUATION MAV V = X MA MAFROM 1 MATO 1;
IMPOSE 1.0, 2.0, 0.5;
! An equation not estimated, and five equations for one variable.
MODEL <AUTO NO> BAD = RAW, IDENT, E*;
COMPILE;
! Four equations for one variable are allowed; MA terms are left out with a message.
MODEL <AUTO NO> FOUR = IDENT, E1, E2, E3, E4, MAV;
COMPILE;
! An equation of another frequency.
SET FREQUENCY QUARTERLY;
COMPILE;
SET FREQUENCY ANNUAL;
! A model that is not there.
SET MODEL MODNAME NOSUCH;
COMPILE;
