OBEY N07;
! back in N06
