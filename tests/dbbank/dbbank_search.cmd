! SEARCH, WRITE and INDEX select in a database bank what they select in a native bank that
! holds the same objects; for a database bank the database applies the condition.
OPEN <PRIMARY> NATIVE;
OPEN <EXTERNAL LOGIN='@LOGIN@' DRIVER=CvnSql1> SOURCE AS DB;
SET PERIOD 1980 1985;
SERIES GDP LABEL 'Gross domestic product' SOURCE 'national accounts' = 1, 2, 3, 4, 5, 6;
SERIES GNP LABEL 'Gross national product' = 4, 5, 6;
SERIES CPI LABEL 'Consumer prices' = 4, 5, 6;
SERIES GP = 1;
SERIES XG = 2;
SET FREQ Q;
SET PERIOD 80Q1 85Q4;
SERIES GDPQ LABEL 'quarterly gdp' = 1;
SET FREQ A;
SET PERIOD 80 85;
STRUCTURE SERIES SOURCE 'Source' 30 A, DECIMALS 'Decimals' 3 I;
DOCUMENT SERIES GDP, GNP (SOURCE='OECD', DECIMALS=2);
DOCUMENT SERIES CPI (SOURCE='Statistics office', DECIMALS=1);
LIST GL = A, B;
COPY STRUCTURE SERIES AS DB:SERIES;
COPY * AS DB:*;
COPY GDPQ.Q AS DB:GDPQ.Q;
COPY LIST GL AS DB:GL;
! Names, patterns and ranges.
SEARCH <BANK> NATIVE:*, DB:*;
SEARCH <BANK> NATIVE:G*P, DB:G*P;
SEARCH <BANK> NATIVE:G?P, DB:G?P;
SEARCH <BANK> NATIVE:CPI - GNP, DB:CPI - GNP;
SEARCH <BANK VERSION> NATIVE:*.*, DB:*.*;
SEARCH <DATA NO> NATIVE:*, DB:*;
SEARCH <DOCUMENT NO> DB:GDP, DB:NOPE;
SEARCH <LIMIT 2> DB:*;
SEARCH LIST DB:*;
SEARCH DB:NOPE*;
SEARCH DB:* FOUND 'database series';
DISPLAY FOUND;
! Conditions: the database counts the objects whose names match.
SEARCH <BANK> ($CAPTION > 'product') NATIVE:*, DB:*;
SEARCH <BANK> (DECIMALS >= 2) NATIVE:*, DB:*;
SEARCH <BANK> (SOURCE = 'OECD') OR ($CAPTION > 'prices') NATIVE:*, DB:*;
SEARCH <BANK> ($FREQ = Q) NATIVE:*.*, DB:*.*;
SEARCH ($DATE2 > 1990) DB:*;
! WRITE over the same walk.
WRITE <DOCUMENT NO> DB:G* ($NAME, 20T, $CAPTION, /, $DATA);
WRITE DB:GDP;
WRITE ($SOURCE > 'national') DB:* ($NAME);
! INDEX asks a database bank only for what was updated since its date.
INDEX <SINCE 2000> DB:*;
INDEX <SINCE 2099> DB:*;
INDEX DB:G*;
STOP;
