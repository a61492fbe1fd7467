-- The SQL driver's tables in an SQLite file (made by the driver when missing). Names are kept without trailing blanks; times are
-- the first moment of a period for observations, the server's local time for updates.
CREATE TABLE Series (
    ObjectName text NOT NULL,
    VersionName text NOT NULL,
    ReleaseNumber integer NOT NULL DEFAULT 0,
    LabelString text NOT NULL DEFAULT '',
    UpdateTimestamp text NOT NULL DEFAULT (datetime('now', 'localtime')),
    CompactMethodCode integer NOT NULL DEFAULT 0,
    InterpolateMethodCode integer NOT NULL DEFAULT 0,
    LineupMethodCode integer NOT NULL DEFAULT 0,
    DecimalPlaces integer NOT NULL DEFAULT 0,
    UnitsName text NOT NULL DEFAULT '',
    SourceName text NOT NULL DEFAULT '',
    SeriesImageString text NOT NULL DEFAULT '',
    FrequencyCode integer NOT NULL,
    FirstObsTimestamp text NOT NULL,
    LastObsTimestamp text NOT NULL,
    SeriesNumber integer PRIMARY KEY AUTOINCREMENT,
    UNIQUE (ObjectName, VersionName)
);
CREATE INDEX SeriesByVersion ON Series (VersionName);

CREATE TABLE SeriesObs (
    SeriesNumber integer NOT NULL,
    ObsTimestamp text NOT NULL,
    ObsValue real NOT NULL,
    PRIMARY KEY (SeriesNumber, ObsTimestamp)
);

CREATE TABLE Structures (
    ObjectName text NOT NULL,
    VersionName text NOT NULL,
    ReleaseNumber integer NOT NULL DEFAULT 0,
    LabelString text NOT NULL DEFAULT '',
    UpdateTimestamp text NOT NULL DEFAULT (datetime('now', 'localtime')),
    NElements integer NOT NULL,
    ObjectNumber integer PRIMARY KEY AUTOINCREMENT,
    UNIQUE (ObjectName, VersionName)
);
CREATE TABLE StructureFields (
    ObjectNumber integer NOT NULL,
    FieldNumber integer NOT NULL,
    Name text NOT NULL,
    Label text NOT NULL DEFAULT '',
    Length integer NOT NULL,
    Format text NOT NULL,
    PRIMARY KEY (ObjectNumber, FieldNumber)
);

CREATE TABLE Documents (
    ObjectName text NOT NULL,
    VersionName text NOT NULL,
    TypeName text NOT NULL,
    ReleaseNumber integer NOT NULL DEFAULT 0,
    LabelString text NOT NULL DEFAULT '',
    UpdateTimestamp text NOT NULL DEFAULT (datetime('now', 'localtime')),
    NElements integer NOT NULL,
    ObjectNumber integer PRIMARY KEY AUTOINCREMENT,
    UNIQUE (ObjectName, VersionName, TypeName)
);
CREATE TABLE DocumentFields (
    ObjectNumber integer NOT NULL,
    FieldNumber integer NOT NULL,
    Contents text NOT NULL,
    PRIMARY KEY (ObjectNumber, FieldNumber)
);

CREATE TABLE Lists (
    ObjectName text NOT NULL,
    VersionName text NOT NULL,
    ReleaseNumber integer NOT NULL DEFAULT 0,
    LabelString text NOT NULL DEFAULT '',
    UpdateTimestamp text NOT NULL DEFAULT (datetime('now', 'localtime')),
    NItems integer NOT NULL,
    NChars integer NOT NULL,
    ObjectNumber integer PRIMARY KEY AUTOINCREMENT,
    UNIQUE (ObjectName, VersionName)
);
CREATE TABLE ListContents (
    ObjectNumber integer NOT NULL,
    ItemNumber integer NOT NULL,
    SequenceNumber integer NOT NULL,
    Contents text NOT NULL,
    PRIMARY KEY (ObjectNumber, ItemNumber, SequenceNumber)
);

CREATE TABLE Matrices (
    ObjectName text NOT NULL,
    VersionName text NOT NULL,
    ReleaseNumber integer NOT NULL DEFAULT 0,
    LabelString text NOT NULL DEFAULT '',
    UpdateTimestamp text NOT NULL DEFAULT (datetime('now', 'localtime')),
    NRows integer NOT NULL,
    NCols integer NOT NULL,
    ObjectNumber integer PRIMARY KEY AUTOINCREMENT,
    UNIQUE (ObjectName, VersionName)
);
CREATE TABLE MatrixCells (
    ObjectNumber integer NOT NULL,
    Row integer NOT NULL,
    Col integer NOT NULL,
    CellValue real NOT NULL,
    PRIMARY KEY (ObjectNumber, Row, Col)
);
