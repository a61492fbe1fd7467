! A bank opened MULTIPLE keeps the blocks it had untouched and writes above them; its
! header is written when it is closed, and it opens again as a bank closed properly.
OPEN SHARED, SECOND;
SERIES SHARED:A = 1, 2, 3;
SERIES SECOND:X = 1;
CLOSE SHARED, SECOND;
OPEN <MULTIPLE MESSAGE NO> SHARED;
SERIES SHARED:B = 4, 5;
SERIES SHARED:A = 7;
SERIES Y = SHARED:A;
SERIES Z = SHARED:B;
! A MULTIPLE bank is not cleared, and MULTIPLE does not go with PROTECT.
CLEAR SHARED;
OPEN <MULTIPLE PROTECT> SECOND;
! Nor does MULTIPLE create a bank.
OPEN <MULTIPLE> NOSUCH;
CLOSE SHARED;
OPEN <MESSAGE NO> SHARED;
SERIES Y = SHARED:A;
SERIES Z = SHARED:B;
STOP;
