ERROR END ;
SET FREQUENCY NONSENSE;
TELL "the next line follows";
