SELECT ObjectName, VersionName, LabelString, FrequencyCode FROM Series ORDER BY ObjectName;
SELECT s.ObjectName, o.ObsTimestamp, o.ObsValue FROM Series s, SeriesObs o WHERE o.SeriesNumber = s.SeriesNumber ORDER BY s.ObjectName, o.ObsTimestamp;
SELECT ObjectName, VersionName, NItems FROM Lists ORDER BY ObjectName;
SELECT ObjectName, NRows, NCols FROM Matrices ORDER BY ObjectName;
SELECT ObjectName, TypeName, NElements FROM Documents ORDER BY ObjectName;
