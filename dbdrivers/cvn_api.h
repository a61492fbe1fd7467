/* The data-source contract: the records, codes and routines every data-source library
 * exports to the engine's external banks. Plain C so that any library can present it;
 * 64-bit only. What a routine does lives with each driver. */
#ifndef QUORIN_DBDRIVERS_CVN_API_H
#define QUORIN_DBDRIVERS_CVN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CVN_EXPORT __attribute__((visibility("default")))

/* Result codes. Any other positive result is the number of the server's first error. */
enum {
    CVN_OK = 0,
    CVN_NO_MORE_ROWS = 98,
    CVN_NO_MORE_HEADERS = 99,
    CVN_BAD_LOGIN = 101,
    CVN_NO_FREE_SLOT = 102,
    CVN_BAD_DATABASE = 103,
    CVN_BAD_HANDLE = 104,
    CVN_SERIES_EXISTS = 105,
    CVN_INSERT_FAILED = 106,
    CVN_NO_NEW_NUMBER = 107,
    CVN_NO_SQL_RESULT = 108,
    CVN_VERSION_LIST = 109,
    CVN_READ_ONLY = 111,
    CVN_DENIED_CREATE = 112,
    CVN_DENIED_MODIFY = 113,
    CVN_DENIED_RENAME = 114,
    CVN_DENIED_RENAME_VERSION = 115,
    CVN_BAD_NODE_KIND = 117,
    CVN_BAD_VALUE_FOR_FIELD = 118,
    CVN_BAD_VALUE_TYPE = 119,
    CVN_BAD_OPERATOR = 120,
    CVN_SEARCH_DOES_NOT_FIT = 121,
    CVN_BAD_FIELD = 122,
    CVN_NOT_SUPPORTED = 999,
    CVN_FAILED = -1
};

/* Object types. */
enum { CVN_SERIES = 1, CVN_STRUCTURE = 2, CVN_DOCUMENT = 3, CVN_LIST = 4, CVN_MATRIX = 5 };

/* A value at or above this is missing. */
#define CVN_MISSING 1.0E+15

#define CVN_MESSAGE_BUFFER_SIZE 10000
#define CVN_NAME_SIZE 17
#define CVN_LOGIN_PART_SIZE 100
#define CVN_FIELD_LABEL_SIZE 256
#define CVN_DOCUMENT_LINE_SIZE 256

/* Frequency codes: 1 to 99 equal parts of a 360-day year; the rest named here. 400 to 599
 * carry a weekday mask in the low seven bits of code - 400 (bit 6 Sunday ... bit 0
 * Saturday); 900 to 927 are 28-day periods of phase code - 900. */
enum {
    CVN_ANNUAL = 100,
    CVN_QUARTERLY = 200,
    CVN_MONTHLY = 300,
    CVN_WEEKDAYS_FIRST = 400,
    CVN_WEEKDAYS_LAST = 599,
    CVN_SEMIANNUAL = 600,
    CVN_BIMONTHLY = 700,
    CVN_BIMONTHLY_SHIFTED = 701,
    CVN_TEN_DAY = 800,
    CVN_FOUR_WEEK_FIRST = 900,
    CVN_FOUR_WEEK_LAST = 927
};

typedef struct CvnTimestamp {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} CvnTimestamp;

typedef struct CvnConnection {
    void* serverProcess;
    int32_t inUse;
    char server[CVN_LOGIN_PART_SIZE];
    char user[CVN_LOGIN_PART_SIZE];
    char database[CVN_LOGIN_PART_SIZE];
} CvnConnection;

typedef struct CvnNames {
    char* objectName;  /* 17 bytes */
    char* versionName; /* 17 bytes */
} CvnNames;

typedef struct CvnSeriesText {
    char* label;
    int32_t labelSize;
    int32_t* CompactMethodCode;
    int32_t* InterpolateMethodCode;
    int32_t* LineupMethodCode;
    int32_t* DecimalPlaces;
    char* units;
    int32_t unitsSize;
    char* source;
    int32_t sourceSize;
    char* image;
    int32_t imageSize;
} CvnSeriesText;

