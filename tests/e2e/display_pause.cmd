PAUSE;
TELL 'after the pause';
PAUSE 0 'Press Enter';
TELL 'after the prompted pause';
PAUSE 1 'A short wait';
TELL 'after the wait';
STOP;
