! Names IMPORT stores "anyway" would run commands if a dump wrote them bare (a heading
! MYDATA1=0;X sets MYDATA1 and calls a procedure X.A): such objects are left out with a
! message. The second session (.then) runs the dump in an empty WORK beside a series of the
! user's: only the dumped series come back and nothing else changes.
SET DATE 2020:6:1;
IMPORT <FORMAT=PRN> hostile;
DUMP SERIES * first;
STOP;
