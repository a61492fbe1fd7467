/*
 * Runs the file search, binary file and text file routines against real files in a throwaway
 * folder, checking the results they return and what is left on disk. The fixture gives the tests a
 * known current directory and search settings, so an expected place can be written as a plain
 * string. A test builds a name with Name, lays out files with Folder and WriteFile, calls the
 * routine and reads the outcome back through ReadFile, independently of the handles under test.
 * The search settings, the handle table and the FileSearch results are global, so SetUp and
 * TearDown reset the table and settings around each test. The order of steps inside a test
 * matters, since later steps often reuse a name, file or handle left by earlier ones.
 */
#include "kernel/file_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "banks/bank_locks.h"
#include "kernel/engine_base.h"
#include "kernel/number_text.h"
#include "kernel/output.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh temporary folder, which is also the current directory, with
// APATH, PATH and the FILE PATH setting under its control.
class FileSearchTest : public ::testing::Test {
  protected:
    // Whatever a test may change is saved before it is changed: the current directory and both
    // variables are recorded first, then cleared or replaced. The folder comes last, and root_ is
    // set only once it exists.
    void SetUp() override {
        InitCharTables();
        InitDriveTable();
        Output.settings.PATH.clear();
        saved_cwd_ = fs::current_path();
        SaveVariable("APATH", saved_apath_);
        SaveVariable("PATH", saved_path_);
        ::unsetenv("APATH");
        ::setenv("PATH", "", 1);
        std::string pattern = (fs::temp_directory_path() / "quorin-fs-XXXXXX").string();
        // mkdtemp writes the chosen letters over the six X's in place, so it needs a writable
        // buffer ending in a null byte, which is added by hand because the iterator range leaves
        // it out.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        // Links in the temporary path are resolved here because the tests compare root_ with
        // folders the search derives from the current directory, which the system reports in
        // resolved form. Without this, a linked temporary folder would fail the comparisons.
        root_ = fs::canonical(buffer.data()).string();
        fs::current_path(root_);
    }

