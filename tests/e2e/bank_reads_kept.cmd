SET DATE 2020:6:1;
! Blocks read in one command are kept for the next while this session holds the bank.
! Each value below is read in a command after the blocks that hold it were read,
! rewritten, given back and taken again, rebuilt in place, or left by the bank closing.
OPEN <PRIMARY> KEPT;
SET PERIOD 1901 1960;
SERIES A = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60;
SERIES B = A * 10;
ASSIGN V VALUE A[1960];
ASSIGN W VALUE B[1960];
TELL "A and B end at #V and #W";
! A rewritten over fewer periods gives blocks back; C takes them.
SET PERIOD 1901 1905;
SET GLOBAL MODIFY REPLACE;
SERIES A = 7, 8, 9, 10, 11;
SET GLOBAL MODIFY OVERLAY;
SET PERIOD 1901 1960;
SERIES C = B + 1;
ASSIGN V VALUE A[1903];
ASSIGN W VALUE C[1960];
TELL "A is #V, C ends at #W";
SERIES B = B * 2;
ASSIGN W VALUE B[1960];
TELL "B ends at #W";
COMPRESS KEPT;
ASSIGN V VALUE A[1905];
ASSIGN W VALUE C[1959];
TELL "After COMPRESS: #V and #W";
CLOSE KEPT;
OPEN <PRIMARY> KEPT;
ASSIGN V VALUE B[1901];
ASSIGN W VALUE C[1901];
TELL "Opened again: #V and #W";
STOP;
