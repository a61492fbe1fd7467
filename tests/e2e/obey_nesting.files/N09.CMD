OBEY N10;
! back in N09
