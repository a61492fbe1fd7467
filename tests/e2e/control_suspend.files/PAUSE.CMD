TELL "the file pauses";
SUSPEND;
RESUME;
TELL "the file goes on";
