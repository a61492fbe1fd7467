! COPY's option block may hold another class's settings, as COLLAPSE's does; the names
! after the block are read with COPY's own words.
SERIES A = 1, 2, 3;
SERIES B = 9, 9, 9, 9, 9, 9;
Copy <Databank Modify=Overlay> Series A AS B;
PRINT B;
Copy <Databank Modify Replace Respect> Series A AS C;
PRINT C;
Copy <Data> Series A AS D;
PRINT D;
COPY <FORMAT PAGE_WID 100> A AS E;
PRINT E;
! An unknown word in the block is refused and nothing is copied.
Copy <Databank Nosuch> Series A AS G;
Copy <Frobnicate> Series A AS H;
DISPLAY G, H;
STOP;
