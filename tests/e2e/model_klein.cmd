! Klein's model I: three fitted equations, CONS with the item (WP + WG), and three
! identities. COMPILE lists the blocks, writes the model's lists and its compiled file;
! with ORDER the equations are renumbered into causal order and the MODEL object rewritten.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 1920 1941;
SERIES C = 39.8, 41.9, 45.0, 49.2, 50.6, 52.6, 55.1, 56.2, 57.3, 57.8, 55.0, 50.9, 45.6, 46.5, 48.7, 51.3, 57.7, 58.7, 57.5, 61.6, 65.0, 69.7;
SERIES P = 12.7, 12.4, 16.9, 18.4, 19.4, 20.1, 19.6, 19.8, 21.1, 21.7, 15.6, 11.4, 7.0, 11.2, 12.3, 14.0, 17.6, 17.3, 15.3, 19.0, 21.1, 23.5;
SERIES WP = 28.8, 25.5, 29.3, 34.1, 33.9, 35.4, 37.4, 37.9, 39.2, 41.3, 37.9, 34.5, 29.0, 28.5, 30.6, 33.2, 36.8, 41.0, 38.2, 41.6, 45.0, 53.3;
SERIES I = 2.7, -0.2, 1.9, 5.2, 3.0, 5.1, 5.6, 4.2, 3.0, 5.1, 1.0, -3.4, -6.2, -5.1, -3.0, -1.3, 2.1, 2.0, -1.9, 1.3, 3.3, 4.9;
SERIES K = 182.8, 182.6, 184.5, 189.7, 192.7, 197.8, 203.4, 207.6, 210.6, 215.7, 216.7, 213.3, 207.1, 202.0, 199.0, 197.7, 199.8, 201.8, 199.9, 201.2, 204.5, 209.4;
SERIES X = 44.9, 45.6, 50.1, 57.2, 57.1, 61.0, 64.0, 64.4, 64.5, 67.0, 61.2, 53.4, 44.3, 45.1, 49.7, 54.4, 62.7, 65.0, 60.9, 69.5, 75.7, 88.4;
SERIES WG = 2.2, 2.7, 2.9, 2.9, 3.1, 3.2, 3.3, 3.6, 3.7, 4.0, 4.2, 4.8, 5.3, 5.6, 6.0, 6.1, 7.4, 6.7, 7.7, 7.8, 8.0, 8.5;
SERIES G = 2.4, 3.9, 3.2, 2.8, 3.5, 3.3, 3.3, 4.0, 4.2, 4.1, 5.2, 5.9, 4.9, 3.7, 4.0, 4.4, 2.9, 4.3, 5.3, 6.6, 7.4, 13.8;
SERIES T = 3.4, 7.7, 3.9, 4.7, 3.8, 5.5, 7.0, 6.7, 4.2, 4.0, 7.7, 7.5, 8.3, 5.4, 6.8, 7.2, 8.3, 6.7, 7.4, 8.9, 9.6, 11.6;
SERIES A = -11.0, -10.0, -9.0, -8.0, -7.0, -6.0, -5.0, -4.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0;
SET PERIOD 1919 1919;
SERIES K = 180.1;
SET PERIOD 1921 1941;
SET EQUATION AUTOFIT NO;
EQUATION CONS C = P FROM 0 TO 1, (WP + WG);
FIT;
EQUATION INV I = P FROM 0 TO 1, K FROM 1 TO 1;
FIT;
EQUATION WAGE WP = X FROM 0 TO 1, A;
FIT;
EQUATION <CONSTANT NO> XID X = (C + I + G);
EQUATION <CONSTANT NO> PID P = (X - T - WP);
EQUATION <CONSTANT NO> KID K = (K[-1] + I);
! In the order given: CONS uses P, explained later, so one simultaneous block runs from CONS
! to PID.
MODEL KLEIN 'Klein model I' = CONS, INV, WAGE, XID, PID, KID;
DISPLAY KLEIN;
DISPLAY KLEIN.STOCHASTIC, KLEIN.IDENTITY, KLEIN.ENDOGENOUS, KLEIN.EXOGENOUS, KLEIN.LAGGED, KLEIN.STRONG;
SYSTEM 'ls *.MDL';
! In causal order the blocks are the smallest: the loop of CONS, INV, WAGE, XID and PID,
! then KID after the investment it adds up.
COMPILE <ORDER YES>;
DISPLAY KLEIN;
DISPLAY KLEIN.ENDOGENOUS, KLEIN.STRONG;
! Quiet: no block listing, the model's message stays.
SET SOLVE CHAT NONE;
COMPILE;
SET SOLVE CHAT SOME;
! Compact mode: feedback variables are read a period back.
COMPILE <COMPACT YES>;
DISPLAY KLEIN.LAGGED;
! Dumped after ORDER and EXCLUDE, the model comes back the same in a fresh session: the
! members in solution order, the exclusion, the blocks.
COMPILE <ORDER YES>;
EXCLUDE INV;
DISPLAY KLEIN;
COMPILE;
DUMP SERIES * data;
DUMP EQUATION * eqs;
DUMP MODEL KLEIN mods;
SYSTEM 'cat mods.CMD';
