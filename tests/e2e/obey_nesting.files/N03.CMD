OBEY N04;
! back in N03
