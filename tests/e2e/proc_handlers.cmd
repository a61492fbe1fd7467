PROCEDURE GUARDED;
ERROR;
  TELL 'the handler runs';
END;
SERIES Y = ;
TELL 'the procedure goes on';
END;
GUARDED;
IF 0; TELL 'wrong'; ELSE; TELL 'the else-branch runs'; END;
IF 0;
  TELL 'wrong';
ELSE
  TELL 'at the console too';
END
STOP;
