GOTO LABEL;
TARGET LABEL;
TELL "after the first";
GOTO END;
TARGET LABEL;
TELL "after the second";
TARGET END;
