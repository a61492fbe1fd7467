! GOTO in a procedure jumps straight to its label, leaving the blocks it stands in; a label
! may come before or after the GOTO.
PROCEDURE HUNT;
  ASSIGN TRIES INTEGER 0;
  TARGET AGAIN;
  ASSIGN TRIES INTEGER #TRIES + 1;
  FOR I = 1 TO 5;
    WHILE 1 > 0;
      IF #I == 3;
        TELL "found at #I on try #TRIES";
        GOTO FOUND;
      END;
      TELL "looking at #I";
      GOTO NEXT;
    END;
    TARGET NEXT;
  END;
  TARGET FOUND;
  IF #TRIES < 2;
    GOTO AGAIN;
  END;
  TELL "done after #TRIES tries";
END;
HUNT;
! A label that the procedure lacks is refused when the procedure is defined.
PROCEDURE LOST;
  GOTO NOWHERE;
END;
