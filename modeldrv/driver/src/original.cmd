! ORIGINAL: ends the open system's use of the session: closes every bank but WORK and
! SUPPORT (MYSIM, the base, model, utility and list banks, DRIVER itself), empties WORK and
! sets DRVOPEN NO. Safe to send with no system open.
PROCEDURE ORIGINAL 'Ends the model system session';
ASSIGN <GLOBAL> DRVOPEN NO;
ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
SET GOAL G_SEARCH NO;
CLEAR WORK;
CLOSE *;
END;