    // Open files are closed first, and the process moves out of the temporary folder before that
    // folder is deleted.
    void TearDown() override {
        InitDriveTable();
        Output.settings.PATH.clear();
        fs::current_path(saved_cwd_);
        RestoreVariable("APATH", saved_apath_);
        RestoreVariable("PATH", saved_path_);
        std::error_code ec;
        // Deleting entries needs write and search permission on the folder that holds them, so the
        // owner's rights are added back to the root. The error code overloads keep a failed
        // cleanup from throwing out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // An empty slot records that the variable was unset, which differs from being set to an empty
    // string. The value is copied because a later setenv or unsetenv may invalidate the pointer
    // from getenv.
    static void SaveVariable(const char* name, std::optional<std::string>& slot) {
        const char* value = std::getenv(name);
        if (value) slot = value;
    }
    // Removes a variable that did not exist before the test instead of leaving it behind as an
    // empty one.
    static void RestoreVariable(const char* name, const std::optional<std::string>& slot) {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    // Makes a folder under the temporary root and returns its absolute path with '/'.
    std::string Folder(const std::string& relative) {
        // Parents are created as needed and an existing folder is no error. The closing slash on
        // the result matches the form of filename.directory, so the two compare directly.
        fs::create_directories(fs::path(root_) / relative);
        return root_ + "/" + relative + "/";
    }

    void WriteFile(const std::string& path, const std::string& contents) {
        // An existing file is truncated. The stream closes when the function returns, so the
        // contents are on disk before the routine under test looks at them.
        std::ofstream out(path, std::ios::binary);
        out << contents;
    }

    static std::string ReadFile(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so an expectation of some text
        // also checks that the file exists.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The extension is only a default: a name typed with its own extension keeps it, and a name
    // ending in a dot has none.
    static filename Name(const std::string& text, const char* extension = "DAT") {
        filename f;
        ParseFilename(text, MakeKey8(extension), f);
        return f;
    }

    // Absolute and without a closing slash, so tests add "/" themselves when they compare it with
    // a directory.
    std::string root_;

  private:
    fs::path saved_cwd_;
    // No value here means that the variable was not set when the test began.
    std::optional<std::string> saved_apath_;
    std::optional<std::string> saved_path_;
};

// ------------------------------------------------------------------ names and places

TEST_F(FileSearchTest, FilenameToPathUsesSlashesAndTheTrimmedExtension) {
    // The typed BNK wins over the default DAT, and the drive stays at the front of the path.
    filename f = Name("C:\\DATA\\MYBANK.BNK");
    EXPECT_EQ(FilenameToPath(f), "C:/DATA/MYBANK.BNK");
    // Both kinds of slash separate folders in a typed name and come out as the forward one.
    f = Name("dir\\sub/work", "BNK");
    EXPECT_EQ(FilenameToPath(f), "dir/sub/work.BNK");
    // The closing dot asks for no extension, so DAT is not added and the dot itself is dropped.
    f = Name("plain.");
    EXPECT_EQ(FilenameToPath(f), "plain");
}

// An unset variable and one set to nothing give the same answer, so callers cannot tell them
// apart.
TEST_F(FileSearchTest, GetEnvironmentIsEmptyWhenUnset) {
    ::setenv("QUORIN_TEST_VARIABLE", "value", 1);
    EXPECT_EQ(GetEnvironment("QUORIN_TEST_VARIABLE"), "value");
    ::unsetenv("QUORIN_TEST_VARIABLE");
    EXPECT_EQ(GetEnvironment("QUORIN_TEST_VARIABLE"), "");
}

// None of these folders has to exist, because the list reports where a search would look. PATH is
// set too, but its folder must stay out of the list while APATH has a value.
TEST_F(FileSearchTest, SearchOrderListsEveryPlace) {
    Output.settings.PATH = "p1;p2";
    ::setenv("APATH", "a1:a2", 1);
    ::setenv("PATH", "/never", 1);
    std::string heading;
    // The list mixes ';' and ':' on purpose: both separate entries.
    std::vector<filename> places = FileNotFoundPlaces(Name("x"), true, "l1;l2:l3", heading);
    EXPECT_EQ(heading, " ** Could not find the following file(s): ");
    std::vector<std::string> folders;
    for (const filename& place : places)
        folders.push_back(place.directory);
    // The current directory comes after the first list entry, not before the list or after it. The
    // FILE PATH setting follows the rest of the list, and APATH comes last.
    std::vector<std::string> expected = {"l1/", root_ + "/", "l2/", "l3/",
                                         "p1/", "p2/",       "a1/", "a2/"};
    EXPECT_EQ(folders, expected);

    // Without a search only the first list entry counts, so l2 and the current directory disappear
    // and the heading changes.
    places = FileNotFoundPlaces(Name("x"), false, "l1;l2", heading);
    EXPECT_EQ(heading, " ** Could not create the following (no search) file: ");
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].directory, "l1/");

    // A folder in the name overrides both the list and the request to search, leaving sub/ as the
    // single place.
    places = FileNotFoundPlaces(Name("sub/x"), true, "l1", heading);
    EXPECT_EQ(heading, " ** Could not create the following (directly referenced) file: ");
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].directory, "sub/");
}

TEST_F(FileSearchTest, SearchFindsTheFirstPlaceInOrder) {
    std::string list1 = Folder("list1");
    std::string list2 = Folder("list2");
    std::string option = Folder("option");
    std::string apath = Folder("apath");
    std::string path = Folder("path");
    Output.settings.PATH = option;
    ::setenv("APATH", apath.c_str(), 1);
    ::setenv("PATH", path.c_str(), 1);
    std::string list = list1 + ";" + list2;

    // Each step removes the copy found before, uncovering the next place.
    const std::vector<std::string> order = {list1, root_ + "/", list2, option, apath};
    // A copy is put in all five places at once, so a wrong order shows up as the wrong folder
    // instead of as a missing file.
    for (const std::string& folder : order)
        WriteFile(folder + "x.DAT", folder);
    for (const std::string& folder : order) {
        // The name is built anew for each step because a successful search fills in its directory,
        // and a name with a directory is looked for only there.
        filename f = Name("x");
        ASSERT_TRUE(FindFile(f, list, true)) << folder;
        EXPECT_EQ(f.directory, folder);
        fs::remove(folder + "x.DAT");
    }
    // With APATH set, PATH is not searched.
    WriteFile(path + "x.DAT", "path");
    filename f = Name("x");
    EXPECT_FALSE(FindFile(f, list, true));
    EXPECT_EQ(f.directory, "");  // given back as it was
    // With APATH empty, PATH is.
    ::setenv("APATH", "", 1);
    // The same record can be used again because the failed search left its directory empty.
    EXPECT_TRUE(FindFile(f, list, true));
    EXPECT_EQ(f.directory, path);
}

