! FCSOLVE: solves the open system from CHFFY:CHFFP to CHLFY:CHLFP at its frequency MODFREQ.
! Globals read:
!   FCMODELS     1 solves every model MODEL1 .. MODEL<MODELS> in turn, k solves MODEL<k-1>
!   OMEGA, LIMIT, FLOOR, ACCURACY, ABSOLUTE  the SOLVE options of the same names
!   COMMENTARY   NONE, SOME or ALL: SOLVE's CHAT
!   FCACTIVE     2: add-factors are computed where endogenous data exist (SOLVE FEEDBACK)
!   FCUSEACT     2: endogenous series with data keep them (SOLVE USEACT)
!   FCCALRES     2: before solving, LOTUS_RC becomes SUSPEND and the procedure waits; on
!                RESUME, RC 'F3' cancels the solve, RC 'F4' first runs a static solve
!                with FEEDBACK from RESFY:RESFP to the period before CHFFY:CHFFP into the
!                version RES, whose add-factors (version ADD in MYSIM) the forecast solve
!                then adds (SOLVE ADJUST)
! The solution goes into MYSIM under the version MODFREQ (MYSIM:C.A for C of an annual
! system); series are read from MYSIM where they exist there, else from the base bank.
! Each model's monitor list MYSIM:<model>.MONITOR is read by SOLVE. With the goal search on
! (SET GOAL G_SEARCH YES and the goal settings) the same solve seeks the goal.
! The series in MYSIM:_INACTIVE_ keep their values: the equations that explain them are
! switched off for the solve and on again after it (FCSKIP, FCBACK). The switch is written
! into the model's copy in MYSIM, the primary bank, never into the read-only model bank.
! The base and model banks are opened again first, as the driver's dialogs close them.
PROCEDURE FCSOLVE 'Solves the open model system';
IF '#DRVOPEN' <> 'YES';
  TELL 'FCSOLVE: no model system is open';
  ABORT;
END;
DRVBANKS;
DRVFREQ;
ASSIGN FCADJ NO;
IF '#FCCALRES' == '2';
  ASSIGN <GLOBAL> RC LITERAL '';
  ASSIGN <GLOBAL> LOTUS_RC SUSPEND;
  SUSPEND;
  ASSIGN <GLOBAL> LOTUS_RC LITERAL '';
  IF '#RC' == 'F3';
    TELL 'Solve cancelled: no historical residuals';
    RETURN;
  END;
  IF '#RC' <> 'F4';
    TELL 'FCSOLVE: the answer must be F3 or F4, not "#RC"';
    ABORT;
  END;
  ASSIGN PY INTEGER IF #CHFFP == 1 THEN #CHFFY - 1 ELSE #CHFFY;
  ASSIGN PP INTEGER IF #CHFFP == 1 THEN #DRVPPY ELSE #CHFFP - 1;
  SET PERIOD #RESFY|:#RESFP #PY|:#PP;
  FCRUN RES FEEDBACK YES TYPE STATIC;
  ASSIGN FCADJ YES;
END;
ASSIGN FCOPT LITERAL '';
IF '#FCACTIVE' == '2';
  ASSIGN FCOPT LITERAL '#FCOPT FEEDBACK YES';
END;
IF '#FCUSEACT' == '2';
  ASSIGN FCOPT LITERAL '#FCOPT USEACT YES';
END;
IF '#FCADJ' == 'YES';
  ASSIGN FCOPT LITERAL '#FCOPT ADJUST YES';
END;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
FCRUN #MODFREQ #FCOPT;
END;

! FCRUN version solve options: one SOLVE of the models FCMODELS names into the solution
! version given, with the driver's convergence globals and the options given.
PROCEDURE FCRUN 'Solves the chosen models once' ARGUMENTS TYPE IDENT VERSION, TYPE PHRASE MORE;
ASSIGN N INTEGER #FCMODELS - 1;
FOR K = 1 TO #MODELS;
  IF #FCMODELS == 1 OR #N == #K;
    FCONE #K #VERSION #MORE;
  END;
