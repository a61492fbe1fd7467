OBEY N17;
! back in N16