typedef struct CvnSeriesInfo {
    int32_t* ReleaseNumber;
    int32_t* FrequencyCode;
    CvnTimestamp* update;
    CvnTimestamp* firstObs;
    CvnTimestamp* lastObs;
    int32_t* SeriesNumber;
} CvnSeriesInfo;

typedef struct CvnNewSeriesInfo {
    int32_t ReleaseNumber;
    int32_t FrequencyCode;
} CvnNewSeriesInfo;

typedef struct CvnObjectHeader {
    char* objectName;
    char* versionName;
    char* typeName;
    int32_t* ReleaseNumber;
    char* label;
    int32_t labelSize;
    CvnTimestamp* update;
    int32_t* ObjectNumber;
    int32_t* NElements;
    int32_t* NRows;
    int32_t* NCols;
} CvnObjectHeader;

typedef struct CvnStructureField {
    char* name;    /* 17 bytes */
    char* label;   /* 256 bytes */
    int32_t* length;
    char* format; /* one character */
} CvnStructureField;

typedef struct CvnObsRequest {
    CvnTimestamp* first;
    CvnTimestamp* last;
    int32_t FrequencyCode;
    double* values;
    int32_t VectorBufferSize;
} CvnObsRequest;

typedef CvnObsRequest CvnObsData;

/* One node of a search-control tree. */
enum { CVN_LEAF = 0, CVN_AND = 1, CVN_OR = 2 };
enum {
    CVN_FIELD_LABEL = -1,
    CVN_FIELD_UPDATE = -2,
    CVN_FIELD_IMAGE = -3,
    CVN_FIELD_FREQUENCY = -4,
    CVN_FIELD_FIRST_OBS = -5,
    CVN_FIELD_LAST_OBS = -6,
    CVN_FIELD_DOC_UPDATE = -7
};
enum { CVN_EQ = 0, CVN_NE = 1, CVN_LT = 2, CVN_LE = 3, CVN_GT = 4, CVN_GE = 5 };
enum { CVN_TEXT_VALUE = 0, CVN_TIME_VALUE = 1, CVN_INT_VALUE = 2, CVN_FLOAT_VALUE = 3 };

typedef struct CvnSearchNode {
    int32_t kind;
    struct CvnSearchNode* left;
    struct CvnSearchNode* right;
    int32_t field;
    int32_t op;
    int32_t valueType;
    char* textValue;
    int32_t intValue;
    double floatValue;
    CvnTimestamp timeValue;
} CvnSearchNode;

/* The routines. Every one returns 0 for success; the last two arguments are the caller's
 * message text and its size. */
#define CVN_ERR char *errBuff, int32_t errBuffSize

int32_t CvnConnect(int32_t* connection, const char* dllName, const char* connectString, CVN_ERR);
int32_t CvnDisconnect(int32_t connection, CVN_ERR);
int32_t CvnQConnection(int32_t connection, char* description, int32_t size, CVN_ERR);
int32_t CvnQInternalCode(int32_t connection, CVN_ERR);
int32_t CvnResetConnection(int32_t connection, CVN_ERR);
int32_t CvnFindObject(int32_t connection, int32_t objType, const CvnNames* names,
                      const CvnNames* upperNames, const char* docType, int32_t range,
                      const CvnSearchNode* root, const CvnTimestamp* since, int32_t* nTotal,
                      int32_t shouldQuery, int32_t limit, CVN_ERR);
int32_t CvnNextSeriesHeader(int32_t connection, CvnNames* names, CvnSeriesText* text,
                            CvnSeriesInfo* info, CVN_ERR);
int32_t CvnNextObjectHeader(int32_t connection, int32_t objType, CvnObjectHeader* header,
                            CVN_ERR);
int32_t CvnGetSeriesObs(int32_t connection, int32_t seriesNumber, CvnObsRequest* request,
                        CVN_ERR);
int32_t CvnGetVersionList(int32_t connection, const char* mask, char* list, int32_t listSize,
                          int32_t* nVersions, CVN_ERR);
