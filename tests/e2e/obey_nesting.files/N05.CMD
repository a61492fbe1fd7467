OBEY N06;
! back in N05
