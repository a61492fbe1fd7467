! STOP ARGS writes the global variables to the session's options file; the next session
! starts from it with every variable holding the same text.
ASSIGN GLOBAL V LITERAL "abc";
ASSIGN GLOBAL T LITERAL "one; two";
ASSIGN GLOBAL Q LITERAL "say ~"hi~" ~~ ~#V; done~!";
! Names that abbreviate the level words, and an empty text.
ASSIGN GLOBAL G LITERAL "g";
ASSIGN GLOBAL LOCAL LITERAL "";
QUERY ARGS;
STOP ARGS;
