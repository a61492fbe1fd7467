OBEY N16;
! back in N15
