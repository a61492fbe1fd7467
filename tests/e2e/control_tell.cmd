! TELL writes its text: after INDENT blanks, centred in the line, cut into lines at each
! backslash, with "~" keeping the next character as it is, or leaving the last line open.
TELL "A plain line";
TELL INDENT 4 "Four blanks before each line\of the text";
TELL CENTER YES "Centred\in the line";
TELL CENTER YES INDENT 20 "Centred after twenty blanks";
TELL CENTER YES "One line: a~\b";
TELL NOCR YES "Left open ";
TELL "and closed by the next text";
TELL INDENT 2 NOCR YES "Two lines,\the second left open: ";
TELL "done";
TELL INDENT 100 "An indent beyond the line is refused";
TELL "Written after the refusal";
