! Database banks: opening, the refusals of OPEN, QUERY BANKS and CLOSE.
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
QUERY BANKS;
OPEN <EXTERNAL PRIMARY PROTECT LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB2;
OPEN <EXTERNAL PRIMARY LOGIN='@LOGIN@' DRIVER=CvnSql1> A, B;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> WORK;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> A AS SUPPORT;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> A AS X, B AS X;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> A, A;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> S01, S02, S03, S04, S05, S06, S07, S08, S09, S10, S11, S12, S13, S14, S15, S16, S17, S18, S19, S20, S21, S22, S23;
! A mistyped option: the line shown keeps the password out.
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1 NOSUCH> SOURCE;
! A login the driver cannot read, and a driver that is not there: no bank is left open.
OPEN <EXTERNAL LOGIN='no separators' DRIVER=CvnSql1> BAD;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnDcomC> BAD;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER='/elsewhere/CvnNone.so'> BAD;
QUERY BANKS;
! A protected database bank is not written.
OPEN <EXTERNAL PROTECT AUTO NO LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS RO;
SERIES RO:X = 1;
! Opened again under the same name, a database bank is opened afresh.
OPEN <EXTERNAL PRIMARY LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
QUERY BANKS;
SERIES X = 1, 2;
CLOSE DB, RO;
QUERY BANKS;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
! On PostgreSQL the server holds this one connection alone: closed banks left none behind.
TELL 'exec #(BANK DB SQLEXEC "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()")';
TELL 'connections #(BANK DB ANYROWS) #(BANK DB NEXTROW)';
STORE <BANKS> SAVED;
SYSTEM 'grep -i open SAVED.OPT';
STOP;
