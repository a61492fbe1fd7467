! MAKEALLSTOCH: every equation of the open system's models takes part in the solve again:
! the list of excluded series, MYSIM:_INACTIVE_, becomes empty (the word null, as the
! engine writes an empty model list). Needs an open system.
PROCEDURE MAKEALLSTOCH 'All equations stochastic';
IF '#DRVOPEN' <> 'YES';
  TELL 'MAKEALLSTOCH: no model system is open';
  ABORT;
END;
LIST MYSIM:_INACTIVE_ = null;
END;
