! SOLVE on a small simultaneous model: C = 0.6 Y + 10 and Y = C + I + G, whose solution is
! Y = (10 + I + G) / 0.4. Y closes the loop (feedback), so the block is iterated.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 2000 2005;
SERIES G = 10, 11, 12, 13, 14, 15;
SERIES I = 5, 5, 6, 6, 7, 7;
SERIES Y = 60, 62, 64, 66, 68, 70;
SERIES C = 45, 46, 47, 48, 49, 50;
SET EQUATION AUTOFIT NO;
EQUATION <CONSTANT NO> CID C = (0.6 * Y + 10);
EQUATION <CONSTANT NO> YID Y = (C + I + G);
MODEL SMALL = CID, YID;
SET REPORT PLACES 5;
! Default tests: ABSOLUTE 0.1 stops the sweeps early; a line for each period's block.
SOLVE;
PRINT Y.SOL, C.SOL;
DISPLAY SMALL.ENDOGENOUS, SMALL.EXOGENOUS;
! Tight tests meet the exact solution 62.5, 65, 70, 72.5, 77.5, 80.
SOLVE <ACCURACY 8 ABSOLUTE 0 LIMIT 200 CHAT NONE>;
PRINT Y.SOL, C.SOL;
! FLOOR: at least that many sweeps, even when the first changes little.
SOLVE <FLOOR 30 LIMIT 40 SOLUTION FL>;
! LIMIT 0 passes the limit at the first sweep: the failure names the variable, its start
! value and its causal inputs; nothing is stored.
SOLVE <LIMIT 0 SOLUTION L0>;
DISPLAY Y.L0;
! CONTINUE goes on past the limit and stores what the sweeps reached.
SOLVE <LIMIT 2 CONTINUE YES ACCURACY 8 ABSOLUTE 0 SOLUTION CT>;
PRINT Y.CT;
! A monitored variable: its value after each sweep.
LIST SMALL.MONITOR = Y;
SET PERIOD 2000 2000;
SOLVE <ACCURACY 3 ABSOLUTE 0 SOLUTION MON>;
DELETE LIST SMALL.MONITOR;
! Newton: one step solves a linear block; FLOOR 2 makes two.
SOLVE <METHOD NEWTON ACCURACY 8 ABSOLUTE 0 SOLUTION NWT>;
PRINT Y.NWT;
! Convergence modes: with Y under no test the block stops at the floor.
LIST SMALL.NONE = Y, C;
SOLVE <SOLUTION NT>;
DELETE LIST SMALL.NONE;
! A name that is no explained variable is told and passed over.
LIST SMALL.ABSOLUTE = G;
SOLVE <SOLUTION AB CHAT NONE>;
DELETE LIST SMALL.ABSOLUTE;
SET PERIOD 2000 2005;
! STATIC runs from the last period back; here with no lags it is the dynamic solution.
SOLVE <TYPE STATIC ACCURACY 8 ABSOLUTE 0 LIMIT 200 SOLUTION ST>;
PRINT Y.ST;
! The SAVE list: only C is stored.
LIST SMALL.SAVE = C;
SOLVE <SOLUTION SV CHAT NONE>;
DISPLAY C.SV;
DISPLAY Y.SV;
DELETE LIST SMALL.SAVE;
! EXOSAVE stores the exogenous series under the solution version too.
SOLVE <EXOSAVE YES SOLUTION EX CHAT NONE>;
PRINT G.EX, I.EX;
! USEACT: where the solution version has a value, the equation is switched off.
SET PERIOD 2002 2003;
SERIES Y.UA = 100, MISSING;
SET PERIOD 2000 2005;
SOLVE <USEACT YES CHAT ALL SOLUTION UA ACCURACY 8 ABSOLUTE 0 LIMIT 200>;
PRINT Y.UA, C.UA;
! An exogenous series that ends early shortens the range: silently, with INFORM a list,
! with IMPOSE a failure.
SERIES G.SHORT = G;
SERIES Y.SHORT = Y;
SET PERIOD 2000 2003;
SERIES I.SHORT = I;
SET PERIOD 2000 2005;
SOLVE <BASELINE SHORT SOLUTION S1 CHAT NONE>;
PRINT Y.S1;
SOLVE <BASELINE SHORT SOLUTION S2 CHAT NONE INTERVAL INFORM>;
SOLVE <BASELINE SHORT SOLUTION S3 CHAT NONE INTERVAL IMPOSE>;
! A missing exogenous value inside the range: the equation cannot be computed (MODLMISS).
SERIES G.HOLE = 10, 11, MISSING, 13, 14, 15;
SERIES I.HOLE = I;
SERIES Y.HOLE = Y;
SOLVE <BASELINE HOLE SOLUTION H1>;
! No data for the variables at all: NODATA after the list.
SOLVE <BASELINE NONE SOLUTION N1>;
! EXCLUDE: C keeps its data and Y is solved from it; the MODEL object keeps the flag.
EXCLUDE CID;
SOLVE <SOLUTION XC CHAT NONE>;
PRINT Y.XC, C.XC;
! FEEDBACK: the add-factor of the excluded C reproduces its data: C - (0.6 Y + 10) with Y
! as solved (the default tests stop within 0.1 of C + I + G): -1, -1.2, -1.9952 ...
SOLVE <SOLUTION FBS FEEDBACK YES ADDFACTO FB CHAT NONE>;
PRINT Y.FBS, C.FB;
DISPLAY SMALL, SMALL.ACTIVE, SMALL.INACTIVE;
! A name not in the model fails the command, which changes nothing (CID stays excluded);
! a bank is refused.
EXCLUDE CID, NOSUCH;
EXCLUDE WORK:CID;
INCLUDE CID;
DISPLAY SMALL.INACTIVE;
SOLVE <SOLUTION IC CHAT NONE ACCURACY 8 ABSOLUTE 0 LIMIT 200>;
PRINT Y.IC;
! OVERWRITE off and the endogenous series already in the solution version: PROTSER.
SET GLOBAL OVERWRIT NO;
SOLVE;
SET GLOBAL OVERWRIT YES;
! Two active equations explaining C: MULTIACT until one is excluded.
EQUATION <CONSTANT NO> CID2 C = (0.5 * Y + 15);
MODEL SMALL3 = CID, CID2, YID;
SOLVE <SOLUTION M3 CHAT NONE>;
EXCLUDE CID;
SOLVE <SOLUTION M3 CHAT NONE ACCURACY 8 ABSOLUTE 0 LIMIT 200>;
PRINT Y.M3;
! A generated variable read a period back starts from its value the period before: with
! tight tests C is 50.25 (0.4 C = 0.6 (I + G) + 0.1 x 15 + 9) and 53.5 in 2002. Where its
! inputs are missing that period (G.GAP in 2001), BADSTART names the equation.
EQUATION LCE C = Y, (I[-1] + G[-1]);
IMPOSE 0.6, 0.1, 9.0;
MODEL SMALL4 = LCE, YID;
SET PERIOD 2001 2005;
SOLVE <SOLUTION BS1 CHAT NONE ACCURACY 8 ABSOLUTE 0 LIMIT 200>;
PRINT C.BS1;
SET PERIOD 2000 2005;
SERIES G.GAP = 10, MISSING, 12, 13, 14, 15;
SERIES I.GAP = I;
SERIES Y.GAP = Y;
SET PERIOD 2002 2005;
SOLVE <BASELINE GAP SOLUTION BS2 CHAT NONE>;
DISPLAY C.BS2;
SET PERIOD 2000 2005;
! A model never compiled: MUSTCOMP.
MODEL <AUTO NO> SMALL2 = CID, YID;
SOLVE;
SET MODEL MODNAME SMALL;
! STATIC is refused for a compact model.
COMPILE <COMPACT YES>;
SOLVE <TYPE STATIC>;
STOP;