END;
END;

! FCONE k version solve options: solves MODEL<k> into the solution version given.
PROCEDURE FCONE 'Solves one model' ARGUMENTS TYPE COUNTER K, TYPE IDENT VERSION, TYPE PHRASE MORE;
DRVMODEL #K;
SET MODEL MODNAME #DRVMNAME;
ERROR;
  FCBACK;
  ABORT;
END;
FCSKIP;
SOLVE <SOLUTION #VERSION BASELINE #MODFREQ ADDFACTO ADD OMEGA #OMEGA LIMIT #LIMIT FLOOR #FLOOR ACCURACY #ACCURACY ABSOLUTE #ABSOLUTE CHAT #COMMENTARY #MORE>;
FCBACK;
END;

! FCSKIP: switches off, in the current model (FCONE's MODEL<k>, named DRVMNAME), each
! estimated equation whose dependent variable is in MYSIM:_INACTIVE_ and that is still in
! force; FCSKIPPED names those it switched off, for FCBACK.
PROCEDURE FCSKIP 'Leaves out the equations of the excluded series';
ASSIGN <GLOBAL> FCSKIPPED LITERAL '';
ASSIGN HAVE EXIST LIST MYSIM:_INACTIVE_;
IF #HAVE == 0;
  RETURN;
END;
IF #MYSIM:_INACTIVE_[0] == 0;
  RETURN;
END;
ASSIGN OFF EXIST LIST MYSIM:#DRVMNAME|.INACTIVE;
ASSIGN ST LITERAL '#MODBANK|:#DRVMNAME|.STOCHASTIC';
FOR E = ##ST;
  ASSIGN D FROM EQUATION #MODBANK|:#E DEPVAR;
  LIST WORK:FCHIT = #MYSIM:_INACTIVE_ * #D;
  IF #WORK:FCHIT[0] > 0;
    ASSIGN WAS 0;
    IF #OFF == 1;
      IF #MYSIM:#DRVMNAME|.INACTIVE[0] > 0;
        LIST WORK:FCHIT = #MYSIM:#DRVMNAME|.INACTIVE * #E;
        ASSIGN WAS #WORK:FCHIT[0];
      END;
    END;
    IF #WAS == 0;
      EXCLUDE #E;
      IF '#FCSKIPPED' == '';
        ASSIGN <GLOBAL> FCSKIPPED LITERAL '#E';
      ELSE;
        ASSIGN <GLOBAL> FCSKIPPED LITERAL '#FCSKIPPED,#E';
      END;
    END;
  END;
END;
DELETE LIST WORK:FCHIT;
END;

! FCBACK: the equations FCSKIP switched off are in force again.
PROCEDURE FCBACK 'Puts back the equations of the excluded series';
IF '#FCSKIPPED' <> '';
  INCLUDE #FCSKIPPED;
  ASSIGN <GLOBAL> FCSKIPPED LITERAL '';
END;
END;

! DRVBANKS: the banks of the open system as the solve and the save need them: the base and
! model banks open read-only (again, when a dialog has closed them), MYSIM the primary bank.
PROCEDURE DRVBANKS 'The banks of the open system';
OPEN <PRIMARY=NO PROTECT=YES> '#BASEPATH|#BASEBANK';
OPEN <PRIMARY=NO PROTECT=YES> #MODBANK;
OPEN <PRIMARY=YES PROTECT=NO> MYSIM;
END;

! DRVFREQ: sets the session frequency to the system's (MODFREQ A, Q or M) and DRVPPY to
! its periods per year.
PROCEDURE DRVFREQ 'The model frequency';
IF '#MODFREQ' == 'A'; SET FREQUENCY ANNUAL; ASSIGN <GLOBAL> DRVPPY 1; END;
IF '#MODFREQ' == 'Q'; SET FREQUENCY QUARTERLY; ASSIGN <GLOBAL> DRVPPY 4; END;
IF '#MODFREQ' == 'M'; SET FREQUENCY MONTHLY; ASSIGN <GLOBAL> DRVPPY 12; END;
END;
