! A nonlinear fit that fails: Eckerle4 from NIST's first start, whose derivatives become
! collinear at a later point of the search. The fit fails the command; the start values
! stay in the INCLUDEd matrix and the stored equation keeps the estimate it held before.
SET DATE 2020:6:1;
SET EQUATION AUTOFIT NO;
SET PERIOD 1 35;
SERIES Y = 0.0001575, 0.0001699, 0.000235, 0.0003102, 0.0004917, 0.000871, 0.0017418, 0.00464,
  0.0065895, 0.0097302, 0.0149002, 0.023731, 0.0401683, 0.0712559, 0.1264458, 0.2073413,
  0.2902366, 0.3445623, 0.3698049, 0.3668534, 0.3106727, 0.2078154, 0.1164354, 0.0616764,
  0.03372, 0.0194023, 0.0117831, 0.0074357, 0.0022732, 0.00088, 0.0004579, 0.0002345,
  0.0001586, 0.0001143, 0.000071;
SERIES X = 400.0, 405.0, 410.0, 415.0, 420.0, 425.0, 430.0, 435.0, 436.5, 438.0, 439.5, 441.0,
  442.5, 444.0, 445.5, 447.0, 448.5, 450.0, 451.5, 453.0, 454.5, 456.0, 457.5, 459.0,
  460.5, 462.0, 463.5, 465.0, 470.0, 475.0, 480.0, 485.0, 490.0, 495.0, 500.0;
! From NIST's second start the fit converges and is stored.
MATRIX B = [1.5, 5, 450]';
EQUATION <CONSTANT NO> E Y = (B[1] / B[2]) * 2.718281828459045 ** (-0.5 * ((X - B[3]) / B[2]) ** 2);
FIT INCLUDE B;
MATRIX B = [1, 10, 500]';
SET EQUATION EQNNAME E;
FIT INCLUDE B;
DISPLAY B;
DISPLAY E;
! Derivatives collinear at the start values: the search cannot start.
MATRIX Q = [2, 3]';
EQUATION <CONSTANT NO> F Y = Q[1] * Q[2] * X;
FIT INCLUDE Q;
DISPLAY Q;
STOP;
