SELECT s.ObjectName, COUNT(o.ObsValue), SUM(o.ObsValue) FROM Series s LEFT JOIN SeriesObs o ON o.SeriesNumber = s.SeriesNumber GROUP BY s.ObjectName ORDER BY s.ObjectName;
