! DPSETUP: prepares the display tools: the base bank (BASEPATH + BASEBANK) and the model
! bank open read-only, the list bank DPLISTS (LISTBANK) open for the lists the tools save,
! MYSIM the primary bank, the session at the model frequency over DPFY:DPFP to DPLY:DPLP.
! Needs an open system.
PROCEDURE DPSETUP 'Prepares the display tools';
IF '#DRVOPEN' <> 'YES';
  TELL 'DPSETUP: no model system is open';
  ABORT;
END;
OPEN <PRIMARY=NO PROTECT=YES> '#BASEPATH|#BASEBANK';
OPEN <PRIMARY=NO PROTECT=YES> #MODBANK;
OPEN <PRIMARY=NO PROTECT=NO> #LISTBANK;
OPEN <PRIMARY=YES PROTECT=NO> MYSIM;
DRVFREQ;
SET PERIOD #DPFY|:#DPFP #DPLY|:#DPLP;
END;

! DPSERLIST: the pick lists of the display tools in the list bank: DPLISTS:_ENDOGENOUS_
! and DPLISTS:_EXOGENOUS_, the ENDOGENOUS and EXOGENOUS lists of every model of the system
! joined. Needs DPSETUP first.
PROCEDURE DPSERLIST 'Lists of the display tools';
DRVLISTS #LISTBANK;
END;

! DPVVARS: each entry of WORK:OWNLIST, an expression in quotes, evaluated at the model
! frequency over the session's period into WORK:MYSIM1.<MODFREQ>, WORK:MYSIM2.<MODFREQ>,
! ... in list order. At the annual view (CHANNUAL not 1 and MODFREQ not A), which the
! display reads as WORK:MYSIM1.A and on, each is evaluated over the whole years DPFY to
! DPLY and converted to years by DPCONV (11 missing months or 3 missing quarters allowed, a
! part year at either end converted as far as it goes); the session keeps the model
! frequency and its period.
PROCEDURE DPVVARS 'Series of the display requests';
DRVFREQ;
ASSIGN YEARS NO;
IF '#CHANNUAL' <> '1' AND '#MODFREQ' <> 'A';
  ASSIGN YEARS YES;
  ASSIGN MISS 3;
  IF '#MODFREQ' == 'M';
    ASSIGN MISS 11;
  END;
  SET PERIOD #DPFY|:1 #DPLY|:#DRVPPY;
END;
FOR I = 1 TO #WORK:OWNLIST[0];
  ASSIGN E LITERAL #WORK:OWNLIST[#I];
  SERIES WORK:MYSIM#I|.#MODFREQ = #E;
  IF '#YEARS' == 'YES';
    COLLAPSE <ANNUAL #DPFY #DPLY CALCULATE G_MAX #MISS DATABANK MODIFY REPLACE PARTIAL> WORK:MYSIM#I|.A = WORK:MYSIM#I|.#MODFREQ #DPCONV;
  END;
END;
IF '#YEARS' == 'YES';
  SET PERIOD #DPFY|:#DPFP #DPLY|:#DPLP;
END;
END;

! DRVLISTS bank: bank:_ENDOGENOUS_ and bank:_EXOGENOUS_ from the model lists of MODEL1 ..
! MODEL<MODELS> in the model bank, joined without repeats; the model bank must be open.
PROCEDURE DRVLISTS 'Model variable lists' ARGUMENTS TYPE IDENT BANK;
FOR K = 1 TO #MODELS;
  DRVMODEL #K;
  ASSIGN EN LITERAL '#MODBANK|:#DRVMNAME|.ENDOGENOUS';
  ASSIGN EX LITERAL '#MODBANK|:#DRVMNAME|.EXOGENOUS';
  IF #K == 1;
    LIST #BANK|:_ENDOGENOUS_ = ##EN;
    LIST #BANK|:_EXOGENOUS_ = ##EX;
  ELSE;
    ASSIGN OLDEN LITERAL '#BANK|:_ENDOGENOUS_';
    ASSIGN OLDEX LITERAL '#BANK|:_EXOGENOUS_';
    LIST #BANK|:_ENDOGENOUS_ = ##OLDEN + ##EN;
    LIST #BANK|:_EXOGENOUS_ = ##OLDEX + ##EX;
  END;
END;
END;

! DRVMODEL k: DRVMNAME becomes the name of MODEL<k>.
PROCEDURE DRVMODEL 'The name of a model of the system' ARGUMENTS TYPE COUNTER K;
IF #K == 1; ASSIGN <GLOBAL> DRVMNAME #MODEL1; END;
IF #K == 2; ASSIGN <GLOBAL> DRVMNAME #MODEL2; END;
IF #K == 3; ASSIGN <GLOBAL> DRVMNAME #MODEL3; END;
IF #K == 4; ASSIGN <GLOBAL> DRVMNAME #MODEL4; END;
IF #K == 5; ASSIGN <GLOBAL> DRVMNAME #MODEL5; END;
IF #K == 6; ASSIGN <GLOBAL> DRVMNAME #MODEL6; END;
IF #K == 7; ASSIGN <GLOBAL> DRVMNAME #MODEL7; END;
END;
