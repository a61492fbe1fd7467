! DISPLAY takes names with wildcards: every object they match, of any type, in key order;
! a pattern that matches nothing is reported as a plain name is.
SET DATE 2020:6:1;
SERIES AB = 1, 2;
SERIES AC = 3;
SERIES B = 4;
LIST AL = X, Y;
DISPLAY A*;
DISPLAY B, A?;
DISPLAY Z*;
STOP;
