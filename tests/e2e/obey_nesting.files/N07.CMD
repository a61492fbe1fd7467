OBEY N08;
! back in N07
