OBEY N15;
! back in N14
