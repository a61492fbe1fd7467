OBEY N21;
! back in N20
