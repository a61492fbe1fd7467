SYSTEM 'echo hello from the shell; exit 3';
SYSTEM 'exit 0';
SYSTEM;
CALL;
SYSTEM 'echo still running';
INTERFACE;
STOP;
