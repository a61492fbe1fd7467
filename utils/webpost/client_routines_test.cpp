// The web message client's routines: settings kept owner-only, the bounded text routines, key
// tags, checksums against an independent transcription (testdata/part_checksums.py), the
// entity encoder and the file routines with their failures.
#include "utils/webpost/client_routines.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quorin::utils {
namespace {

namespace fs = std::filesystem;

// Exercises the client's routines by calling them directly and comparing results, output arguments
// and error texts. Tests of plain text, tags, checksums and entities work in memory alone. Those
// that touch the disk share the fixture, which makes a fresh folder for each test and points
// XDG_CONFIG_HOME below it, so settings never reach the user's own. Bytes lends a string's storage
// to the span arguments without copying, so the string must outlive the call; a temporary in the
// same expression does.
std::span<const char> Bytes(const std::string& text) {
    return {text.data(), text.size()};
}

// Each test gets its own folder and its own settings root. The variable belongs to the whole
// process, so TearDown must put it back before another test reads settings.
class ClientFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/webpost_files.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // Copied before setenv runs below, because the pointer from getenv may no longer hold once
        // the environment changes.
        if (config != nullptr) saved_config_ = config;
        setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    }
    void TearDown() override {
        // An empty saved value means the variable was unset or empty at the start; both end as
        // unset.
        if (saved_config_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
        fs::remove_all(folder_);
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before a routine under test opens it.
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder_ / name, std::ios::binary);
        std::ostringstream all;
        // A file that cannot be opened inserts nothing, so Read gives "" for a missing file just
        // as for an empty one.
        all << in.rdbuf();
        return all.str();
    }
    fs::path folder_;
    std::string saved_config_;
};

TEST_F(ClientFiles, SettingsRoundTripInAnOwnerOnlyFile) {
    EXPECT_TRUE(WriteClientSettingsEx("anna", "s3cret", "https://mq.example.org/", 250000,
                                      "/home/anna/mq"));
    // Both groups of settings are written before either is read, so a second write that disturbed
    // the first would show in the checks below.
    EXPECT_TRUE(WriteFtpSettings({"ftp.example.org", "anna", "ftp-pass", "/in", "/tmp/out"}));
    const client_settings read = ReadClientSettings();
    EXPECT_EQ(read.user, "anna");
    EXPECT_EQ(read.password, "s3cret");
    EXPECT_EQ(read.web_location, "https://mq.example.org/");
    EXPECT_EQ(read.max_file_bytes, 250000);
    EXPECT_EQ(read.directory, "/home/anna/mq");
    const ftp_settings ftp = ReadFtpSettings();
    EXPECT_EQ(ftp.server, "ftp.example.org");
    EXPECT_EQ(ftp.password, "ftp-pass");
    EXPECT_EQ(ftp.local_dir, "/tmp/out");
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "config" / "Veltran" / ClientSettingsFile).c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The size is read through nine characters: a longer number is cut.
    EXPECT_TRUE(WriteClientSettingsEx("anna", "", "", 1234567890, ""));
    // Nine places hold eight digits and the closing NUL, so 1234567890 comes back as 12345678.
    EXPECT_EQ(ReadClientSettings().max_file_bytes, 12345678);
    EXPECT_TRUE(WriteClientSettings("", "", ""));
    // The empty user replaces "anna"; an empty argument is stored and does not mean "leave as it
    // was".
    EXPECT_EQ(ReadClientSettings().user, "");
}

TEST(ClientText, BoundedCopiesNeverPassTheBuffer) {
    // Filled without a NUL, so a copy that forgot to end its text would be seen.
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    CopyText(small, "QUARTERLY");
    // Five places take four characters and the NUL.
    EXPECT_STREQ(small, "QUAR");
    CopyText(small, nullptr);
    // A null source counts as empty text and clears what the buffer held.
    EXPECT_STREQ(small, "");
    CopyBytes(small, "AB\0CD", 5);
    // Compared by length, since a string comparison would stop at the NUL in the middle. The copy
    // must carry on past that NUL to reach the C.
    EXPECT_EQ(std::string(small, 4), std::string("AB\0C", 4));
    char joined[8] = "GDP";
    AppendText(joined, ".QUARTER");
    // The eight places already hold three characters and one goes to the NUL, so four of the eight
    // new characters fit.
    EXPECT_STREQ(joined, "GDP.QUA");
    char range[4] = {};
    EXPECT_EQ(CopyRange(range, "ABCDEF", 1, 4), 0) << "four characters and a NUL need five places";
    EXPECT_STREQ(range, "");
    // The start counts from 0: start 1 and length 3 of "ABCDEF" give "BCD", which fills the four
    // places exactly with its NUL.
    EXPECT_EQ(CopyRange(range, "ABCDEF", 1, 3), 1);
    EXPECT_STREQ(range, "BCD");
    EXPECT_EQ(CopyRangeCut(range, "ABCDEF", 1, 5), 4);
    // Five characters were asked for. CopyRange refuses such a request, while this form keeps the
    // three that fit beside the NUL.
    EXPECT_STREQ(range, "BCD");
    char before[4] = {}, after[4] = {};
    // The result is 0 because "VALUE" was cut to "VAL", although "KEY" fitted whole; 1 below means
    // that both halves fitted.
    EXPECT_EQ(SplitAtBounded("KEY=VALUE", before, '=', after), 0);
    EXPECT_STREQ(before, "KEY");
    EXPECT_STREQ(after, "VAL");
    EXPECT_EQ(SplitAtBounded("A=B", before, '=', after), 1);
}

