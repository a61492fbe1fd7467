! SETUP system resume: prepares the session for the model driver.
!   system  DOS or UNIX (the engine's kind as the driver sees it; both act alike here)
!   resume  YES when the driver resumes its last system: OWNMOD then reuses an existing
!           MYSIM bank without asking; NO lets OWNMOD ask
! Globals written: DRVSYS, DRVRESUM, LOTUS_RC (empty), RC (empty), GO2MMEN (YES), the solve
! defaults of DEFAULTS, and last 32BIT (YES), which tells the driver that this bank fits it.
! A missing or wrong argument stops with a message before any global is written.
PROCEDURE SETUP 'Prepares the session for the model driver' ARGUMENTS TYPE IDENT SYSTEM, TYPE IDENT RESUME;
IF '#SYSTEM' <> 'DOS' AND '#SYSTEM' <> 'UNIX';
  TELL 'SETUP: the system must be DOS or UNIX, not "#SYSTEM"';
  ABORT;
END;
IF '#RESUME' <> 'YES' AND '#RESUME' <> 'NO';
  TELL 'SETUP: the resume answer must be YES or NO, not "#RESUME"';
  ABORT;
END;
ASSIGN <GLOBAL> DRVSYS #SYSTEM;
ASSIGN <GLOBAL> DRVRESUM #RESUME;
ASSIGN <GLOBAL> DRVOPEN NO;
ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
ASSIGN <GLOBAL> RC LITERAL '';
ASSIGN <GLOBAL> GO2MMEN YES;
DEFAULTS;
ASSIGN <GLOBAL> 32BIT YES;
END;
