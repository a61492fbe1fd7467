ERROR;
  TELL "the file's handler runs";
END;
TELL "before the failure";
SET FREQUENCY NONSENSE;
TELL "after the failure";
