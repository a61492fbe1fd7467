SELECT ObjectName, SeriesImageString FROM Series ORDER BY ObjectName;
