IF 1 > 0;
  ERROR;
    TELL "never a handler";
  END;
END;
