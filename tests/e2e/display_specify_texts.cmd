SPECIFY ERROR WORK:BADINPUT "Custom words: this is not understood here";
SPECIFY MSG WORK:CANTFIND "Custom words, nothing found::";
SYSTEM "cp WORK.BNK SUPPORT.BNK";
STOP OPTIONS=NO;
