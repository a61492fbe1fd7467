! Blocks typed at the console and read from an OBEY file are copied whole, then run from
! the copy: IF with and without ELSE, WHILE, REPEAT ... UNTIL, nested in each other.
ASSIGN N INTEGER 0;
IF #N == 0;
  TELL "N is zero";
  IF #N > 0;
    TELL "not shown";
  ELSE;
    WHILE #N < 3;
      ASSIGN N INTEGER #N + 1;
      TELL "N counts up to #N";
    END;
  END;
END;
IF #N == 0;
  TELL "not shown: a false IF without ELSE runs nothing of its block";
END;
REPEAT;
  ASSIGN N INTEGER #N - 1;
  IF #N == 1;
    TELL "N passes one";
  END;
UNTIL #N == 0;
TELL "N is back at #N";
OBEY BLOCKS;
! Commands that only stand inside a block are refused outside one.
END;
ELSE;
UNTIL 1;
