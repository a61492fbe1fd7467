ASSIGN FROMFILE LITERAL "global by the setting";
ASSIGN LOCAL INFILE LITERAL "local by the option";
QUERY ARGS;