// A file found through the search path changes only where the record points: the directory is
// filled in, while the drive stays blank and the name stays as typed.
TEST_F(FileSearchTest, FileInSecondApathEntryComesBackWithThatFolder) {
    std::string first = Folder("first");
    std::string second = Folder("second");
    ::setenv("APATH", (first + ":" + second).c_str(), 1);
    WriteFile(second + "series.DAT", "1");
    filename f = Name("series");
    EXPECT_TRUE(FindFile(f, "", true));
    EXPECT_EQ(f.directory, second);
    EXPECT_EQ(f.drive, ' ');
    EXPECT_EQ(f.name, "series");
}

TEST_F(FileSearchTest, WithoutSearchOnlyTheFirstEntryOrTheBareNameIsTried) {
    std::string list1 = Folder("list1");
    std::string list2 = Folder("list2");
    WriteFile(list2 + "x.DAT", "");
    WriteFile(root_ + "/x.DAT", "");
    filename f = Name("x");
    // Copies exist in list2 and in the current directory, yet neither is found: with a list given
    // and no search, only list1 is tried.
    EXPECT_FALSE(FindFile(f, list1 + ";" + list2, false));
    // With an empty list the bare name is tried against the current directory, and the record
    // comes back with that folder's absolute path.
    EXPECT_TRUE(FindFile(f, "", false));
    EXPECT_EQ(f.directory, root_ + "/");
}

TEST_F(FileSearchTest, NameWithFolderIsTriedOnlyThere) {
    Folder("sub");
    // This copy in the current directory is a decoy: finding it for sub/x would mean that the
    // folder in the name was ignored.
    WriteFile(root_ + "/x.DAT", "");
    filename f = Name("sub/x");
    EXPECT_FALSE(FindFile(f, "", true));
    EXPECT_EQ(f.directory, "sub/");
    WriteFile(root_ + "/sub/x.DAT", "");
    EXPECT_TRUE(FindFile(f, "", true));
    // Success replaces the relative sub/ with the absolute folder, whereas the failed try above
    // left it as typed.
    EXPECT_EQ(f.directory, root_ + "/sub/");
}

