! Goal seeking on C = 0.6 Y + 10, Y = C + I + G, whose solution is Y = 25 + 2.5 (I + G):
! moving G by 1 moves Y by 2.5. Tight tests make each solution exact to the digits shown.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2003;
SERIES G = 10, 11, 12, 13;
SERIES I = 5, 5, 6, 6;
SERIES Y = 60, 62, 64, 66;
SERIES C = 45, 46, 47, 48;
SERIES YGOAL = 80, 0, 90, 100;
SERIES C.ADD = 0, 0, 0, 0;
SERIES Y.ADD = 0, 0, 0, M;
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> CID C = (0.6 * Y + 10);
EQUATION <CONSTANT NO> YID Y = (C + I + G);
MODEL SMALL = CID, YID;
SET REPORT PLACES 4;
SET SOLVE ACCURACY 8 ABSOLUTE 0 LIMIT 200 CHAT NONE;
QUERY GOAL;
! The lever G itself, every try shown: the first step takes the slope G_MUL -1 (the wrong
! way), the secant then finds 2.5 and meets the goal. The goal 0 of 2001 is not sought.
SET GOAL G_SEARCH YES G_SERIES YGOAL G_TARGET Y G_LEVER G G_ADD NO G_ECHO G_ALL;
SOLVE <SOLUTION GA>;
PRINT Y.GA, G.GA, C.GA;
! G_SOME: the first try of the SOLVE and the end of each period.
SET GOAL G_ECHO G_SOME;
SOLVE <SOLUTION GS>;
! G_NONE: only the first try of the SOLVE.
SET GOAL G_ECHO G_NONE;
SOLVE <SOLUTION GN>;
SET GOAL G_ECHO G_SOME;
! Tries used up: G_MAX 0 and 1 solve each period once and end with "Maxtries".
SET GOAL G_MAX 0;
SOLVE <SOLUTION M0>;
PRINT Y.M0, G.M0;
SET GOAL G_MAX 1;
SOLVE <SOLUTION M1>;
SET GOAL G_MAX 10;
! A relative distance: a goal of 0.000001 cannot be measured against ("NC") and the
! period runs to G_MAX tries; the other goals are met within 1 %.
SERIES TINY = 80, 0.000001, 90, 100;
SET GOAL G_SERIES TINY G_REL YES G_TOL 0.01 G_MAX 3;
SOLVE <SOLUTION RL>;
SET GOAL G_SERIES YGOAL G_REL NO G_TOL 0.1 G_MAX 10;
! The add-factor of C as the lever: it needs ADJUST (and no FEEDBACK); it is stored under
! ADD.
SET GOAL G_ADD YES G_LEVER C;
SOLVE <SOLUTION AF>;
SOLVE <SOLUTION AF ADJUST YES FEEDBACK YES>;
SOLVE <SOLUTION AF ADJUST YES>;
PRINT Y.AF, C.ADD;
! The target's own add-factor is shown as ADD; one that lacks a value in the range cannot
! be the lever.
SET GOAL G_LEVER Y;
SOLVE <SOLUTION AY ADJUST YES>;
SERIES Y.ADD = 0, 0, 0, 0;
SOLVE <SOLUTION AY ADJUST YES>;
PRINT Y.AY, Y.ADD;
! What cannot be found or has no data over the range.
SET GOAL G_ADD NO G_LEVER NOSUCH;
SOLVE;
SET GOAL G_LEVER G G_TARGET I;
SOLVE;
SET GOAL G_TARGET Y G_SERIES NOGOAL;
SOLVE;
SERIES SHORT = 80, 85;
SET GOAL G_SERIES SHORT;
SOLVE;
! Nothing failed is stored.
DISPLAY G.NOSUCH;
! A script is not asked for the lever's value, whatever PROMPT says: its next line stays a
! command.
SET GOAL G_SERIES YGOAL G_ECHO G_NONE;
SET FORMAT PROMPT 9;
SOLVE <SOLUTION PR>;
TELL "the next command";
SET FORMAT PROMPT 5;
SET GOAL G_SEARCH NO;
! CHAT ALL lists the variables, and with ADJUST their add-factors.
SOLVE <CHAT ALL SOLUTION CA ADJUST YES>;
! Compact mode: the lever's values go into the solution version's file beside the
! solution.
DATAFILE CSOL = C, G, I, Y;
LOAD * USING *.A INTO CSOL;
COMPILE <COMPACT YES>;
SET GOAL G_SEARCH YES G_ADD NO G_LEVER G G_ECHO G_NONE;
SOLVE <SOLUTION CSOL>;
UNLOAD G, Y AS *.CMP FROM CSOL;
PRINT G.CMP, Y.CMP;
! With C's add-factor as the lever the add-factor file ADD takes its values (8 and 11
! where goals are sought).
SERIES C.ADD = 0, 0, 0, 0;
DATAFILE CSOL2 = C, G, I, Y;
LOAD * USING *.A INTO CSOL2;
DATAFILE ADD = C, Y;
LOAD * USING *.ADD INTO ADD;
SET GOAL G_ADD YES G_LEVER C;
SOLVE <SOLUTION CSOL2 ADJUST YES>;
UNLOAD C AS *.CAF FROM ADD;
UNLOAD Y AS *.CAF FROM CSOL2;
PRINT C.CAF, Y.CAF;
STOP;
