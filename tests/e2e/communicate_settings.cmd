! The settings of the link to a remote host: shown, changed, refused out of range, kept
! in an options file, and in force for one command only when given in its block.
QUERY COMMUNICATE;
SET COMMUNICATE BAUD=100;
SET COMMUNICATE BLKSIZE=80;
SET COMMUNICATE DRIVER=TCPIP BAUD=2400 ERRCHECK=OFF TIMEOUT=0 PROMPT=62;
QUERY COMMUNICATE DRIVER;
QUERY COMMUNICATE BAUD;
QUERY COMMUNICATE ERRCHECK;
! Dropping a link that is down does nothing; the block's BAUD lasts for the command.
COMMUNICATE <BAUD=9600> DROP;
QUERY COMMUNICATE BAUD;
STORE SAVED;
SET DEFAULTS COMMUNICATE;
QUERY COMMUNICATE DRIVER;
RESTORE SAVED;
QUERY COMMUNICATE DRIVER;
QUERY COMMUNICATE TIMEOUT;
! Without a connection the conversation's commands are refused.
SEND X;
DISCONN;
UNLINK;
! A driver this system has no interface for cannot start the link.
COMMUNICATE <DRIVER=IRMA>;
QUERY COMMUNICATE ACTIVE;
QUERY CONNECT;
QUERY DISCONN;
