! A goal that cannot be met: Y = G * G never comes down to -5. The tries run out in the
! periods that have that goal; the last tries are stored as the solution, one line names the
! goal and the command fails. A goal met in every period is no failure.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2002;
SERIES G = 1, 2, 3;
SERIES Y = 1, 4, 9;
SERIES YGOAL = -5, 0, -5;
SERIES YMET = 4, 0, 16;
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> YID Y = (G * G);
MODEL SQUARE = YID;
SET SOLVE CHAT NONE;
SET REPORT PLACES 4;
SET GOAL G_SEARCH YES G_SERIES YGOAL G_TARGET Y G_LEVER G G_ADD NO G_ECHO G_NONE;
SOLVE <SOLUTION GN>;
PRINT Y.GN, G.GN;
SET GOAL G_SERIES YMET G_TOL 0.001 G_MAX 50;
SOLVE <SOLUTION OK>;
PRINT Y.OK;
STOP;
