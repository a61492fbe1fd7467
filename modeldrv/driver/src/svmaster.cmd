! SVMASTER folder bank 'label': saves the forecast of the open system as a new base bank,
! folder + bank + .BNK: the base bank's objects with the solution (MYSIM's series at the
! model frequency) written over them from CHFFY:CHFFP to CHLFY:CHLFP, and MODINFO, so that
! "OWNMOD folder bank;" opens it as a new system. The bank is put together in the scratch
! bank DRVSAVE and copied by BACKUP, which gives the file its name only once it is
! complete: a failed save leaves what was there before. The label is the new bank's own.
! The base and model banks are opened again first, as the driver's dialogs close them.
! Refused, with nothing written, without an open system, without a bank name, or for the
! open system's base bank.
PROCEDURE SVMASTER 'Saves the forecast into a new base bank' ARGUMENTS TYPE FILENAME FOLDER, TYPE IDENT BANK, TYPE PHRASE LABEL;
IF '#DRVOPEN' <> 'YES';
  TELL 'SVMASTER: no model system is open';
  ABORT;
END;
IF '#BANK' == '';
  TELL 'SVMASTER: give the folder, the bank and the label';
  ABORT;
END;
IF '#FOLDER|#BANK' == '#BASEPATH|#BASEBANK';
  TELL 'SVMASTER: the forecast cannot be saved into the base bank #BASEBANK itself';
  ABORT;
END;
DRVBANKS;
DRVFREQ;
OPEN <PRIMARY=NO PROTECT=NO> DRVSAVE;
CLEAR DRVSAVE;
! CLEAR makes the bank afresh, without a label: the label is written once it is empty.
OPEN <PRIMARY=NO PROTECT=NO> DRVSAVE #LABEL;
COPY #BASEBANK|:*.* AS DRVSAVE:*.*;
SET PERIOD #CHFFY|:#CHFFP #CHLFY|:#CHLFP;
COPY <DATA RESPECT YES DATABANK MODIFY=OVERLAY> MYSIM:*.#MODFREQ AS DRVSAVE:*.#MODFREQ;
COPY PROCEDURE MYSIM:MODINFO AS DRVSAVE:MODINFO;
BACKUP <OVER> DRVSAVE AS '#FOLDER|#BANK';
CLEAR DRVSAVE;
CLOSE DRVSAVE;
END;
