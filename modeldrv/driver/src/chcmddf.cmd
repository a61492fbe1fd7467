! CHCMDDF: writes the changes of the open system as a command file that OBEY replays: the
! series of MYSIM at the model frequency over the change range and the list of excluded
! series, into <BASEBANK>D.CMD in the base bank's folder. CHANGE_CANCEL is 1 once the file
! is written and 0 when MYSIM holds no series, in which case no file is written.
PROCEDURE CHCMDDF 'Difference file of the changes';
IF '#DRVOPEN' <> 'YES';
  TELL 'CHCMDDF: no model system is open';
  ABORT;
END;
ASSIGN <GLOBAL> CHANGE_CANCEL 0;
DRVFREQ;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
ASSIGN N INDEX MYSIM:*.#MODFREQ;
IF '#N' == '';
  TELL 'No changes to write';
  RETURN;
END;
DUMP <RESPECT> SERIES MYSIM:*.#MODFREQ '#BASEPATH|#BASEBANK|D';
ASSIGN <GLOBAL> CHANGE_CANCEL 1;
END;
