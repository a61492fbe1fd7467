SELECT s.ObjectName, o.ObsTimestamp, o.ObsValue FROM Series s, SeriesObs o WHERE o.SeriesNumber = s.SeriesNumber ORDER BY s.ObjectName, o.ObsTimestamp;
