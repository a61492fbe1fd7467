OBEY N18;
! back in N17
