! What a model cannot hold fails COMPILE with its key; lists without members read "null";
! a failed COMPILE keeps the compiled model file of the last one that succeeded.
SET DATE 2020:6:1;
SET FREQUENCY ANNUAL;
SET PERIOD 1980 1985;
SERIES X = 1, 3, 2, 5, 4, 6;
SERIES Y = 2, 5, 4, 9, 8, 11;
SET EQUATION AUTOFIT NO;
! Identities only, in recursive order: no estimated equation, no feedback.
EQUATION <CONSTANT NO> A1 A = (X + 1);
EQUATION <CONSTANT NO> B1 B = (A * 2);
MODEL CHAIN = A1, B1;
DISPLAY CHAIN.STOCHASTIC, CHAIN.IDENTITY, CHAIN.ENDOGENOUS, CHAIN.EXOGENOUS, CHAIN.STRONG, CHAIN.LAGGED;
SYSTEM 'ls *.MDL';
! A user function cannot be carried into a model.
FUNCTION GROWTH(Z) = 100*(Z/Z[-1]-1);
EQUATION <CONSTANT NO> G1 G = (GROWTH(X));
MODEL <AUTO NO> USER = G1;
COMPILE;
! A forecast inside an identity.
EQUATION <CONSTANT NO> F1 F = (FORECAST(Y, X + 1, 1983));
MODEL <AUTO NO> FCAST = F1;
COMPILE;
! Conditions nested six deep.
EQUATION <CONSTANT NO> N1 N = (IF X > 1 THEN (IF X > 2 THEN (IF X > 3 THEN (IF X > 4 THEN (IF X > 5 THEN (IF X > 6 THEN 1 ELSE 2) ELSE 3) ELSE 4) ELSE 5) ELSE 6) ELSE 7);
MODEL <AUTO NO> NEST = N1;
COMPILE;
! Five deep is still allowed.
EQUATION <CONSTANT NO> N2 N = (IF X > 1 THEN (IF X > 2 THEN (IF X > 3 THEN (IF X > 4 THEN (IF X > 5 THEN 1 ELSE 3) ELSE 4) ELSE 5) ELSE 6) ELSE 7);
MODEL <AUTO NO> NEST5 = N2;
COMPILE;
! The chain again, then a compile that fails: its file stays.
SET MODEL MODNAME CHAIN;
SET FREQUENCY QUARTERLY;
COMPILE;
SET FREQUENCY ANNUAL;
SYSTEM 'ls *.MDL';
! A MODEL that fails keeps the model and its compiled file as they were.
MODEL CHAIN = A1, NOSUCH;
MODEL CHAIN = ;
MODEL CHAIN = NOSUCH*;
DISPLAY CHAIN;
SYSTEM 'ls *.MDL';
! An ordering compile whose file cannot be written leaves the MODEL object in its old order
! and writes no lists.
EQUATION <CONSTANT NO> D1 D = (C * 2);
EQUATION <CONSTANT NO> C1 C = (X + 1);
MODEL <AUTO NO> BACK = D1, C1;
SYSTEM 'mkdir BACK.MDL';
COMPILE <ORDER YES>;
DISPLAY BACK;
DISPLAY BACK.ENDOGENOUS;
