OBEY N12;
! back in N11