int32_t CvnPutNewSeries(int32_t connection, const CvnNames* names, const CvnNewSeriesInfo* info,
                        const CvnSeriesText* text, int32_t nFields, const CvnObsData* data,
                        CVN_ERR);
int32_t CvnModifySeries(int32_t connection, const CvnNames* names, const CvnSeriesText* text,
                        int32_t nFields, const CvnObsData* data, int32_t mode, CVN_ERR);
int32_t CvnDeleteObject(int32_t connection, const CvnNames* names, int32_t objType,
                        const char* docType, CVN_ERR);
int32_t CvnDeleteSeries(int32_t connection, const CvnNames* names, CVN_ERR);
int32_t CvnRenameObject(int32_t connection, const CvnNames* names, int32_t objType,
                        const char* docType, const char* newName, int32_t* count, CVN_ERR);
int32_t CvnRenameSeries(int32_t connection, const CvnNames* names, const char* newName,
                        int32_t* count, CVN_ERR);
int32_t CvnRenameVersion(int32_t connection, const char* oldVersion, const char* newVersion,
                         int32_t* count, CVN_ERR);
int32_t CvnPutStructure(int32_t connection, const CvnObjectHeader* header,
                        const CvnStructureField* fields, CVN_ERR);
int32_t CvnGetStructureFields(int32_t connection, int32_t objectNumber, int32_t nFields,
                              CvnStructureField* fields, CVN_ERR);
int32_t CvnPutDocument(int32_t connection, const CvnObjectHeader* header,
                       const char* const* lines, CVN_ERR);
int32_t CvnGetDocumentStrings(int32_t connection, int32_t objectNumber, int32_t nLines,
                              char** lines, CVN_ERR);
int32_t CvnPutList(int32_t connection, const CvnObjectHeader* header, const char* listText,
                   CVN_ERR);
int32_t CvnGetListContents(int32_t connection, int32_t objectNumber, char* listText,
                           int32_t size, CVN_ERR);
int32_t CvnPutMatrix(int32_t connection, const CvnObjectHeader* header, const double* cells,
                     CVN_ERR);
int32_t CvnGetMatrixCells(int32_t connection, int32_t objectNumber, int32_t nRows,
                          int32_t nCols, double* cells, CVN_ERR);
int32_t CvnSqlExec(int32_t connection, const char* statement, CVN_ERR);
int32_t CvnSqlGetRow(int32_t connection, char* row, int32_t size, CVN_ERR);
int32_t CvnGetWriteable(int32_t connection, int32_t* writeable, CVN_ERR);

/* One transaction over many calls: after CvnBeginTransaction every call on the connection
 * writes inside it, and nothing of them is kept until CvnCommitTransaction; a call that fails
 * meanwhile dooms it, so that the commit rolls it back and fails. CvnRollbackTransaction
 * undoes all of it. Without them each writing call is a transaction of its own. */
int32_t CvnBeginTransaction(int32_t connection, CVN_ERR);
int32_t CvnCommitTransaction(int32_t connection, CVN_ERR);
int32_t CvnRollbackTransaction(int32_t connection, CVN_ERR);

/* Static data of a source that has them (a date "yyyy/mm/dd" with the dated form). */
int32_t CvnGetStaticData(int32_t connection, char* result, int32_t resultSize, const char* code,
                         const char* dataType, CVN_ERR);
int32_t CvnGetStaticDataDated(int32_t connection, char* result, int32_t resultSize,
                              const char* code, const char* dataType, const char* date, CVN_ERR);

/* Only the dispatching library exports these two: the engine's forms of the readers of
 * structures and documents, with the same arguments. */
int32_t CvnGetStructureFields2(int32_t connection, int32_t objectNumber, int32_t nFields,
                               CvnStructureField* fields, CVN_ERR);
int32_t CvnGetDocumentStrings2(int32_t connection, int32_t objectNumber, int32_t nLines,
                               char** lines, CVN_ERR);

#ifdef __cplusplus
}
#endif

#endif