TEST_F(FileSearchTest, MissingFolderLeavesTheRecordAsGiven) {
    filename f = Name("nowhere/x");
    EXPECT_FALSE(FindFile(f, "", true));
    EXPECT_EQ(f.directory, "nowhere/");
    // Both flags start at the opposite of the expected answer, so the check proves that
    // CheckWritable sets them. Not found together with failed means that the file is absent and
    // cannot be created there either.
    bool failed = false;
    bool found = true;
    CheckWritable(f, true, failed, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(failed);
}

TEST_F(FileSearchTest, DriveLettersAreNeverFound) {
    WriteFile(root_ + "/x.DAT", "data");
    // The three forms cover a drive without a slash, a lower-case drive with a backslash and a
    // drive with a forward slash.
    for (const char* text : {"C:x", "c:\\x", "Z:/x"}) {
        filename f = Name(text);
        EXPECT_FALSE(FindFile(f, "", true)) << text;
        EXPECT_EQ(EraseFile(f), -1) << text;
        // The handle starts as a plausible value and failed as false, so a refusal that forgot to
        // set its outputs would be noticed.
        std::int32_t handle = 1;
        std::int32_t size = 0;
        std::int32_t result = 0;
        bool failed = false;
        OpenBinaryFile(f, "", true, false, false, handle, size, result, failed);
        EXPECT_TRUE(failed) << text;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(handle, NoFileHandle);
        std::string heading;
        // A drive counts as a direct reference, so the heading is the same as for a name with a
        // folder, although a search was asked for.
        FileNotFoundPlaces(f, true, "", heading);
        EXPECT_EQ(heading, " ** Could not create the following (directly referenced) file: ");
    }
    EXPECT_EQ(ReadFile(root_ + "/x.DAT"), "data");
    // A colon is legal in a POSIX file name, so a drive name passed straight to the system could
    // create a file called C:x.DAT here.
    EXPECT_FALSE(fs::exists(root_ + "/C:x.DAT"));
}

TEST_F(FileSearchTest, ExistingFileIsFoundWithoutRegardToCase) {
    Folder("Data");
    WriteFile(root_ + "/Data/Series.dat", "lower");
    // Folder, name and extension all differ in case from what is on disk, so each part of the path
    // has to be matched that way.
    filename f = Name("DATA/SERIES");  // extension DAT
    EXPECT_TRUE(FindFile(f, "", true));
    // The directory comes back in the spelling on disk, Data, not in the typed one.
    EXPECT_EQ(f.directory, root_ + "/Data/");
    std::int32_t handle = 0;
    std::int32_t size = 0;
    std::int32_t result = 0;
    bool failed = true;
    OpenExistingFile(f, "", handle, result, failed, size);
    ASSERT_FALSE(failed);
    EXPECT_EQ(size, 5);
    char buffer[5] = {};
    std::int32_t moved = 0;
    ReadBlock(handle, 5, buffer, true, result, moved);
    EXPECT_EQ(std::string(buffer, 5), "lower");

    // An exact match is preferred.
    WriteFile(root_ + "/Data/SERIES.DAT", "exact");
    OpenExistingFile(f, "", handle, result, failed, size);
    ReadBlock(handle, 5, buffer, true, result, moved);
    EXPECT_EQ(std::string(buffer, 5), "exact");

    EXPECT_EQ(EraseFile(Name("data/series.Dat")), 0);  // erases the case-insensitive match
}

TEST_F(FileSearchTest, FolderWithUnusualCharactersMarksTheNameQuoted) {
    std::string folder = Folder("my dir");
    WriteFile(folder + "x.DAT", "");
    filename f = Name("x");
    ::setenv("APATH", folder.c_str(), 1);
    // The space in "my dir" arrives through APATH, not through the typed name, so the mark has to
    // be set when the search fills in the directory.
    EXPECT_TRUE(FindFile(f, "", true));
    EXPECT_TRUE(f.quoted);
    filename plain = Name("y");
    WriteFile(root_ + "/y.DAT", "");
    EXPECT_TRUE(FindFile(plain, "", true));
    // The folder filled in for y is the temporary root, whose own path depends on the machine, so
    // the expected mark is computed from its characters instead of being fixed.
    EXPECT_EQ(plain.quoted, root_.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                    "$%&@_.-/():") != std::string::npos);
}

// ------------------------------------------------------------------ writability

