! DEFAULTS: the default solve settings of the driver.
! Globals written: FCMODELS 1 (all models), FCACTIVE, FCCALRES and FCUSEACT 1 (off),
! COMMENTARY SOME, OMEGA .2, LIMIT 25, FLOOR 2, ACCURACY 4, ABSOLUTE .1; then SOLVEOPT puts
! them into the engine's SOLVE settings. An open system's MODINFO, run after it by OWNMOD,
! replaces the convergence settings with the system's own.
PROCEDURE DEFAULTS 'Default solve settings';
ASSIGN <GLOBAL> FCMODELS 1;
ASSIGN <GLOBAL> FCACTIVE 1;
ASSIGN <GLOBAL> FCCALRES 1;
ASSIGN <GLOBAL> FCUSEACT 1;
ASSIGN <GLOBAL> COMMENTARY SOME;
ASSIGN <GLOBAL> OMEGA .2;
ASSIGN <GLOBAL> LIMIT 25;
ASSIGN <GLOBAL> FLOOR 2;
ASSIGN <GLOBAL> ACCURACY 4;
ASSIGN <GLOBAL> ABSOLUTE .1;
SOLVEOPT;
END;
