! SOLVEOPT: puts the convergence globals OMEGA, LIMIT, FLOOR, ACCURACY and ABSOLUTE into the
! engine's SOLVE settings, so that CURRENT SOLVE reads what the driver shows. Reads only
! these globals; writes no global.
PROCEDURE SOLVEOPT 'Solve settings from the driver globals';
SET SOLVE OMEGA #OMEGA LIMIT #LIMIT FLOOR #FLOOR ACCURACY #ACCURACY ABSOLUTE #ABSOLUTE;
END;
