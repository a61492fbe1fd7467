OPEN <EXTERNAL LOGIN 'sa/hunter2' DRIVER X> DB AS B;
TELL 'only the login text is hidden';
