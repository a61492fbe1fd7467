! Series whose names no command could carry are left out of a dump by name, shown whole,
! and the command fails: running the file would not bring them back.
IMPORT <FORMAT=PRN> odd;
DUMP SERIES * out;
SYSTEM 'cat out.CMD';
STOP;
