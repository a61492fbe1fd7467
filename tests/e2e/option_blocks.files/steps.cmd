TELL < > "in the command file";
RETURN < >;
TELL "never shown";
