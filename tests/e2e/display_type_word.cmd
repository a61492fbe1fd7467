! DISPLAY reads an optional object type word before the names, as COUNT does: a type word is
! never taken for a name, and only the objects of that type are shown (the series M1 is not).
MATRIX M1 = [1, 2] | [3, 4];
SERIES M1 = 5, 6, 7;
DISPLAY MATRIX M1;
DISPLAY MATRIX M1 ROW=1,1 COL=2,2;
DISPLAY LIST M1;
