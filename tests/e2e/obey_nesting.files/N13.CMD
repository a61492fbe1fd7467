OBEY N14;
! back in N13
