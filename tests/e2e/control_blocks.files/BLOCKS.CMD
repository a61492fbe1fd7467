! The same blocks in a file; a block's commands go on over line ends.
ASSIGN K INTEGER 2;
WHILE #K > 0;
  IF #K == 2;
    TELL "K is two";
  ELSE;
    TELL
      "K is #K";
  END;
  ASSIGN K INTEGER #K - 1;
END;
TELL "the file goes on";
