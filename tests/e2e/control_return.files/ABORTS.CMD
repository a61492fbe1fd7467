OBEY INNER2;
TELL "not reached: ABORT was answered";