TEST_F(FileSearchTest, CheckWritableTellsFoundAndCreatable) {
    bool failed = true;
    bool found = true;
    filename f = Name("new");
    // Absent but creatable gives found false and failed false, so failed alone does not tell
    // whether the file exists.
    CheckWritable(f, true, failed, found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(fs::exists(root_ + "/new.DAT"));  // the test file is removed again

    WriteFile(root_ + "/old.DAT", "x");
    f = Name("old");
    CheckWritable(f, true, failed, found);
    EXPECT_TRUE(found);
    EXPECT_FALSE(failed);
}

TEST_F(FileSearchTest, FindWritableFileSettlesAtTheCreatablePlace) {
    bool failed = true;
    bool found = true;
    filename f = Name("out");
    FindWritableFile(f, true, failed, found);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(found);
    // Unlike a plain failed search, this fills in the directory although no file exists, so the
    // caller knows where the file can be created.
    EXPECT_EQ(f.directory, root_ + "/");
    WriteFile(root_ + "/out.DAT", "");
    f = Name("out");
    FindWritableFile(f, true, failed, found);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(found);
}

TEST_F(FileSearchTest, LocateOutputFileFindsExistingOrPlacesNew) {
    std::string list = Folder("banks");
    WriteFile(list + "old.BNK", "bank");
    bool is_new = false;
    bool found = false;
    bool failed = true;
    filename f = Name("old", "BNK");
    LocateOutputFile(f, list, true, false, is_new, found, failed);
    EXPECT_TRUE(found);
    EXPECT_FALSE(is_new);
    EXPECT_FALSE(failed);
    EXPECT_EQ(f.directory, list);

    // Nothing found with search: the first list entry is the place of the new file.
    f = Name("fresh", "BNK");
    LocateOutputFile(f, list, true, false, is_new, found, failed);
    EXPECT_FALSE(found);
    EXPECT_TRUE(is_new);
    EXPECT_FALSE(failed);
    EXPECT_EQ(f.directory, list);

    f = Name("nowhere/fresh", "BNK");
    // The name is reported as new even though its folder does not exist, so is_new alone does not
    // mean that the file can be created; failed has to be checked as well.
    LocateOutputFile(f, "", true, false, is_new, found, failed);
    EXPECT_TRUE(is_new);
    EXPECT_TRUE(failed);
}

// ------------------------------------------------------------------ binary files

TEST_F(FileSearchTest, NewBinaryFileHoldsXButReportsSizeZero) {
    filename f = Name("NewBank", "BNK");
    std::int32_t handle = 0;
    std::int32_t size = -1;
    std::int32_t result = -1;
    bool failed = true;
    OpenBinaryFile(f, "", true, false, false, handle, size, result, failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(result, 0);
    EXPECT_NE(handle, NoFileHandle);
    // The single byte placed in a new file is not counted, so a caller sees it as empty.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ReadFile(root_ + "/NewBank.BNK"), "X");  // created with the name as typed
    // Writing starts at the beginning of the file.
    std::int32_t moved = 0;
    // The two bytes overwrite the placeholder, giving AB. Had the position been left after it, the
    // file would hold XAB.
    WriteBlock(handle, 2, "AB", true, result, moved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(CloseBinaryFile(handle), 0);
    EXPECT_EQ(ReadFile(root_ + "/NewBank.BNK"), "AB");
}

TEST_F(FileSearchTest, ExistingFileThatCannotBeOpenedForWritingIsNeverReplaced) {
    WriteFile(root_ + "/keep.DAT", "precious");
    filename f = Name("keep");
    std::int32_t first = 0;
    std::int32_t size = 0;
    std::int32_t result = 0;
    bool failed = true;
    // This handle stays open as the first writer until it is closed further down, and the second
    // open has to fail because of it.
    OpenBinaryFile(f, "", true, false, false, first, size, result, failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(size, 8);

    // A second writer is kept out; the file must not be created afresh over it.
    filename again = Name("keep");
    std::int32_t second = 0;
    OpenBinaryFile(again, "", true, true, false, second, size, result, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(second, NoFileHandle);
    EXPECT_EQ(ReadFile(root_ + "/keep.DAT"), "precious");
    CloseBinaryFile(first);

    if (::geteuid() != 0) {  // permissions do not stop the superuser
        // The first writer is closed by now, so the missing write permission alone causes this
        // failure. The contents are checked again because an open that fell back to creating the
        // file would destroy them.
        fs::permissions(root_ + "/keep.DAT", fs::perms::owner_read);
        OpenBinaryFile(again, "", true, false, false, second, size, result, failed);
        EXPECT_TRUE(failed);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ReadFile(root_ + "/keep.DAT"), "precious");
    }
}

TEST_F(FileSearchTest, ABankFileHeldBySomeSessionKeepsWritersOut) {
    WriteFile(root_ + "/held.DAT", "bank");
    // The file is opened directly, outside the handle table, to stand in for another session.
    // Holder and opener share one process, so the share has to conflict between separate opens and
    // not merely between processes.
    const int holder = ::open((root_ + "/held.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_TRUE(TakeBankShare(holder, BankShare::DenyWriters));
    filename f = Name("held");
    std::int32_t handle = 0;
    std::int32_t size = 0;
    std::int32_t result = 0;
    bool failed = false;
    OpenBinaryFile(f, "", true, false, false, handle, size, result, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFile(root_ + "/held.DAT"), "bank");
    ::close(holder);
    OpenBinaryFile(f, "", true, false, false, handle, size, result, failed);
    EXPECT_FALSE(failed) << "the lock goes with its holder";
    CloseBinaryFile(handle);
}

TEST_F(FileSearchTest, CreateBinaryFileRefusesAnExistingFileUnlessErasing) {
    WriteFile(root_ + "/exists.DAT", "old");
    filename f = Name("exists");
    std::int32_t handle = 0;
    std::int32_t result = 0;
    bool failed = false;
    // The flag after the list says whether an existing file may be erased. Refusal must leave the
    // old contents untouched, while erasing leaves just the placeholder byte of a new file.
    CreateBinaryFile(f, "", false, handle, result, failed);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadFile(root_ + "/exists.DAT"), "old");

    CreateBinaryFile(f, "", true, handle, result, failed);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(ReadFile(root_ + "/exists.DAT"), "X");
    CloseBinaryFile(handle);
}

TEST_F(FileSearchTest, RecordsCountFromOne) {
    filename f = Name("records");
    std::int32_t handle = 0;
    std::int32_t result = 0;
    bool failed = true;
    CreateBinaryFile(f, "", false, handle, result, failed);
    ASSERT_FALSE(failed);
    // Record 2 of length 4 covers bytes 4 to 7, since record n starts at (n - 1) * length. Writing
    // it before record 1 shows that records may be written in any order. The checked calls answer
    // true on failure.
    EXPECT_FALSE(WriteRecordChecked(handle, 2, 4, "BBBB"));
    EXPECT_EQ(FileSearch.FileCount, 4);
    EXPECT_FALSE(WriteRecordChecked(handle, 1, 4, "AAAA"));
    char buffer[4] = {'?', '?', '?', '?'};
    EXPECT_FALSE(ReadRecordChecked(handle, 2, 4, buffer));
    EXPECT_EQ(std::string(buffer, 4), "BBBB");

    // Starts at a value no call here would produce, to show that a refused read sets the count to
    // 0. Record 0 would begin at byte -4, so it is rejected before the buffer is touched.
    std::int32_t moved = 7;
    ReadRecordAt(handle, 0, 4, true, buffer, result, moved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(std::string(buffer, 4), "BBBB");  // nothing read

    // Past the end: strict reads fail, others answer 0 with the bytes moved.
    EXPECT_TRUE(ReadRecordChecked(handle, 3, 4, buffer));
    EXPECT_EQ(FileSearch.FileResult, -1);
    EXPECT_EQ(FileSearch.FileCount, 0);
    // From byte 6 only two of the four bytes asked for remain, so the lenient read moves 2 and
    // still answers 0.
    SeekFileChecked(handle, 6);
    EXPECT_EQ(FileSearch.FileResult, 0);
    ReadBlock(handle, 4, buffer, false, result, moved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(moved, 2);
    // The previous read left the position at the end, and this call is strict, so it reports
    // failure through FileResult.
    ReadBytes(handle, 4, buffer);
    EXPECT_EQ(FileSearch.FileResult, -1);
    CloseFileChecked(handle);
    EXPECT_EQ(FileSearch.FileResult, 0);
    EXPECT_EQ(ReadFile(root_ + "/records.DAT"), "AAAABBBB");
}

TEST_F(FileSearchTest, HandlesAreReusedAndUnknownHandlesFail) {
    std::vector<std::int32_t> handles;
    for (const char* name : {"a", "b", "c"}) {
        filename f = Name(name);
        std::int32_t handle = 0;
        std::int32_t result = 0;
        bool failed = true;
        CreateBinaryFile(f, "", false, handle, result, failed);
        ASSERT_FALSE(failed);
        handles.push_back(handle);
    }
    // Numbering starts at 1 in each test because SetUp empties the handle table; handle 0 is not
    // given out and is refused below.
    EXPECT_EQ(handles, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(CloseBinaryFile(2), 0);
    // Closing a handle twice is reported as an error and has no effect on handles 1 and 3.
    EXPECT_LT(CloseBinaryFile(2), 0);
    filename f = Name("b");
    std::int32_t handle = 0;
    std::int32_t result = 0;
    bool failed = true;
    std::int32_t size = 0;
    OpenExistingFile(f, "", handle, result, failed, size);
    // The freed number is taken before a higher one, so an old copy of a closed handle may later
    // refer to a different file.
    EXPECT_EQ(handle, 2);
    char byte = 0;
    std::int32_t moved = 0;
    for (std::int32_t bad : {0, -1, 99}) {
        ReadBlock(bad, 1, &byte, true, result, moved);
        EXPECT_LT(result, 0) << bad;
        EXPECT_EQ(moved, 0);
        EXPECT_LT(SeekFile(bad, 0), 0);
    }
    // The handle is valid here, so it is the negative length that is refused.
    ReadBlock(handle, -5, &byte, true, result, moved);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(CommitFile(handle));
    InitDriveTable();  // closes everything
    EXPECT_LT(SeekFile(handle, 0), 0);
}

TEST_F(FileSearchTest, DataFilesSetTheGlobalResult) {
    WriteFile(root_ + "/data.DAT", "12345");
    filename f = Name("data");
    std::int32_t handle = 0;
    bool failed = true;
    OpenDataFileNoCreate(f, false, handle, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(FileSearch.FileResult, 0);
    // Opening leaves the size of the file in FileCount, here the five bytes of 12345. Both globals
    // are overwritten by later calls and must be read at once.
    EXPECT_EQ(FileSearch.FileCount, 5);
    filename missing = Name("missing");
    OpenDataFileNoCreate(missing, false, handle, failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(FileSearch.FileResult, -1);
    EraseFileChecked(f);
    EXPECT_EQ(FileSearch.FileResult, 0);
    // The file is already gone, so erasing it again is a failure, not a silent success.
    EraseFileChecked(f);
    EXPECT_EQ(FileSearch.FileResult, -1);
}

// ------------------------------------------------------------------ text files

TEST_F(FileSearchTest, RewrittenTextFileReplacesTheOldOneOnlyWhenClosed) {
    WriteFile(root_ + "/notes.LST", "old text\n");
    filename f = Name("notes", "LST");
    {
        // The inner block ends the life of the text file before the folder is listed, so anything
        // it left behind would be seen.
        text_file file;
        OpenTextWrite(file, f);
        ASSERT_EQ(FileSearch.FileResult, 0);
        EXPECT_EQ(WriteTextString(file, "new "), 0);
        EXPECT_EQ(WriteTextChar(file, 'x'), 0);
        EXPECT_EQ(WriteTextLine(file), 0);
        // Reading by name still gives the old text after three writes, so the new text is kept
        // elsewhere until the close.
        EXPECT_EQ(ReadFile(root_ + "/notes.LST"), "old text\n");
        EXPECT_EQ(CloseTextFile(file), 0);
    }
    EXPECT_EQ(ReadFile(root_ + "/notes.LST"), "new x\n");
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(root_))
        leftovers.push_back(entry.path().filename().string());
    // The folder holds only the final file, so no temporary copy survives the replacement.
    EXPECT_EQ(leftovers, std::vector<std::string>{"notes.LST"});
}

// A writer that gives up leaves the folder as it found it: the old file whole (also after
// lines were appended to it), or no file.
TEST_F(FileSearchTest, AbandonedTextFileLeavesTheOldFileOrNone) {
    WriteFile(root_ + "/keep.LST", "old text\n");
    filename kept = Name("keep", "LST");
    filename fresh = Name("fresh", "LST");
    text_file file;
    OpenTextWrite(file, kept);
    ASSERT_EQ(FileSearch.FileResult, 0);
    EXPECT_EQ(WriteTextLine(file, "half a new"), 0);
    AbandonTextFile(file);
    EXPECT_EQ(ReadFile(root_ + "/keep.LST"), "old text\n");

    // The first argument asks for appending. The added line goes to the existing file, so giving
    // up has to shorten it to its old length, unlike a rewrite, where the old file was never
    // touched.
    ASSERT_EQ(OpenTextOutput(true, file, kept, ""), 0);
    EXPECT_EQ(WriteTextLine(file, "lines added"), 0);
    AbandonTextFile(file);
    EXPECT_EQ(ReadFile(root_ + "/keep.LST"), "old text\n") << "an abandoned append is cut back";

    OpenTextWrite(file, fresh);
    ASSERT_EQ(FileSearch.FileResult, 0);
    EXPECT_EQ(WriteTextLine(file, "never kept"), 0);
    AbandonTextFile(file);
    // Abandoning already closed the file, and closing it again is harmless and answers 0.
    EXPECT_EQ(CloseTextFile(file), 0);  // nothing is left open

    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(root_))
        leftovers.push_back(entry.path().filename().string());
    // The missing fresh.LST shows that abandoning a new file removes it, since there is no older
    // version to keep.
    EXPECT_EQ(leftovers, std::vector<std::string>{"keep.LST"});
}

TEST_F(FileSearchTest, TextOutputAppendsWhenAskedAndReadsLinesBack) {
    WriteFile(root_ + "/log.LST", "one\r\n");
    filename f = Name("log", "LST");
    text_file file;
    ASSERT_EQ(OpenTextOutput(true, file, f, ""), 0);
    WriteTextLine(file, "two");
    CloseTextFile(file);
    // Appending leaves the old carriage return alone and ends the new line with a bare line feed,
    // so one file may mix both endings.
    EXPECT_EQ(ReadFile(root_ + "/log.LST"), "one\r\ntwo\n");

    OpenTextRead(file, f);
    ASSERT_EQ(FileSearch.FileResult, 0);
    std::string line;
    std::vector<std::string> lines;
    while (ReadTextLine(file, line))
        lines.push_back(line);
    // Both endings are stripped on reading, so callers get the same text whichever one a line had.
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    // The file is still open and read to its end; reopening starts again at the first line without
    // a separate close.
    ReopenTextRead(file, f);
    ASSERT_TRUE(ReadTextLine(file, line));
    EXPECT_EQ(line, "one");
    CloseTextFile(file);

    ASSERT_EQ(OpenTextOutput(false, file, f, ""), 0);
    WriteTextLine(file, "only");
    CloseTextFile(file);
    EXPECT_EQ(ReadFile(root_ + "/log.LST"), "only\n");

    filename fresh = Name("Fresh", "LST");  // a new file: created directly with its name
    // Appending to a file that does not exist is no error: it is created.
    ASSERT_EQ(OpenTextOutput(true, file, fresh, ""), 0);
    WriteTextLine(file, "a");
    CloseTextFile(file);
    EXPECT_EQ(ReadFile(root_ + "/Fresh.LST"), "a\n");
}

TEST_F(FileSearchTest, TextFilesFailCleanly) {
    text_file file;
    filename missing = Name("missing", "LST");
    OpenTextRead(file, missing);
    EXPECT_EQ(FileSearch.FileResult, -1);
    // The text file was not opened, because the open above failed, and reading and writing through
    // it must answer failure instead of stopping the program.
    std::string line = "x";
    EXPECT_FALSE(ReadTextLine(file, line));
    EXPECT_EQ(WriteTextLine(file, "no file"), -1);
    filename nowhere = Name("nowhere/x", "LST");
    EXPECT_EQ(RewriteTextFile(file, nowhere, ""), -1);
    filename drive = Name("C:x", "LST");
    EXPECT_EQ(OpenTextOutput(false, file, drive, ""), -1);
    // After all the failed opens nothing is open, so the close has nothing to do and reports
    // success.
    EXPECT_EQ(CloseTextFile(file), 0);
}

}  // namespace
}  // namespace quorin
