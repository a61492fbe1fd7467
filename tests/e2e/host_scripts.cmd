! Session scripts run by COMMUNICATE over a terminal driver: what they can do without a
! link, and the errors that stop them.
COMMUNICATE SESSION;
COMMUNICATE BIG;
COMMUNICATE JUMP;
COMMUNICATE QUICK;
COMMUNICATE STOPS;
COMMUNICATE MISSING;
QUERY COMMUNICATE ACTIVE;
