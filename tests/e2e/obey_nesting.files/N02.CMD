OBEY N03;
! back in N02
