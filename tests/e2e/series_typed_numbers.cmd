SET DATE 2020:6:1;
SET FREQ ANNUAL;
SET PERIOD 2001 2004;
! Each value typed, joined from a macro, or in exponent form is the double nearest its text,
! which a quotient of two exact integers also is.
ASSIGN M DIRECT 59;
SERIES X = 3.14159, 3.141#M, 0.608515, 6.08515E-1;
SERIES Q = 314159/100000, 314159/100000, 608515/1000000, 608515/1000000;
SET PERIOD 2001 2001;
TELL 'Typed: #(VALUE X == Q)';
SET PERIOD 2002 2002;
TELL 'Joined from a macro: #(VALUE X == Q)';
SET PERIOD 2003 2003;
TELL 'Decimals: #(VALUE X == Q)';
SET PERIOD 2004 2004;
TELL 'Exponent: #(VALUE X == Q)';
STOP;
