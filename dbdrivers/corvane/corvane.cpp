// The data-source library the engine binds: CvnConnect picks one of our drivers by the base
// name of the DRIVER file it is given, loads it from this library's own folder, and every
// later call on that connection goes to the same driver under this library's own numbers.
#include "dbdrivers/cvn_api.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One entry per driver library, shared by all its connections. The handle is set by the first
// successful load and is never closed; while it is null, the next CvnConnect tries the load again.
struct Driver {
    std::string name;  // base name, lower case
    void* handle = nullptr;
};

// One slot of the connection table. Its index is the number the caller holds, while connection is
// the number the driver gave out, and the two may differ. A null driver marks the slot as free.
struct Link {
    Driver* driver = nullptr;
    int32_t connection = -1;
};

// The limit holds for the connections of both drivers together.
constexpr int kLinks = 64;

// Links keep pointers to these entries. That works because a std::map does not move its elements
// when another driver is added.
std::map<std::string, Driver>& Drivers() {
    static std::map<std::string, Driver> drivers;
    return drivers;
}

// Sized once and never grown, so the Link pointers from Find and the iterator held by CvnConnect
// stay valid.
std::vector<Link>& Links() {
    static std::vector<Link> links(kLinks);
    return links;
}

// Cuts the text to size - 1 bytes so the end mark always fits: a size of 8 leaves room for 7
// characters. A null buffer or a size of 0 or less drops the text, so callers may pass either, and
// an empty text clears the buffer.
void Put(char* err, int32_t size, const std::string& text) {
    if (!err || size <= 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(err, text.data(), n);
    err[n] = '\0';
}

// dladdr finds the file that holds this very function, so drivers are looked for beside this
// library and not in the current folder or the folder of the program. With no path, or a path
// without a slash, it falls back to ".".
std::string Folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Folder), &info) || !info.dli_fname) return ".";
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// "C:\Prog\CvnSql1.DLL", "libcvnsql1.so" and "cvnsql1" all name cvnsql1.
std::string BaseName(const char* driver) {
    // A null name becomes an empty one, which CvnConnect then reports as an unknown driver.
    std::string s = driver ? driver : "";
    const auto slash = s.find_last_of("/\\");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    // Cuts at the first dot, so "cvnsql1.so.2" also gives cvnsql1. The folder has to be gone by
    // now, or a dot in a folder name would end the text too early.
    if (const auto dot = s.find('.'); dot != std::string::npos) s.resize(dot);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Runs after the lower-casing, so a "LIB" prefix is dropped as well.
    if (s.rfind("lib", 0) == 0) s = s.substr(3);
    return s;
}

// The range is checked before the table is read, and a free slot counts as invalid, so a number is
// refused once its connection is closed.
Link* Find(int32_t connection) {
    if (connection < 0 || connection >= kLinks || !Links()[connection].driver) return nullptr;
    return &Links()[connection];
}

int32_t InvalidHandle(int32_t connection, char* err, int32_t size) {
    Put(err, size, "Invalid Handle " + std::to_string(connection) + " for corvane\n");
    return CVN_BAD_HANDLE;
}

// Looks the name up in the driver's own library at each call; null means the driver does not have
// the routine, which callers must test before the call.
void* Routine(const Link& link, const char* name) {
    return dlsym(link.driver->handle, name);
}

int32_t Unsupported(const Link& link, const char* name, char* err, int32_t size) {
    Put(err, size,
        std::string("Routine ") + name + " is not supported by " + link.driver->name + "\n");
    return CVN_NOT_SUPPORTED;
}

}  // namespace

