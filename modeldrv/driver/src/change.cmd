! CHSETUP: prepares the change tool: the base bank and the model bank open read-only, the
! list bank CHLISTS open for the lists the tool saves, MYSIM the primary bank, the session
! at the model frequency over CHFFY:CHFFP to CHLFY:CHLFP; CHANGE_CANCEL 0 and the history
! lock of HISTPER. Needs an open system.
PROCEDURE CHSETUP 'Prepares the change tool';
IF '#DRVOPEN' <> 'YES';
  TELL 'CHSETUP: no model system is open';
  ABORT;
END;
OPEN <PRIMARY=NO PROTECT=YES> '#BASEPATH|#BASEBANK';
OPEN <PRIMARY=NO PROTECT=YES> #MODBANK;
OPEN <PRIMARY=NO PROTECT=NO> CHLISTS;
OPEN <PRIMARY=YES PROTECT=NO> MYSIM;
ASSIGN <GLOBAL> CHANGE_CANCEL 0;
ASSIGN <GLOBAL> INTERPERR 0;
HISTPER;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
END;

! CHSERLIST: the change tool's pick lists in WORK: _ENDOGENOUS_ and _EXOGENOUS_ (the model
! lists joined), _STOCHASTIC_ (the series that the models' estimated equations explain)
! and _INACTIVE_ (MYSIM:_INACTIVE_, the stochastic series excluded from the solve; null
! when none). Needs CHSETUP first.
PROCEDURE CHSERLIST 'Lists of the change tool';
DRVLISTS WORK;
ASSIGN S LITERAL '';
FOR K = 1 TO #MODELS;
  DRVMODEL #K;
  ASSIGN ST LITERAL '#MODBANK|:#DRVMNAME|.STOCHASTIC';
  FOR E = ##ST;
    ASSIGN D FROM EQUATION #MODBANK|:#E DEPVAR;
    IF '#S' == '';
      ASSIGN S LITERAL '#D';
    ELSE;
      ASSIGN S LITERAL '#S,#D';
    END;
  END;
END;
IF '#S' == '';
  ASSIGN S null;
END;
LIST WORK:_STOCHASTIC_ = #S;
ASSIGN E EXIST LIST MYSIM:_INACTIVE_;
IF #E == 1;
  LIST WORK:_INACTIVE_ = #MYSIM:_INACTIVE_;
ELSE;
  LIST WORK:_INACTIVE_ = null;
END;
END;

! HISTPER: the change range and its history lock. CHFDY:CHFDP, the first period the change
! tool shows, is one year before CHFFY:CHFFP; OVERPER, the number of leading periods shown
! but locked, is the periods per year of MODFREQ.
PROCEDURE HISTPER 'Change range and history lock';
DRVFREQ;
ASSIGN <GLOBAL> CHFDY INTEGER #CHFFY - 1;
ASSIGN <GLOBAL> CHFDP #CHFFP;
ASSIGN <GLOBAL> OVERPER #DRVPPY;
END;

! GETADDFACTORS series: WORK:BASE.ADD, the series' add-factor in the base bank, and
! WORK:SOLU.ADD, its add-factor in MYSIM where there is one there, else the base one; an
! add-factor found nowhere is 0 where the series has values over the change range.
PROCEDURE GETADDFACTORS 'Add-factors of a series' ARGUMENTS TYPE IDENT SERIES;
IF '#SERIES' == '';
  TELL 'GETADDFACTORS: give the series';
  ABORT;
END;
DRVFREQ;
SET PERIOD #CHFDY|:#CHFDP #CHLFY|:#CHLFP;
ASSIGN B EXIST #BASEBANK|:#SERIES|.ADD;
IF #B == 1;
  SERIES WORK:BASE.ADD = #BASEBANK|:#SERIES|.ADD;
ELSE;
  ! A constant alone would fill one period only: the series itself gives the range.
  SERIES WORK:BASE.ADD = 0 * MYSIM:#SERIES|.#MODFREQ;
END;
ASSIGN S EXIST MYSIM:#SERIES|.ADD;
IF #S == 1;
  SERIES WORK:SOLU.ADD = MYSIM:#SERIES|.ADD;
ELSE;
  SERIES WORK:SOLU.ADD = WORK:BASE.ADD;
END;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
END;

! DEANNUAL series YES|NO: after a change made at annual frequency (WORK:SOLU.A), the
! annual values are interpolated back to the model frequency with CHINTRP into
! MYSIM:series.MODFREQ over the change range; with YES the add-factor (WORK:SOLU.ADD)
! rather than the series. INTERPERR is 1 when the interpolation failed, else 0.
PROCEDURE DEANNUAL 'Annual change back to model frequency' ARGUMENTS TYPE IDENT SERIES, TYPE IDENT ADDF;
ERROR;
  ASSIGN <GLOBAL> INTERPERR 1;
  ABORT;
END;
IF '#SERIES' == '' OR ('#ADDF' <> 'YES' AND '#ADDF' <> 'NO');
  TELL 'DEANNUAL: give the series and YES or NO';
  ABORT;
END;
ASSIGN <GLOBAL> INTERPERR 1;
DRVFREQ;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
INTERPOLATE WORK:DEANN.#MODFREQ = WORK:SOLU.A #CHINTRP;
IF '#ADDF' == 'YES';
  COPY <DATA RESPECT YES DATABANK MODIFY=OVERLAY> SERIES WORK:DEANN.#MODFREQ AS MYSIM:#SERIES|.ADD;
ELSE;
  COPY <DATA RESPECT YES DATABANK MODIFY=OVERLAY> SERIES WORK:DEANN.#MODFREQ AS MYSIM:#SERIES|.#MODFREQ;
END;
ASSIGN <GLOBAL> INTERPERR 0;
END;

! PUTCHSTF series exclude original addfactor: writes a change into the solution.
!   exclude   YES: the series' equation stays out of later solves (the series joins
!             MYSIM:_INACTIVE_, keeping the changed values); NO: it takes part again
!   original  1: the values before the change are kept as MYSIM:series.ORIGINAL; 0: not
!   addfactor YES: the change is to the add-factor: WORK:SOLU.ADD becomes
!             MYSIM:series.ADD; NO: the series itself was changed
PROCEDURE PUTCHSTF 'Writes a change into the solution' ARGUMENTS TYPE IDENT SERIES, TYPE IDENT EXCLUDE, TYPE COUNTER ORIGINAL, TYPE IDENT ADDF;
IF '#SERIES' == '' OR ('#EXCLUDE' <> 'YES' AND '#EXCLUDE' <> 'NO') OR ('#ADDF' <> 'YES' AND '#ADDF' <> 'NO');
  TELL 'PUTCHSTF: give the series, YES or NO, 1 or 0, and YES or NO';
  ABORT;
