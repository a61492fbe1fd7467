! The WORK bank is the session's own, in the folder it runs in. A WORK.BNK along APATH (here
! support/, left by this first session) belongs to another session and is never taken for it:
! the second session (.then) creates its own.
OPEN <PRIMARY> support/WORK AS THEIRS;
SERIES SECRET = 42;
CLOSE THEIRS;
STOP;
