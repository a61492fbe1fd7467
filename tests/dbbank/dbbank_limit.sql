SELECT ObjectName, VersionName FROM Series ORDER BY ObjectName;
