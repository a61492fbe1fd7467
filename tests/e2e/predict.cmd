SET DATE 2020:6:1;
SET FREQUENCY QUARTERLY;
SET PERIOD 1990Q1 1996Q2;
SET EQUATION AUTOFIT NO;
SERIES X = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26;
SET PERIOD 1990Q1 1995Q4;
SERIES Y = 2.2, 3.1, 5.3, 4.6, 6.1, 7.4, 9.2, 8.5, 10.3, 11.2, 13.4, 12.6, 14.2, 15.3, 17.1, 16.7, 18.2, 19.9, 21.4, 20.8, 22.5, 23.1, 25.6, 24.9;
! y = 0.5 y[-1] + 0.75 x + 1: by hand 27.15, then 28.75 (static) or 31.075 (dynamic).
EQUATION L 'Spending on its own past' Y = Y FROM 1 TO 1, X;
IMPOSE 0.5, 0.75, 1.0;
! y = 0.9 x + 1.5 with AR 0.6: the error of 1994Q4 is 1.3, so 20.4 + 0.78 = 21.18 first;
! dynamically the correction decays as 0.6^h, without CORRECT there is none.
EQUATION A Y = X AR FROM 1 TO 1;
IMPOSE 0.9, 1.5, 0.6;
EQUATION M Y = X MA MAFROM 1 MATO 1;
IMPOSE 0.9, 1.5, 0.4;
SET PERIOD 1995Q1 1996Q2;
PREDICT <STATIC> L;
DISPLAY L.FORECAST;
PREDICT L;
DISPLAY L.FORECAST;
PREDICT <STATIC> A;
DISPLAY A.FORECAST;
PREDICT A;
DISPLAY A.FORECAST;
PREDICT <CORRECT NO VERSION PLAIN> A;
DISPLAY A.PLAIN;
PREDICT <BACKCAST 4> M;
DISPLAY M.FORECAST;
! The options held for their command only.
PREDICT A;
DISPLAY A.FORECAST;
! Equations that cannot be predicted are named and skipped; the others go on.
EQUATION NEVER Y = X;
EQUATION RATIO Y/X = X;
IMPOSE 2, 0.5;
PREDICT NEVER, RATIO, L;
PREDICT NEVER;
CHECK NEVER;
SET PERIOD 1994Q1 1995Q4;
CHECK <SAVE NO> NEVER, L;
! Back-forecasting may not reach the first period there is.
PREDICT <BACKCAST 1000> M;
PREDICT <BACKCAST 1000 STATIC> M;
! Before the data the errors start at 0.
SET PERIOD 1990Q1 1990Q4;
PREDICT A;
DISPLAY A.FORECAST;
! A dependent expression is predicted on its own scale and turned into its variable by the
! normalization: y - y[-1] = 0.1 x + 0.2 gives 23.1 in 1995Q1 from 20.8; dynamically each
! later period reads the predicted level (25.5, 28.0, 30.6, 33.3, 36.1); statically the data
! end the prediction in 1996Q1. CHECK compares the levels: 1994Q1 is 18.2 - 18.6 = -0.4.
SET PERIOD 1990Q1 1995Q4;
EQUATION G 'Growth' Y - Y[-1] = X;
NORMALIZE Y = ?? + Y[-1];
IMPOSE 0.1, 0.2;
EQUATION R Y/X = X;
IMPOSE 2, 0.5;
NORMALIZE Y = ?? * X;
SET PERIOD 1995Q1 1996Q2;
PREDICT <STATIC> G;
DISPLAY G.FORECAST;
PREDICT G;
DISPLAY G.FORECAST;
SET PERIOD 1994Q1 1995Q4;
CHECK G;
DISPLAY Y.CHECK;
! y/x = 2 x + 0.5 times x: 586.5 in 1994Q1 (x = 17).
PREDICT R;
DISPLAY R.FORECAST;
! Without messages there is no sample line and no residual variance.
SET GLOBAL MESSAGE NO;
PREDICT <STATIC> G;
SET GLOBAL MESSAGE YES;
! The error memory of three years needs three years before the first period.
SET FREQUENCY ANNUAL;
SET PERIOD 1901 1930;
SERIES X = 1 TO 30;
SERIES Y = X * 2;
EQUATION A3 Y = X AR FROM 1 TO 3;
IMPOSE 0.9, 1.5, 0.6, 0.1, 0.1;
SET PERIOD 1903 1910;
PREDICT <STATIC> A3;
PREDICT <STATIC CORRECT NO> A3;
SET PERIOD 1904 1910;
PREDICT <STATIC> A3;
STOP;