END;
DRVFREQ;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
IF #ORIGINAL == 1;
  COPY <DATA RESPECT NO> SERIES WORK:OLDSERIES.#MODFREQ AS MYSIM:#SERIES|.ORIGINAL;
END;
IF '#ADDF' == 'YES';
  COPY <DATA RESPECT YES DATABANK MODIFY=OVERLAY> SERIES WORK:SOLU.ADD AS MYSIM:#SERIES|.ADD;
END;
ASSIGN E EXIST LIST MYSIM:_INACTIVE_;
IF #E <> 1;
  LIST MYSIM:_INACTIVE_ = null;
END;
LIST MYSIM:_INACTIVE_ = #MYSIM:_INACTIVE_ - #SERIES;
IF '#EXCLUDE' == 'YES';
  LIST MYSIM:_INACTIVE_ = #MYSIM:_INACTIVE_ + #SERIES;
END;
END;

! CHSERSTOP YES|NO: ends a change session: WORK's working series are deleted and the
! session is back on the change range; YES (after an update) also compresses MYSIM.
PROCEDURE CHSERSTOP 'Ends a change session' ARGUMENTS TYPE IDENT UPDATED;
IF '#UPDATED' <> 'YES' AND '#UPDATED' <> 'NO';
  TELL 'CHSERSTOP: the answer must be YES or NO, not "#UPDATED"';
  ABORT;
END;
CLEAR WORK;
IF '#UPDATED' == 'YES';
  COMPRESS MYSIM;
END;
DRVFREQ;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
END;

! CHRESET: takes back every change: MYSIM starts again from the base bank's series (as a
! new one does), with MODINFO and no excluded series. Needs an open system.
PROCEDURE CHRESET 'Resets the changes';
IF '#DRVOPEN' <> 'YES';
  TELL 'CHRESET: no model system is open';
  ABORT;
END;
DRVFRESH;
COPY PROCEDURE #BASEBANK|:MODINFO AS MYSIM:MODINFO;
END;
