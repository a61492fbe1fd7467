! CURRENT followed by a command class word reads that class's setting, as after CMND: the
! client programs ask "Current Series Version" and "CURRENT SOLVE BASELINE" this way.
ASSIGN <GLOBAL> V1 CURRENT SERIES VERSION;
SET SERIES VERSION NEWV;
ASSIGN <GLOBAL> V2 CURRENT SERIES VERSION;
ASSIGN <GLOBAL> V3 CURRENT CMND SERIES VERSION;
TELL 'series #V1, then #V2, through CMND #V3';
TELL 'solve baseline #(CURRENT SOLVE BASELINE), frequency #(CURRENT FREQUENCY)';
! A word that names no class is refused.
ASSIGN <GLOBAL> V4 CURRENT NOSUCHWORD VERSION;
