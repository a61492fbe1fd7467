OBEY N02;
! back in N01
