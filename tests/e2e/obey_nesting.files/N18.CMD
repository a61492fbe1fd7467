OBEY N19;
! back in N18
