! The back-transforms of the change tool: a value of a change function at one period
! turned back into a level, from the level of the working copy WORK:_CHANGE._TEMP at the
! period a year or a period before. The periods per year come from the name (A annual or
! any frequency read period to period, AM monthly, AQ quarterly).
!   APCH     percent change on the period before (PCH; at annual frequency also CAR, PCHYA)
!   AMCAR    compound annual rate of a monthly series
!   AQCAR    compound annual rate of a quarterly series
!   AMPCHYA  percent change on the same month a year before
!   AQPCHYA  percent change on the same quarter a year before
!   ALDIFF   difference on the period before (DIFF)
! A percent change on a negative level counts the other way, as the engine's DOT does; the
! compound rates are taken back for positive levels.
FUNCTION APCH(X) CAPTION 'level from a percent change' = IF WORK:_CHANGE._TEMP[-1] < 0 THEN WORK:_CHANGE._TEMP[-1] * (1 - X / 100) ELSE WORK:_CHANGE._TEMP[-1] * (1 + X / 100);
FUNCTION AMCAR(X) CAPTION 'level from a compound annual rate, monthly' = WORK:_CHANGE._TEMP[-1] * (1 + X / 100) ** (1 / 12);
FUNCTION AQCAR(X) CAPTION 'level from a compound annual rate, quarterly' = WORK:_CHANGE._TEMP[-1] * (1 + X / 100) ** (1 / 4);
FUNCTION AMPCHYA(X) CAPTION 'level from a change on a year before, monthly' = IF WORK:_CHANGE._TEMP[-12] < 0 THEN WORK:_CHANGE._TEMP[-12] * (1 - X / 100) ELSE WORK:_CHANGE._TEMP[-12] * (1 + X / 100);
FUNCTION AQPCHYA(X) CAPTION 'level from a change on a year before, quarterly' = IF WORK:_CHANGE._TEMP[-4] < 0 THEN WORK:_CHANGE._TEMP[-4] * (1 - X / 100) ELSE WORK:_CHANGE._TEMP[-4] * (1 + X / 100);
FUNCTION ALDIFF(X) CAPTION 'level from a difference' = WORK:_CHANGE._TEMP[-1] + X;
