! COMPILE CORRECT carries an equation's autoregressive error term into the model. With
! Y = 2 X + 1 and u = 0.5 u[-1], the residual of 2000 (4 - 3 = 1) halves every year in a
! dynamic solution: 5.5, 7.25, 9.125, 11.0625, 13.03125. Without it Y = 2 X + 1.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2005;
SERIES X = 1, 2, 3, 4, 5, 6;
SERIES Y = 4, 5, 8, 9, 12, 13;
SET EQUATION AUTOFIT NO;
EQUATION ARE Y = X AR FROM 1 TO 1;
IMPOSE 2.0, 1.0, 0.5;
MODEL ONE = ARE;
SET PERIOD 2001 2005;
SET REPORT PLACES 5;
SOLVE <ACCURACY 8 ABSOLUTE 0 CHAT NONE SOLUTION NC>;
PRINT Y.NC;
COMPILE <CORRECT YES>;
SOLVE <ACCURACY 8 ABSOLUTE 0 CHAT NONE SOLUTION CR>;
PRINT Y.CR;
! The option holds for its command only: the next compile leaves the term out again.
COMPILE;
SOLVE <ACCURACY 8 ABSOLUTE 0 CHAT NONE SOLUTION AGAIN>;
PRINT Y.AGAIN;
! The residual term reads Y and X a period back, so Y is a lagged variable and a solution
! asked from the first period with data starts a period later.
SET PERIOD 2000 2005;
COMPILE <CORRECT YES>;
DISPLAY ONE.LAGGED;
SOLVE <ACCURACY 8 ABSOLUTE 0 CHAT NONE SOLUTION FIRST>;
PRINT Y.FIRST;
