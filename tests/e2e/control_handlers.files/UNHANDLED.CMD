TELL "before the failure";
SET FREQUENCY NONSENSE;
TELL "after the failure";
