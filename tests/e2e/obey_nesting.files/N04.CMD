OBEY N05;
! back in N04