// A routine of the contract passed on under the driver's own connection number.
#define CVN_FORWARD(NAME, ...)                                                \
    Link* link = Find(connection);                                            \
    if (!link) return InvalidHandle(connection, errBuff, errBuffSize);        \
    auto* routine = reinterpret_cast<decltype(&NAME)>(Routine(*link, #NAME)); \
    if (!routine) return Unsupported(*link, #NAME, errBuff, errBuffSize);     \
    return routine(link->connection, __VA_ARGS__, errBuff, errBuffSize)

extern "C" {

// Turns the driver name into a loaded library and an open connection. A slot is chosen early but
// filled only after the driver has answered 0, so every failure on the way leaves the table
// unchanged.
CVN_EXPORT int32_t CvnConnect(int32_t* connection, const char* dllName, const char* connectString,
                              char* errBuff, int32_t errBuffSize) {
    Put(errBuff, errBuffSize, "");
    const std::string name = BaseName(dllName);
    // These names are recognised but refused before any load, so the caller reads that the source
    // is unavailable and not that its name is unknown.
    if (name == "cvndcomc" || name == "cvnds2") {
        Put(errBuff, errBuffSize, "Data source " + name + " is not available on this system\n");
        return CVN_FAILED;
    }
    // The name becomes part of a file path below, so only these two get that far. A new driver has
    // to be added here.
    if (name != "cvnsql1" && name != "cvnsql3") {
        Put(errBuff, errBuffSize, "Unknown data source driver '" + name + "'\n");
        return CVN_FAILED;
    }
    // Searched before the load, so a full table does not bring in a library for nothing. The
    // lowest free slot wins: after connection 0 is closed, the next connect gets 0 again.
    auto free_link =
        std::find_if(Links().begin(), Links().end(), [](const Link& l) { return !l.driver; });
    if (free_link == Links().end()) {
        Put(errBuff, errBuffSize, "corvane error: no more connections available");
        return CVN_NO_FREE_SLOT;
    }
    // Creates the entry on first use; its handle stays null until a load succeeds.
    Driver& driver = Drivers()[name];
    if (!driver.handle) {
        driver.name = name;
        const std::string path = Folder() + "/lib" + name + ".so";
        // RTLD_NOW makes unresolved symbols fail here and not in a later call. RTLD_LOCAL keeps
        // the driver's exports, which have the same names as ours, out of the lookup of libraries
        // loaded afterwards.
        driver.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!driver.handle) {
            const char* why = dlerror();
            Put(errBuff, errBuffSize, "Cannot load " + path + ": " + (why ? why : "") + "\n");
            return CVN_FAILED;
        }
    }
    // The driver exports CvnConnect under the same name and with the same signature as this
    // function; asking through its handle reaches the driver's version.
    auto* connect = reinterpret_cast<decltype(&CvnConnect)>(dlsym(driver.handle, "CvnConnect"));
    if (!connect) {
        Put(errBuff, errBuffSize, "Routine CvnConnect is not supported by " + name + "\n");
        return CVN_NOT_SUPPORTED;
    }
    int32_t inner = -1;
    // The driver gets the caller's original dllName, not the shortened name, and writes its error
    // text straight into the caller's buffer.
    const int32_t rc = connect(&inner, dllName, connectString, errBuff, errBuffSize);
    if (rc == 0) {
        free_link->driver = &driver;
        free_link->connection = inner;
        if (connection) *connection = static_cast<int32_t>(free_link - Links().begin());
    }
    return rc;
}

// Written out because the slot must be given back whatever the driver answers: after an error code
// the number is invalid too. A driver without the routine counts as success, and its library stays
// loaded for the next connect.
CVN_EXPORT int32_t CvnDisconnect(int32_t connection, char* errBuff, int32_t errBuffSize) {
    Link* link = Find(connection);
    if (!link) return InvalidHandle(connection, errBuff, errBuffSize);
    auto* routine = reinterpret_cast<decltype(&CvnDisconnect)>(Routine(*link, "CvnDisconnect"));
    const int32_t rc = routine ? routine(link->connection, errBuff, errBuffSize) : 0;
    *link = Link{};
    return rc;
}

// CVN_FORWARD uses the parameter names connection, errBuff and errBuffSize, so each function using
// it must have them. It takes the pointer type from our own declaration, so the driver's routine
// must have exactly the same signature.
CVN_EXPORT int32_t CvnQConnection(int32_t connection, char* description, int32_t size, CVN_ERR) {
    CVN_FORWARD(CvnQConnection, description, size);
}

CVN_EXPORT int32_t CvnQInternalCode(int32_t connection, char* errBuff, int32_t errBuffSize) {
    Link* link = Find(connection);
    if (!link) {
        // A bad number answers 0 here and not CVN_BAD_HANDLE; the reason is found only in the
        // error buffer.
        InvalidHandle(connection, errBuff, errBuffSize);
        return 0;
    }
    auto* routine =
        reinterpret_cast<decltype(&CvnQInternalCode)>(Routine(*link, "CvnQInternalCode"));
    if (!routine) return Unsupported(*link, "CvnQInternalCode", errBuff, errBuffSize);
    return routine(link->connection, errBuff, errBuffSize);
}

// CVN_FORWARD puts its arguments between two commas and so needs at least one; this routine has
// none and spells the steps out.
CVN_EXPORT int32_t CvnResetConnection(int32_t connection, char* errBuff, int32_t errBuffSize) {
    Link* link = Find(connection);
    if (!link) return InvalidHandle(connection, errBuff, errBuffSize);
    auto* routine =
        reinterpret_cast<decltype(&CvnResetConnection)>(Routine(*link, "CvnResetConnection"));
    if (!routine) return Unsupported(*link, "CvnResetConnection", errBuff, errBuffSize);
    return routine(link->connection, errBuff, errBuffSize);
}

// The transaction steps take no argument but the connection.
#define CVN_FORWARD_BARE(NAME)                                                \
    Link* link = Find(connection);                                            \
    if (!link) return InvalidHandle(connection, errBuff, errBuffSize);        \
    auto* routine = reinterpret_cast<decltype(&NAME)>(Routine(*link, #NAME)); \
    if (!routine) return Unsupported(*link, #NAME, errBuff, errBuffSize);     \
    return routine(link->connection, errBuff, errBuffSize)

// No transaction state is kept in this library, so whether a begin, commit or rollback fits the
// current state is left to the driver.
CVN_EXPORT int32_t CvnBeginTransaction(int32_t connection, CVN_ERR) {
    CVN_FORWARD_BARE(CvnBeginTransaction);
}

CVN_EXPORT int32_t CvnCommitTransaction(int32_t connection, CVN_ERR) {
    CVN_FORWARD_BARE(CvnCommitTransaction);
}

CVN_EXPORT int32_t CvnRollbackTransaction(int32_t connection, CVN_ERR) {
    CVN_FORWARD_BARE(CvnRollbackTransaction);
}

// Only the connection number is exchanged. All pointers go through as given, so the driver writes
// nTotal directly and must itself deal with null ones.
CVN_EXPORT int32_t CvnFindObject(int32_t connection, int32_t objType, const CvnNames* names,
                                 const CvnNames* upperNames, const char* docType, int32_t range,
                                 const CvnSearchNode* root, const CvnTimestamp* since,
                                 int32_t* nTotal, int32_t shouldQuery, int32_t limit, CVN_ERR) {
    CVN_FORWARD(CvnFindObject, objType, names, upperNames, docType, range, root, since, nTotal,
                shouldQuery, limit);
}

// This library holds no position between calls; how far a listing has come is known only to the
// driver behind the connection.
CVN_EXPORT int32_t CvnNextSeriesHeader(int32_t connection, CvnNames* names, CvnSeriesText* text,
                                       CvnSeriesInfo* info, CVN_ERR) {
    CVN_FORWARD(CvnNextSeriesHeader, names, text, info);
}

CVN_EXPORT int32_t CvnNextObjectHeader(int32_t connection, int32_t objType, CvnObjectHeader* header,
                                       CVN_ERR) {
    CVN_FORWARD(CvnNextObjectHeader, objType, header);
}

// The series number is not translated, unlike the connection number: it must be one that the same
// driver understands.
CVN_EXPORT int32_t CvnGetSeriesObs(int32_t connection, int32_t seriesNumber, CvnObsRequest* request,
                                   CVN_ERR) {
    CVN_FORWARD(CvnGetSeriesObs, seriesNumber, request);
}

CVN_EXPORT int32_t CvnGetVersionList(int32_t connection, const char* mask, char* list,
                                     int32_t listSize, int32_t* nVersions, CVN_ERR) {
    CVN_FORWARD(CvnGetVersionList, mask, list, listSize, nVersions);
}

// The presence of this routine in a driver also decides what CvnGetWriteable answers, so a
// read-only driver must not export it, not even as a stub.
CVN_EXPORT int32_t CvnPutNewSeries(int32_t connection, const CvnNames* names,
                                   const CvnNewSeriesInfo* info, const CvnSeriesText* text,
                                   int32_t nFields, const CvnObsData* data, CVN_ERR) {
    CVN_FORWARD(CvnPutNewSeries, names, info, text, nFields, data);
}

CVN_EXPORT int32_t CvnModifySeries(int32_t connection, const CvnNames* names,
                                   const CvnSeriesText* text, int32_t nFields,
                                   const CvnObsData* data, int32_t mode, CVN_ERR) {
    CVN_FORWARD(CvnModifySeries, names, text, nFields, data, mode);
}

CVN_EXPORT int32_t CvnDeleteObject(int32_t connection, const CvnNames* names, int32_t objType,
                                   const char* docType, CVN_ERR) {
    CVN_FORWARD(CvnDeleteObject, names, objType, docType);
}

CVN_EXPORT int32_t CvnDeleteSeries(int32_t connection, const CvnNames* names, CVN_ERR) {
    CVN_FORWARD(CvnDeleteSeries, names);
}

CVN_EXPORT int32_t CvnRenameObject(int32_t connection, const CvnNames* names, int32_t objType,
                                   const char* docType, const char* newName, int32_t* count,
                                   CVN_ERR) {
    CVN_FORWARD(CvnRenameObject, names, objType, docType, newName, count);
}

CVN_EXPORT int32_t CvnRenameSeries(int32_t connection, const CvnNames* names, const char* newName,
                                   int32_t* count, CVN_ERR) {
    CVN_FORWARD(CvnRenameSeries, names, newName, count);
}

CVN_EXPORT int32_t CvnRenameVersion(int32_t connection, const char* oldVersion,
                                    const char* newVersion, int32_t* count, CVN_ERR) {
    CVN_FORWARD(CvnRenameVersion, oldVersion, newVersion, count);
}

CVN_EXPORT int32_t CvnPutStructure(int32_t connection, const CvnObjectHeader* header,
                                   const CvnStructureField* fields, CVN_ERR) {
    CVN_FORWARD(CvnPutStructure, header, fields);
}

CVN_EXPORT int32_t CvnGetStructureFields(int32_t connection, int32_t objectNumber, int32_t nFields,
                                         CvnStructureField* fields, CVN_ERR) {
    CVN_FORWARD(CvnGetStructureFields, objectNumber, nFields, fields);
}

CVN_EXPORT int32_t CvnPutDocument(int32_t connection, const CvnObjectHeader* header,
                                  const char* const* lines, CVN_ERR) {
    CVN_FORWARD(CvnPutDocument, header, lines);
}

// The lines are buffers of the caller, passed on without a check of their number or size.
CVN_EXPORT int32_t CvnGetDocumentStrings(int32_t connection, int32_t objectNumber, int32_t nLines,
                                         char** lines, CVN_ERR) {
    CVN_FORWARD(CvnGetDocumentStrings, objectNumber, nLines, lines);
}

CVN_EXPORT int32_t CvnPutList(int32_t connection, const CvnObjectHeader* header,
                              const char* listText, CVN_ERR) {
    CVN_FORWARD(CvnPutList, header, listText);
}

CVN_EXPORT int32_t CvnGetListContents(int32_t connection, int32_t objectNumber, char* listText,
                                      int32_t size, CVN_ERR) {
    CVN_FORWARD(CvnGetListContents, objectNumber, listText, size);
}

CVN_EXPORT int32_t CvnPutMatrix(int32_t connection, const CvnObjectHeader* header,
                                const double* cells, CVN_ERR) {
    CVN_FORWARD(CvnPutMatrix, header, cells);
}

CVN_EXPORT int32_t CvnGetMatrixCells(int32_t connection, int32_t objectNumber, int32_t nRows,
                                     int32_t nCols, double* cells, CVN_ERR) {
    CVN_FORWARD(CvnGetMatrixCells, objectNumber, nRows, nCols, cells);
}

CVN_EXPORT int32_t CvnSqlExec(int32_t connection, const char* statement, CVN_ERR) {
    CVN_FORWARD(CvnSqlExec, statement);
}

CVN_EXPORT int32_t CvnSqlGetRow(int32_t connection, char* row, int32_t size, CVN_ERR) {
    CVN_FORWARD(CvnSqlGetRow, row, size);
}

// 2 (read only) for a driver without writers.
CVN_EXPORT int32_t CvnGetWriteable(int32_t connection, int32_t* writeable, CVN_ERR) {
    // Needs an open connection but makes no call into the driver: the answer follows from the
    // exported names alone.
    Link* link = Find(connection);
    if (!link) return InvalidHandle(connection, errBuff, errBuffSize);
    // No driver runs here to clear the buffer, so an old message is removed by hand.
    Put(errBuff, errBuffSize, "");
    if (writeable) *writeable = Routine(*link, "CvnPutNewSeries") ? 0 : 2;
    return 0;
}

// Goes through our own CvnGetStructureFields, so a driver needs to export only that one, and an
// error text names that routine and not this one.
CVN_EXPORT int32_t CvnGetStructureFields2(int32_t connection, int32_t objectNumber, int32_t nFields,
                                          CvnStructureField* fields, CVN_ERR) {
    return CvnGetStructureFields(connection, objectNumber, nFields, fields, errBuff, errBuffSize);
}

// Served by CvnGetDocumentStrings in the same way, with the same handle check and error codes.
CVN_EXPORT int32_t CvnGetDocumentStrings2(int32_t connection, int32_t objectNumber, int32_t nLines,
                                          char** lines, CVN_ERR) {
    return CvnGetDocumentStrings(connection, objectNumber, nLines, lines, errBuff, errBuffSize);
}

// Static data come from a source this system does not have; nothing is read or written.
CVN_EXPORT int32_t CvnGetStaticData(int32_t, char* result, int32_t resultSize, const char*,
                                    const char*, CVN_ERR) {
    // The result is emptied so a caller that ignores the return code reads an empty text and not
    // old content. The connection number is not looked at, so even an invalid one gets
    // CVN_NOT_SUPPORTED.
    if (result != nullptr && resultSize > 0) result[0] = '\0';
    if (errBuff != nullptr && errBuffSize > 0)
        std::snprintf(errBuff, static_cast<std::size_t>(errBuffSize),
                      "Static data are not available from this data source\n");
    return CVN_NOT_SUPPORTED;
}
// The last text argument has no counterpart in CvnGetStaticData and is dropped; the outcome is the
// same refusal.
CVN_EXPORT int32_t CvnGetStaticDataDated(int32_t connection, char* result, int32_t resultSize,
                                         const char* code, const char* dataType, const char*,
                                         CVN_ERR) {
    return CvnGetStaticData(connection, result, resultSize, code, dataType, errBuff, errBuffSize);
}

}  // extern "C"
