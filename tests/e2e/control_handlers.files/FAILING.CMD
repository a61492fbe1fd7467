ERROR;
  TELL "the handler runs once";
  SET PERIOD 1995 1990;
END;
SET FREQUENCY NONSENSE;
TELL "not reached";
