OBEY N20;
! back in N19