TEST(ClientText, TrimFindSplitAndCase) {
    const struct {
        // The routines change their argument in place and share one signature, so a single table
        // can drive them. The ToUpper row also shows that the bytes of "é" are left as they are.
        void (*routine)(std::string&);
        const char* in;
        const char* out;
    } cases[] = {
        {TrimLeft, "  a b  ", "a b  "},
        {TrimRight, "  a b  ", "  a b"},
        {TrimText, "  a b  ", "a b"},
        {TrimText, "   ", ""},
        {CutAtBlank, "USER anna", "USER"},
        {DropTrailingSlash, "/data/", "/data"},
        {DropTrailingSlash, "C:\\data\\", "C:\\data"},
        {ToUpper, "gdp.q é", "GDP.Q é"},
        {ToLower, "GDP.Q", "gdp.q"},
        {Capitalise, "hELLO wORLD", "Hello world"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, because the routine overwrites it.
        std::string text = c.in;
        c.routine(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_EQ(FindText("ab<N=1>", "<N="), 2);
    EXPECT_EQ(FindText("abc", "x"), -1);
    // The search starts at index 2 and so skips the bar at 1. The result, 3, counts from the start
    // of the text and not from where the search began.
    EXPECT_EQ(FindChar("a|b|c", 2, '|'), 3);
    EXPECT_EQ(FindChar(nullptr, 0, '|'), -1);
    std::string head, tail;
    SplitAt("no-bar", head, '|', tail);
    // Without a separator the whole text goes to the head and the tail is empty.
    EXPECT_EQ(head, "no-bar");
    EXPECT_EQ(tail, "");
}

TEST(ClientTags, KeyValuesAndTheirErrors) {
    std::string value, error;
    EXPECT_EQ(ExtractKeyValue("<N= 42 >", "N=", value, 10, error), 1);
    // The blanks around the value are trimmed from the result.
    EXPECT_EQ(value, "42");
    EXPECT_EQ(ExtractKeyValue("<N= 42 >", "N=", value, 2, error), 0);
    // The needed size counts the raw value " 42 " with both blanks, four characters, so a limit of
    // 2 fails although the trimmed value would be two long.
    EXPECT_EQ(error, "Buffer too small: needed 4, available 2");
    EXPECT_EQ(ExtractKeyValue("<M=1>", "N=", value, 10, error), 0);
    EXPECT_EQ(error, "Cannot find key 'N=' in buffer '<M=1>'");
    EXPECT_EQ(ExtractKeyValue("<N=1", "N=", value, 10, error), 0);
    EXPECT_EQ(error, "Cannot find terminating '>' for key 'N=' in buffer '<N=1'");
}

TEST(ClientChecksum, AgreesWithTheIndependentTranscription) {
    std::ifstream in(QUORIN_PART_CHECKSUMS);
    ASSERT_TRUE(in);
    int rows = 0;
    for (std::string hex, expected; in >> hex >> expected; ++rows) {
        std::string bytes;
        // "-" stands for no bytes: the stream skips blanks, so an empty field could not be read
        // from a row.
        if (hex != "-")
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        EXPECT_EQ(PartChecksum(Bytes(bytes), 1, static_cast<int>(bytes.size())),
                  std::stoi(expected))
            << hex;
    }
    // A file without rows would pass the loop with nothing checked.
    EXPECT_GT(rows, 0);
    // Positions count from 1, so 3 is the "a" and the three bytes are "abc".
    EXPECT_EQ(PartChecksum(Bytes("xxabcxx"), 3, 3), 683);
    // A count that runs past the end is cut to the bytes present: from position 2 of "abc" only
    // "bc" is left, whether 50 or 2 are asked for.
    EXPECT_EQ(PartChecksum(Bytes("abc"), 2, 50), PartChecksum(Bytes("bc"), 1, 2));
}

TEST(ClientEntities, EncoderAndItsLength) {
    const std::string data = "a\xE9\tZ. 7;";
    std::string out;
    EncodeEntities(out, Bytes(data), 1, static_cast<int>(data.size()));
    // Letters, digits, the dot and the blank pass unchanged. The others become their decimal code
    // with at least two digits: 0xE9 is 233, the tab 9 is written "09" and ";" is 59.
    EXPECT_EQ(out, "a&#233;&#09;Z. 7&#59;");
    // The length is computed apart from the encoding and has to agree with it: 1 + 6 + 5 + 4 + 5 =
    // 21 here.
    EXPECT_EQ(EncodedLength(Bytes(data), 1, static_cast<int>(data.size())),
              static_cast<std::int32_t>(out.size()));
    EXPECT_EQ(EncodedLength(Bytes("\xE9"), 1, 1), 6);
    EXPECT_EQ(EncodedLength(Bytes("\t"), 1, 1), 5);
    EXPECT_EQ(EncodedLength(Bytes("a"), 1, 1), 1);
    // Cleared so the next check sees just what the next call wrote, whether the encoder appends or
    // replaces.
    out.clear();
    EncodeEntities(out, Bytes(data), 2, 2);
    EXPECT_EQ(out, "&#233;&#09;");
}

TEST_F(ClientFiles, LengthsPartsChecksumsAndWrites) {
    Write("data.bin", "0123456789");
    bool opened = false;
    // No file has this length, so the 10 below must have been set by the call.
    std::int64_t length = -5;
    std::string error;
    EXPECT_EQ(FileLength("data.bin", folder_.string(), opened, length, error), 0);
    EXPECT_EQ(length, 10);
    // "\" separates as "/" does.
    EXPECT_EQ(FileLength("data.bin", folder_.string() + "\\", opened, length, error), 0);

    std::vector<char> part;
    // The two numbers are the first and last byte, counted from 1 and both included: bytes 3 to 5
    // of "0123456789" are "234".
    EXPECT_EQ(LoadFilePart((folder_ / "data.bin").string(), part, 3, 5, error), 0);
    EXPECT_EQ(std::string(part.begin(), part.end()), "234");
    std::int32_t checksum = 0;
    // Here the numbers are a start and a count, unlike the first and last of LoadFilePart: 3 and 3
    // cover the same "234".
    EXPECT_EQ(FileChecksum("data.bin", folder_.string(), 3, 3, checksum, error), 0);
    EXPECT_EQ(checksum, PartChecksum(Bytes("234"), 1, 3));

    EXPECT_EQ(WriteFilePart("data.bin", folder_.string(), Bytes("ABCDEF"), 4, 6, error), 0);
    // Bytes 4 to 6 are three places, so only "ABC" of the six given is written, and the rest of
    // the file stays as it was.
    EXPECT_EQ(Read("data.bin"), "012ABC6789");
    // A file that does not exist is created.
    EXPECT_EQ(WriteFilePart("new.bin", folder_.string(), Bytes("XY"), 1, 2, error), 0);
    EXPECT_EQ(Read("new.bin"), "XY");
    struct stat info {};
    ASSERT_EQ(::stat((folder_ / "new.bin").c_str(), &info), 0);
    // Only the bits of group and others are tested: a created file must give them nothing.
    EXPECT_EQ(info.st_mode & 0077, 0u);

    EXPECT_EQ(EraseFile("new.bin", folder_.string(), error), 0);
    EXPECT_FALSE(fs::exists(folder_ / "new.bin"));
}

TEST_F(ClientFiles, FailuresReportTheirTexts) {
    Write("empty.bin", "");
    Write("short.bin", "abc");
    const std::string empty = (folder_ / "empty.bin").string();
    const std::string missing = (folder_ / "missing.bin").string();
    std::vector<char> bytes;
    std::string error;
    // An empty file is a failure for LoadFile, with the same code as a missing one; only the error
    // text tells them apart.
    EXPECT_EQ(LoadFile(empty, bytes, error), -16);
    EXPECT_EQ(error, "Length of file " + empty + " is 0");
    EXPECT_EQ(LoadFile(missing, bytes, error), -16);
    EXPECT_EQ(error, "Could not open " + missing + " in loadFile");
    EXPECT_EQ(LoadFilePart((folder_ / "short.bin").string(), bytes, 2, 9, error), -16);
    // Bytes 2 to 9 are eight, but "abc" has just two from position 2 on. A short read fails and
    // reports both counts.
    EXPECT_EQ(error,
              "Error reading file " + (folder_ / "short.bin").string() + " 8 attempted 2 read");
    EXPECT_EQ(EraseFile("missing.bin", folder_.string(), error), -16);
    EXPECT_EQ(error, "Could not erase " + missing);
    bool opened = true;
    std::int64_t length = 0;
    EXPECT_EQ(FileLength("missing.bin", folder_.string(), opened, length, error), 0);
    // FileLength returns 0 for a missing file too; `opened` is what tells the caller. It starts as
    // true so that the change is seen.
    EXPECT_FALSE(opened);
    // A path longer than the routines take is refused, never cut to another file's name.
    const std::string long_name(120, 'n');
    EXPECT_EQ(EraseFile(long_name, folder_.string(), error), -16);
    // WriteFilePart creates a file that is missing, so the failure here comes from the length of
    // the path and not from the file's absence.
    EXPECT_EQ(WriteFilePart(long_name, folder_.string(), Bytes("x"), 1, 1, error), -16);
    std::int32_t checksum = 0;
    EXPECT_EQ(FileChecksum(long_name, folder_.string(), 1, 1, checksum, error), -16);
}

}  // namespace
}  // namespace quorin::utils
