! Start-up files in the current folder run as the user who starts the engine: they are taken
! only when that user owns them and no one else may change them.
SYSTEM 'echo "TELL PLANTED;" > PROFILE.CMD; chmod 664 PROFILE.CMD';
SYSTEM 'echo planted > SUPPORT.BNK; chmod 666 SUPPORT.BNK';
STOP;
