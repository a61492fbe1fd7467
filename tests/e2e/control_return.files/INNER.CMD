TELL "in the inner file";
RETURN;
TELL "not reached";
