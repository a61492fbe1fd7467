OBEY N13;
! back in N12
