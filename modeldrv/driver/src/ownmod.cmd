! OWNMOD folder bank: opens a model system whose base bank is folder + bank + .BNK.
!   folder  the base bank's folder, ending in a separator, possibly quoted
!   bank    the base bank's name
! Opens the base bank read-only and runs its MODINFO (the system's settings as globals),
! then writes BASEBANK, BASEPATH, DPBANK, DPPATH, LISTBANK (DPLISTS), DPFY, DPFP, DPLY,
! DPLP, CHFDY, CHFDP, RESFY and RESFP from them, opens the model bank and the utility bank
! read-only and the simulation bank MYSIM as the primary bank:
! - no MYSIM.BNK yet (or one that holds neither MODINFO nor _INACTIVE_): a new one is
!   made; SETUP's resume answer YES: the one there is reused;
! - else LOTUS_RC becomes SUSPEND and the procedure waits for the driver's answer in
!   LOTUS_RC: NEW (MYSIM starts again), EXISTING (it is reused) or CLOSE (the system is
!   not opened: the banks OWNMOD opened are closed, GO2MMEN NO).
! A new MYSIM starts as a copy of the base bank's series at the model frequency, MODINFO
! and an empty list of excluded series. DRVOPEN becomes YES once the system is open.
! A missing argument, a missing base bank or a failing MODINFO stops with a message and
! leaves MYSIM, the base bank and the system's globals as they were.
PROCEDURE OWNMOD 'Opens a model system' ARGUMENTS TYPE FILENAME FOLDER, TYPE IDENT BANK;
IF '#BANK' == '';
  TELL 'OWNMOD: give the folder and the name of the base bank';
  ABORT;
END;
OWNPROBE '#FOLDER' #BANK;
IF '#DRVHAVE' <> '1';
  TELL 'OWNMOD: the base bank #FOLDER|#BANK cannot be opened';
  ABORT;
END;
OPEN <PRIMARY=NO PROTECT=YES> '#FOLDER|#BANK';
OWNINFO #BANK;
IF '#DRVHAVE' <> '1';
  CLOSE #BANK;
  TELL 'OWNMOD: the MODINFO procedure of #BANK failed';
  ABORT;
END;
ASSIGN <GLOBAL> BASEBANK #BANK;
ASSIGN <GLOBAL> BASEPATH LITERAL '#FOLDER';
ASSIGN <GLOBAL> DPBANK #BANK;
ASSIGN <GLOBAL> DPPATH LITERAL '#FOLDER';
ASSIGN <GLOBAL> LISTBANK DPLISTS;
ASSIGN <GLOBAL> DPFY #CHFFY;
ASSIGN <GLOBAL> DPFP #CHFFP;
ASSIGN <GLOBAL> DPLY #CHLFY;
ASSIGN <GLOBAL> DPLP #CHLFP;
ASSIGN <GLOBAL> CHFDY #CHFFY;
ASSIGN <GLOBAL> CHFDP #CHFFP;
ASSIGN <GLOBAL> RESFY #CHFFY;
ASSIGN <GLOBAL> RESFP #CHFFP;
ASSIGN <GLOBAL> GO2MMEN YES;
ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
OPEN <PRIMARY=NO PROTECT=YES> #MODBANK;
IF '#UTBANK' <> '';
  OPEN <PRIMARY=NO PROTECT=YES> #UTBANK;
END;
! MYSIM is opened, and made when there is none; one that holds neither MODINFO nor the list
! of excluded series was never used by a system and starts afresh without a question.
OPEN <PRIMARY=YES PROTECT=NO> MYSIM;
ASSIGN HASINFO EXIST PROCEDURE MYSIM:MODINFO;
ASSIGN HASLIST EXIST LIST MYSIM:_INACTIVE_;
IF #HASINFO == 0 AND #HASLIST == 0;
  DRVFRESH;
ELSE;
  IF '#DRVRESUM' <> 'YES';
    ASSIGN <GLOBAL> LOTUS_RC SUSPEND;
    SUSPEND;
    IF '#LOTUS_RC' == 'CLOSE';
      ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
      ASSIGN <GLOBAL> GO2MMEN NO;
      CLOSE MYSIM, #BANK, #MODBANK;
      IF '#UTBANK' <> '';
        CLOSE #UTBANK;
      END;
      RETURN;
    END;
    ASSIGN ANSWER LITERAL '#LOTUS_RC';
    ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
    OPEN <PRIMARY=YES PROTECT=NO> MYSIM;
    IF '#ANSWER' == 'NEW';
      DRVFRESH;
    END;
  END;
END;
COPY PROCEDURE #BANK|:MODINFO AS MYSIM:MODINFO;
ASSIGN <GLOBAL> DRVOPEN YES;
SOLVEOPT;
END;

! DRVFRESH: MYSIM, open as the primary bank, starts again from the base bank: emptied, then
! the base bank's series at the model frequency and an empty _INACTIVE_.
PROCEDURE DRVFRESH 'A new simulation bank';
CLEAR MYSIM;
COPY #BASEBANK|:*.#MODFREQ AS MYSIM:*.#MODFREQ;
LIST MYSIM:_INACTIVE_ = null;
END;

! OWNPROBE folder bank: DRVHAVE 1 when folder + bank + .BNK opens read-only, else 0; the
! bank is closed again.
PROCEDURE OWNPROBE 'Whether a bank file opens' ARGUMENTS TYPE FILENAME FOLDER, TYPE IDENT BANK;
ERROR;
  ASSIGN <GLOBAL> DRVHAVE 0;
  RETURN;
END;
ASSIGN <GLOBAL> DRVHAVE 0;
OPEN <PRIMARY=NO PROTECT=YES> '#FOLDER|#BANK';
ASSIGN <GLOBAL> DRVHAVE 1;
CLOSE #BANK;
END;

! OWNINFO bank: runs the bank's MODINFO; DRVHAVE 1 when it ran to its end, else 0, and the
! settings it writes are put back as they were (one that did not exist before is left
! empty: the command language has no test for a variable).
PROCEDURE OWNINFO 'Runs the MODINFO of a base bank' ARGUMENTS TYPE IDENT BANK;
ERROR;
  ASSIGN <GLOBAL> DRVHAVE 0;
  OWNKEEP NO;
  RETURN;
END;
ASSIGN <GLOBAL> DRVHAVE 0;
OWNKEEP YES;
#BANK|:MODINFO;
ASSIGN <GLOBAL> DRVHAVE 1;
END;

! OWNKEEP YES|NO: YES keeps the settings a MODINFO writes in DRVS_<name>; NO puts them back.
PROCEDURE OWNKEEP 'Keeps or puts back the system settings' ARGUMENTS TYPE IDENT KEEP;
SET GLOBAL ARGFAIL NO;
FOR N = MODFREQ, CHFFY, CHFFP, CHLFY, CHLFP, MODELS, MODEL1, MODEL2, MODEL3, MODEL4,
        MODEL5, MODEL6, MODEL7, SIZE, MODBANK, UTBANK, CHCONV, DPCONV, CHDECI, DPDECI,
        CHINTRP, CHCHMETH, CHTRMETH, CHANNUAL, OMEGA, LIMIT, FLOOR, ACCURACY, ABSOLUTE;
  ASSIGN K LITERAL 'DRVS_#N';
  IF '#KEEP' == 'YES';
    ASSIGN <GLOBAL> #K LITERAL '##N';
  ELSE;
    ASSIGN <GLOBAL> #N LITERAL '##K';
  END;
END;
SET GLOBAL ARGFAIL YES;
END;
