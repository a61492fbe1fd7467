OBEY N09;
! back in N08
