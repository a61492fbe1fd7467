! A login typed without quotes is hidden too, up to the next >, ; or blank.
SET SAVEFILE OFFLINE YES CAPTURE BOTH TRANSPUT capture.txt;
OPEN <EXTERNAL LOGIN=sa/hunter2 DRIVER X> DB AS B;
OPEN <E L sa/hunter2> DB AS B;
OPEN <E LOGIN = sa/hunter2;
SET OPEN LOGIN sa/hunter2 NONSENSE;
STOP;
