OBEY N11;
! back in N10
