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
PROCEDURE FCSOLVE 'Solves the open model system';
IF '#DRVOPEN' <> 'YES';
  TELL 'FCSOLVE: no model system is open';
  ABORT;
END;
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
IF #K == 1; SET MODEL MODNAME #MODEL1; END;
IF #K == 2; SET MODEL MODNAME #MODEL2; END;
IF #K == 3; SET MODEL MODNAME #MODEL3; END;
IF #K == 4; SET MODEL MODNAME #MODEL4; END;
IF #K == 5; SET MODEL MODNAME #MODEL5; END;
IF #K == 6; SET MODEL MODNAME #MODEL6; END;
IF #K == 7; SET MODEL MODNAME #MODEL7; END;
SOLVE <SOLUTION #VERSION BASELINE #MODFREQ ADDFACTO ADD OMEGA #OMEGA LIMIT #LIMIT FLOOR #FLOOR ACCURACY #ACCURACY ABSOLUTE #ABSOLUTE CHAT #COMMENTARY #MORE>;
END;

! DRVFREQ: sets the session frequency to the system's (MODFREQ A, Q or M) and DRVPPY to
! its periods per year.
PROCEDURE DRVFREQ 'The model frequency';
IF '#MODFREQ' == 'A'; SET FREQUENCY ANNUAL; ASSIGN <GLOBAL> DRVPPY 1; END;
IF '#MODFREQ' == 'Q'; SET FREQUENCY QUARTERLY; ASSIGN <GLOBAL> DRVPPY 4; END;
IF '#MODFREQ' == 'M'; SET FREQUENCY MONTHLY; ASSIGN <GLOBAL> DRVPPY 12; END;
END;
