TELL "start";
GOTO FORWARD;
TELL "skipped";
TARGET AGAIN;
TELL "after AGAIN";
GOTO OUT;
TARGET FORWARD;
TELL "after FORWARD";
! From inside a block to a label of the file.
IF 1 > 0;
  GOTO AGAIN;
END;
TARGET OUT;
TELL "out";
