! A login text holds a password: no error line, echo or capture file may show it.
SET SAVEFILE OFFLINE YES CAPTURE BOTH TRANSPUT capture.txt;
OPEN <EXTERNAL LOGIN 'sa/hunter2' DRIVER X> DB AS B;
OPEN <E L="sa/hunter2" D X NONSENSE> DB AS B;
SET OBEY ECHO YES;
OBEY CONNECT;
CONTINUE
PROCEDURE CONNECT2;
TELL 'the procedure sets a login' LOGIN 'sa/hunter2';
END;
CONNECT2 <ECHO>;
STOP;
