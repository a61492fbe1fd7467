TELL "in the file";
SET FREQUENCY NONSENSE;
TELL "the file goes on";
