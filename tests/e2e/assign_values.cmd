! ASSIGN reads quoted texts as TELL does: "~" takes the next character as it stands, the
! other quote is an ordinary character, and a marked "!" inside quotes is kept.
ASSIGN <GLOBAL> WC LITERAL "x~"y";
ASSIGN <GLOBAL> WD DIRECT 'say "hi"';
ASSIGN <GLOBAL> WE LITERAL "x~;y~!z";
ASSIGN <GLOBAL> WF STRING 'it~'s';
TELL "x~"y";
TELL 'say "hi"';
QUERY ARGS;
! A value written straight after the name, as stored procedures write settings: a number,
! a word or a quoted text, kept as DIRECT keeps it.
ASSIGN <GLOBAL> OMEGA .2;
ASSIGN <GLOBAL> MODFREQ Q;
ASSIGN <GLOBAL> SHIFT -3;
ASSIGN <GLOBAL> TITLE 'Model run';
ASSIGN <GLOBAL> COUNT 12;
! Nothing before the semicolon is an empty value, as a setting left empty is written.
ASSIGN <GLOBAL> UTBANK ;
TELL 'omega #OMEGA, frequency #MODFREQ, shift #SHIFT, count #COUNT, utility [#UTBANK]';
! The level can be named, as clients write it.
PROCEDURE ANSWER;
ASSIGN <LEVEL=GLOBAL> REPLY LITERAL 'NEW';
ASSIGN <LEVEL=LOCAL> INSIDE 1;
END;
ANSWER;
TELL 'reply #REPLY';
! A source word still names its source.
ASSIGN <GLOBAL> RUN FOR TO=3;
TELL 'run #RUN';
QUERY ARGS;
! What is still not one value is refused, and nothing is assigned.
ASSIGN <GLOBAL> TWO A B;
ASSIGN <GLOBAL> SUM 1 + 2;
ASSIGN <GLOBAL> MINUS - X;
ASSIGN <GLOBAL> OPEN "not closed;
QUERY ARGS;
STOP;
