! The sections of an options file, each written only when asked for. With only WORK and
! SUPPORT open, the banks section closes the banks and opens none.
STORE OPTIONS NO BANKS YES BANKS;
SET OBEY ECHO YES;
RESTORE BANKS;
QUERY BANKS;
! The variables section starts by removing the variables there are.
STORE OPTIONS NO ARGS YES ARGS;
RESTORE ARGS;
