// The file and system requests, sent as raw request items to a real engine process: whole
// text files down and up, file checks and erasing, binary files by id (and ids that are not
// the client's), the system type, and the settings list of request 24.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "server/server_link_test_util.h"

namespace quorin {
namespace {

using fixture::EngineLinkTest;
using fixture::LinkClient;

// The value preset in a count before the reply is read, so a count that never arrived fails its
// check instead of passing as 0. As a number it is 61166, far above the 100 bytes these tests ask
// for at most, and Read also uses it to skip its loop over the bytes.
constexpr std::uint16_t NoWord = 0xEEEE;

// Binary mode keeps CR, LF and 0 bytes exactly as they are on disk. A file that cannot be opened
// reads as an empty string, so a test that depends on the file being there has to check that
// separately.
std::string ReadDiskFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes by length, so 0 bytes inside the contents are kept, and replaces any earlier file. The
// stream is closed when the function returns, so the engine process sees the whole file at the
// next request.
void WriteDiskFile(const std::filesystem::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

// A reply: its items as read, and whether the exchange itself went well.
struct text_reply {
    std::string text;
    // -99 is none of the statuses these tests expect, so a status that was not read does not pass
    // for success or for an expected failure.
    std::int16_t status = -99;
    bool ok = false;
};

struct check_reply {
    std::string path;
    // Neither 0 nor 1, so a flag that never arrived fails whichever of the two values a case
    // expects.
    std::uint8_t found = 0xEE;
    std::uint8_t not_writable = 0xEE;
    std::int16_t status = -99;
    bool ok = false;
};

struct open_reply {
    // A refused open answers id 0; the preset differs from that too, so a missing item is not
    // mistaken for a refusal.
    std::int32_t id = -99;
    std::int16_t status = -99;
    bool ok = false;
};

struct transfer_reply {
    std::uint16_t count = NoWord;
    std::string bytes;
    std::int16_t status = -99;
    bool ok = false;
};

// The file and system requests as a client sends them, item by item.
class FileRequests {
  public:
    // Keeps a reference only, so the client must outlive this object. Each method sends the
    // request code and its items in the order the service reads them, flushes, reads the reply
    // items in the order they are sent and ends with EndOfReply. Changing the order on one side
    // alone shifts every later item of the stream.
    explicit FileRequests(LinkClient& client) : c_(client) {}

    // The size is the client's room for the text. The text comes before the status in the reply,
    // and it is sent even when the status is 1, so it must be read in either case.
    text_reply Download(std::string_view name, std::uint16_t size) {
        RpcSByte(c_.channel, 21);
        c_.SendText(name);
        RpcSWord(c_.channel, size);
        c_.Flush();
        text_reply r;
        r.text = c_.ReceiveText();
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    // Sends two texts in a row, first the name and then the contents. There is no flush here
    // because StatusReply does it before it reads.
    text_reply Upload(std::string_view name, std::string_view contents) {
        RpcSByte(c_.channel, 22);
        c_.SendText(name);
        c_.SendText(contents);
        return StatusReply();
    }
    // The type comes back through the parameter because it precedes the status in the reply; the
    // text of the result stays empty.
    text_reply SystemId(std::int16_t& type) {
        RpcSByte(c_.channel, 25);
        c_.Flush();
        RpcRSInt(c_.channel, &type);
        text_reply r;
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    // With search set the file is looked for along the path, otherwise only where it is named. The
    // default size leaves room for the full paths of these tests; a smaller one cuts the path that
    // comes back.
    check_reply Check(std::string_view path, bool search, std::uint16_t size = 1000) {
        RpcSByte(c_.channel, 26);
        c_.SendText(path);
        RpcSBoolean(c_.channel, search ? 1 : 0);
        RpcSWord(c_.channel, size);
        c_.Flush();
        check_reply r;
        r.path = c_.ReceiveText();
        RpcRBoolean(c_.channel, &r.found);
        // The second flag is the engine's failure flag, so 1 means the file cannot be written.
        RpcRBoolean(c_.channel, &r.not_writable);
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    text_reply Erase(std::string_view path) {
        RpcSByte(c_.channel, 27);
        c_.SendText(path);
        return StatusReply();
    }
    // The id in the reply is the engine's own file handle. It is good only on the channel that
    // opened it, and only until Close.
    open_reply Open(std::string_view path, bool for_writing) {
        RpcSByte(c_.channel, 28);
        c_.SendText(path);
        RpcSBoolean(c_.channel, for_writing ? 1 : 0);
        c_.Flush();
        open_reply r;
        RpcRLInt(c_.channel, &r.id);
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    text_reply Close(std::int32_t id) {
        RpcSByte(c_.channel, 29);
        RpcSLInt(c_.channel, id);
        return StatusReply();
    }
    transfer_reply Read(std::int32_t id, std::uint16_t maximum) {
        RpcSByte(c_.channel, 30);
        RpcSLInt(c_.channel, id);
        RpcSWord(c_.channel, maximum);
        c_.Flush();
        transfer_reply r;
        RpcRWord(c_.channel, &r.count);
        // The bytes follow the count without a length of their own, so exactly that many must be
        // read before the status. The test against NoWord keeps a failed exchange from asking for
        // 61166 bytes that will not come.
        for (std::uint16_t i = 0; i < r.count && r.count != NoWord; ++i) {
            std::uint8_t b = 0;
            RpcRByte(c_.channel, &b);
            r.bytes.push_back(static_cast<char>(b));
        }
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    // The length travels as 16 bits, so at most 65535 bytes may be passed. A longer string would
    // announce fewer bytes than it sends, and the rest would be taken for the next request.
    transfer_reply Write(std::int32_t id, std::string_view bytes) {
        RpcSByte(c_.channel, 31);
        RpcSLInt(c_.channel, id);
        RpcSWord(c_.channel, static_cast<std::uint16_t>(bytes.size()));
        // The cast keeps the bit pattern of characters above 127: 0x80 goes out as 128 even where
        // char is signed.
        for (char b : bytes)
            RpcSByte(c_.channel, static_cast<std::uint8_t>(b));
        c_.Flush();
        transfer_reply r;
        RpcRWord(c_.channel, &r.count);
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }

  private:
    // The shared ending of the requests whose reply is a status alone. It must flush first, since
    // the engine cannot answer items that are still in the client's buffer.
    text_reply StatusReply() {
        c_.Flush();
        text_reply r;
        RpcRSInt(c_.channel, &r.status);
        r.ok = c_.EndOfReply() == RpcOk;
        return r;
    }
    LinkClient& c_;
};

// An engine with its session under way, and the requests of its first client.
class FileServicesTest : public EngineLinkTest {
  protected:
    void SetUp() override {
        EngineLinkTest::SetUp();
        // A skip in the base class only leaves the base SetUp, so without this check the engine
        // would be started for a test that is already skipped.
        if (IsSkipped()) return;
        StartInherited();
        // The first command must succeed before any raw request is sent; a failure here ends the
        // test before its body runs.
        ASSERT_EQ(client.Execute("Query QUORIN;").mode, 0);
    }

    // The engine still answers commands after the requests under test.
    void ExpectSessionGoesOn() {
        // This also shows that the stream is still in step: an item left over from an earlier
        // request or reply would be taken as part of this exchange and spoil it.
        const fixture::execute_reply r = client.Execute("TELL 'still here';");
        EXPECT_EQ(r.status, RpcOk);
        EXPECT_EQ(r.output, "still here\r\n");
    }

    // How many of the engine's descriptors are open on the file.
    int EngineDescriptorsOn(const std::filesystem::path& file) {
        // The links under /proc hold absolute paths, so the name is made absolute before
        // comparing. The file must exist, since canonical throws for a missing one.
        const std::filesystem::path wanted = std::filesystem::canonical(file);
        int n = 0;
        const std::filesystem::path fds = "/proc/" + std::to_string(pid_) + "/fd";
        std::error_code ec;
        // With the error code passed, a folder that cannot be listed gives an empty loop and a
        // count of 0 instead of an exception.
        for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
            std::error_code link_error;
            // A descriptor can be closed between the listing and this read, so a link that fails
            // is passed over. Sockets and pipes have targets that are no file path and so never
            // match.
            const std::filesystem::path target = std::filesystem::read_symlink(entry, link_error);
            if (!link_error && target == wanted) ++n;
        }
        return n;
    }

    FileRequests requests{client};
};

TEST_F(FileServicesTest, DownloadFindsTheFileAlongThePathWithTheListExtension) {
    std::filesystem::create_directory("lists");
    // The three line ends a text file can show: LF, CR LF, and none after the last line, with an
    // empty line between. Each of the four lines must come down with CR LF.
    WriteDiskFile("lists/names.LST", "alpha\nbeta\r\n\ngamma");
    WriteDiskFile("lists/other.txt", "other\n");
    WriteDiskFile("here.LST", "here\n");
    std::filesystem::create_directory("folder.LST");
    ASSERT_EQ(client.Execute("SET FILE PATH 'lists';").mode, 0);
    struct download_case {
        std::string name;
        std::string text;
        std::int16_t status;
    };
    // A name without an extension gets LST: "other" looks for other.LST and fails although
    // other.txt is there, while "here" is found in the working folder although the path names only
    // lists. A folder with a fitting name counts as a failure, not as an empty text.
    const std::vector<download_case> cases = {
        {"names", "alpha\r\nbeta\r\n\r\ngamma\r\n", 0},
        {"names.LST", "alpha\r\nbeta\r\n\r\ngamma\r\n", 0},
        {"other.txt", "other\r\n", 0},
        {"other", "", 1},
        {"here", "here\r\n", 0},
        {"missing", "", 1},
        {"", "", 1},
        {"folder", "", 1},
    };
    for (const download_case& c : cases) {
        const text_reply r = requests.Download(c.name, 1000);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
    }
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, DownloadLargerThanTheSizeIsCutAtTheSize) {
    WriteDiskFile("big.LST", "alpha\nbeta\ngamma\n");
    struct size_case {
        std::uint16_t size;
        std::string text;
    };
    // The text is at most one character shorter than the size: 9 gives the 8 characters "alpha",
    // CR, LF, "b", and 13 cuts between CR and LF. The whole text has 20 characters, so 22 holds
    // all of it. Sizes 0 and 1 leave room for nothing, and a cut text still has status 0.
    const std::vector<size_case> cases = {
        {0, ""},
        {1, ""},
        {4, "alp"},
        {8, "alpha\r\n"},
        {9, "alpha\r\nb"},
        {12, "alpha\r\nbeta"},
        {13, "alpha\r\nbeta\r"},
        {19, "alpha\r\nbeta\r\ngamma"},
        {22, "alpha\r\nbeta\r\ngamma\r\n"},
        {64000, "alpha\r\nbeta\r\ngamma\r\n"},
    };
    for (const size_case& c : cases) {
        const text_reply r = requests.Download("big", c.size);
        ASSERT_TRUE(r.ok) << c.size;
        EXPECT_EQ(r.text, c.text) << c.size;
        EXPECT_EQ(r.status, 0) << c.size;
    }

    // A file far larger than the biggest reply still comes back as one whole reply.
    std::string line(99, 'x');
    // 1000 lines of 99 characters plus LF make 100000 bytes on disk and would make 101000 with CR
    // LF, more than any 16-bit size can ask for.
    std::string large;
    for (int i = 0; i < 1000; ++i)
        large += line + "\n";
    WriteDiskFile("large.LST", large);
    const text_reply r = requests.Download("large", 0xFFFF);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.status, 0);
    // The client asks for 65535, yet the reply stops at 64000: 633 whole lines of 101 characters,
    // which is 63933, and 67 characters of the next.
    ASSERT_EQ(r.text.size(), 64000u);
    EXPECT_EQ(r.text.substr(0, 101), line + "\r\n");
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, UploadEndsLinesAtCrLfAndWritesEveryOtherCharacterAsItIs) {
    struct upload_case {
        std::string name;
        std::string contents;
        std::string file;  // as it is on disk
        std::string disk;
    };
    // In "mixed.txt" the first CR LF begins at the second CR, so the first line is "a" with a CR
    // kept in it; "b" and an empty line follow, and nothing is left after the last CR LF. A text
    // without a closing CR LF gets no line end on disk. The 0 in "zero.txt" ends the text, and its
    // length is given because a plain literal would stop there by itself.
    const std::vector<upload_case> cases = {
        {"two", "a\r\nb", "two.LST", "a\nb"},
        {"lone.txt", "a\nb", "lone.txt", "a\nb"},
        {"cr.txt", "a\rb\r", "cr.txt", "a\rb\r"},
        {"mixed.txt", "a\r\r\nb\r\n\r\n", "mixed.txt", "a\r\nb\n\n"},
        {"empty.txt", "", "empty.txt", ""},
        {"zero.txt", std::string("ab\0cd", 5), "zero.txt", "ab"},
    };
    for (const upload_case& c : cases) {
        const text_reply r = requests.Upload(c.name, c.contents);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(ReadDiskFile(c.file), c.disk) << c.name;
    }

    // An existing file is replaced whole, and what goes up comes down the same.
    WriteDiskFile("old.txt", "a much longer old text\nwith two lines\n");
    // The new text is shorter than the old, so any rest of the old file would show.
    ASSERT_EQ(requests.Upload("old.txt", "new\r\n").status, 0);
    EXPECT_EQ(ReadDiskFile("old.txt"), "new\n");
    // The text comes back the same only because it ends in CR LF; a last line without one would
    // come down with CR LF added.
    EXPECT_EQ(requests.Download("old.txt", 100).text, "new\r\n");

    const text_reply nowhere = requests.Upload("nofolder/x.txt", "a");
    ASSERT_TRUE(nowhere.ok);
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_FALSE(std::filesystem::exists("nofolder"));
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, CheckTellsWhereTheFileIsAndWhetherItCanBeWritten) {
    std::filesystem::create_directory("lists");
    WriteDiskFile("lists/far.LST", "x");
    WriteDiskFile("near.txt", "x");
    ASSERT_EQ(client.Execute("SET FILE PATH 'lists';").mode, 0);
    const std::string here = std::filesystem::canonical(".").string() + "/";
    struct check_case {
        std::string path;
        bool search;
        std::string full;
        std::uint8_t found;
        std::uint8_t not_writable;
    };
    // A file that is found is answered with its full path, one that is not with the name as given
    // plus the extension. "far" shows both, depending on search. A missing file counts as writable
    // when its folder exists, so only the name in "nofolder" has the last flag set.
    const std::vector<check_case> cases = {
        {"near.txt", false, here + "near.txt", 1, 0},
        {"near.txt", true, here + "near.txt", 1, 0},
        {"far", true, here + "lists/far.LST", 1, 0},
        {"far", false, "far.LST", 0, 0},
        {"new", true, "new.LST", 0, 0},
        {"nofolder/new.txt", false, "nofolder/new.txt", 0, 1},
    };
    for (const check_case& c : cases) {
        const check_reply r = requests.Check(c.path, c.search);
        ASSERT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.path, c.full) << c.path << " search " << c.search;
        EXPECT_EQ(r.found, c.found) << c.path << " search " << c.search;
        EXPECT_EQ(r.not_writable, c.not_writable) << c.path << " search " << c.search;
        EXPECT_EQ(r.status, 0) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists("new.LST")) << "a check creates nothing";
    // Size 5 leaves room for 4 characters, as with Download.
    EXPECT_EQ(requests.Check("near.txt", true, 5).path, here.substr(0, 4)) << "cut at the size";

    // The root user may write a file whatever its mode, so the read-only case holds only for other
    // users.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod("near.txt", 0444), 0);
        const check_reply r = requests.Check("near.txt", true);
        EXPECT_EQ(r.found, 1);
        EXPECT_EQ(r.not_writable, 1);
    }
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, EraseRemovesTheFileAndFailsForAMissingOne) {
    WriteDiskFile("gone.LST", "x");
    WriteDiskFile("kept.txt", "x");
    struct erase_case {
        std::string path;
        std::int16_t status;
    };
    // The order matters: the second "gone" fails because the first has removed the file. "kept"
    // stands for kept.LST, which does not exist, so kept.txt must survive.
    const std::vector<erase_case> cases = {
        {"gone", 0},
        {"gone", -1},
        {"kept", -1},
        {"", -1},
    };
    for (const erase_case& c : cases) {
        const text_reply r = requests.Erase(c.path);
        ASSERT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists("gone.LST"));
    EXPECT_TRUE(std::filesystem::exists("kept.txt"));
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, BinaryFileIsWrittenReadBackAndClosed) {
    // The length is given because the first byte is 0. CR LF and bytes above 127 are included,
    // since a binary file must pass them unchanged where a text file would not.
    const std::string bytes = std::string("\0\x01\xff\r\nbinary\x80", 12);
    const open_reply w = requests.Open("data.bin", true);
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.status, 0);
    ASSERT_GT(w.id, 0);
    const transfer_reply written = requests.Write(w.id, bytes);
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(written.count, bytes.size());
    EXPECT_EQ(written.status, 0);
    // A write of no bytes succeeds, so a count of 0 alone is no sign of an error; the status
    // decides.
    const transfer_reply none = requests.Write(w.id, "");
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(requests.Close(w.id).status, 0);
    EXPECT_EQ(ReadDiskFile("data.bin"), bytes);

    const open_reply r = requests.Open("data.bin", false);
    ASSERT_EQ(r.status, 0);
    ASSERT_GT(r.id, 0);
    struct read_case {
        std::uint16_t maximum;
        std::string bytes;
    };
    // The reads continue from one another. Maximum 0 moves nothing, 5 takes the bytes up to the
    // LF, and 100 gets the remaining 7. From then on the count is 0 with status 0, which is how a
    // client knows the end.
    const std::vector<read_case> reads = {
        {0, ""},   {5, bytes.substr(0, 5)}, {100, bytes.substr(5)},
        {100, ""},  // at the end of the file
        {100, ""},
    };
    for (const read_case& c : reads) {
        const transfer_reply t = requests.Read(r.id, c.maximum);
        ASSERT_TRUE(t.ok) << c.maximum;
        EXPECT_EQ(t.count, c.bytes.size()) << c.maximum;
        EXPECT_EQ(t.bytes, c.bytes) << c.maximum;
        EXPECT_EQ(t.status, 0) << c.maximum;
    }
    const transfer_reply refused = requests.Write(r.id, "x");
    ASSERT_TRUE(refused.ok);
    EXPECT_NE(refused.status, 0) << "a file opened for reading takes no bytes";
    EXPECT_EQ(refused.count, 0);
    EXPECT_EQ(requests.Close(r.id).status, 0);
    // Both ids on this file were closed by now, so a descriptor still open here would mean a Close
    // that answered 0 without closing.
    EXPECT_EQ(EngineDescriptorsOn("data.bin"), 0);

    // A file created and closed without a byte written stays empty.
    const open_reply empty = requests.Open("empty.bin", true);
    ASSERT_EQ(empty.status, 0);
    EXPECT_EQ(requests.Close(empty.id).status, 0);
    // The file layer puts one byte into a file it creates; the open service cuts it off again, and
    // without that step one byte would be found here.
    EXPECT_EQ(ReadDiskFile("empty.bin"), "");

    // A file opened for reading is searched for along the path.
    std::filesystem::create_directory("lists");
    WriteDiskFile("lists/far.LST", "far away");
    ASSERT_EQ(client.Execute("SET FILE PATH 'lists';").mode, 0);
    const open_reply far = requests.Open("far", false);
    ASSERT_EQ(far.status, 0);
    EXPECT_EQ(requests.Read(far.id, 100).bytes, "far away");
    EXPECT_EQ(requests.Close(far.id).status, 0);
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, OpenFailsForAMissingFileOrAFolder) {
    std::filesystem::create_directory("folder.LST");
    struct open_case {
        std::string path;
        bool for_writing;
    };
    // "folder" becomes folder.LST, which is a directory and can be opened neither way. An open for
    // writing creates a file but not the folder it is named in.
    const std::vector<open_case> cases = {
        {"missing.bin", false},     {"folder", false}, {"folder", true},
        {"nofolder/new.bin", true}, {"", false},
    };
    for (const open_case& c : cases) {
        const open_reply r = requests.Open(c.path, c.for_writing);
        ASSERT_TRUE(r.ok) << c.path;
        EXPECT_EQ(r.status, 1) << c.path;
        EXPECT_EQ(r.id, 0) << c.path;
    }
    // An open for reading must not leave an empty file behind when it fails.
    EXPECT_FALSE(std::filesystem::exists("missing.bin"));
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, IdsTheClientDidNotOpenAreRefusedAndReachNoEngineFile) {
    // The bytes of the engine's own bank file, taken before the refused requests and compared
    // after them. An empty string would make that comparison worthless, so it is ruled out first.
    const std::string work = ReadDiskFile("WORK.BNK");
    ASSERT_FALSE(work.empty());
    const open_reply mine = requests.Open("mine.bin", true);
    ASSERT_EQ(mine.status, 0);
    const open_reply closed = requests.Open("closed.bin", true);
    ASSERT_EQ(closed.status, 0);
    ASSERT_EQ(requests.Close(closed.id).status, 0);

    // The engine's own files (its banks) hold the small handles; none is the client's.
    std::vector<std::int32_t> ids = {
        0, -1, 1, 2, 3, 4, 5, 6, closed.id, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000)};
    // The client's open file may have one of the small handles listed; requests on that one would
    // rightly succeed.
    std::erase(ids, mine.id);
    for (std::int32_t id : ids) {
        const transfer_reply read = requests.Read(id, 100);
        ASSERT_TRUE(read.ok) << id;
        EXPECT_EQ(read.count, 0) << id;
        EXPECT_NE(read.status, 0) << id;
        // The engine reads all the bytes of a write before it looks at the id, so a refused write
        // leaves nothing in the stream and the next request is read correctly.
        const transfer_reply write = requests.Write(id, "damage");
        ASSERT_TRUE(write.ok) << id;
        EXPECT_EQ(write.count, 0) << id;
        EXPECT_NE(write.status, 0) << id;
        const text_reply close = requests.Close(id);
        ASSERT_TRUE(close.ok) << id;
        EXPECT_NE(close.status, 0) << id;
    }
    EXPECT_EQ(ReadDiskFile("WORK.BNK"), work);
    EXPECT_EQ(requests.Close(mine.id).status, 0);
    // The first Close drops the record of the id, so the second finds no owner and is refused
    // before it reaches the file layer.
    EXPECT_NE(requests.Close(mine.id).status, 0) << "closed once";
    ExpectSessionGoesOn();
    EXPECT_EQ(client.Execute("SERIES X = 1;").mode, 0) << "the WORK bank still works";
}

TEST_F(FileServicesTest, FilesLeftOpenAreClosedWithTheirClientAndAreNoOtherClientsIds) {
    // The first client shares its engine under a port and a key; the second needs both, opening
    // the port first and attaching with the key after.
    std::string port, key;
    ASSERT_EQ(client.Share(port, key), 0);
    LinkClient second;
    ASSERT_TRUE(second.Open(port));
    ASSERT_EQ(second.Attach(key), 0);
    ASSERT_TRUE(second.SetUpSignals());
    FileRequests theirs(second);

    const open_reply left = theirs.Open("left.bin", true);
    ASSERT_EQ(left.status, 0);
    ASSERT_EQ(theirs.Write(left.id, "abc").count, 3);
    const open_reply kept = requests.Open("kept.bin", true);
    ASSERT_EQ(kept.status, 0);
    EXPECT_EQ(EngineDescriptorsOn("left.bin"), 1);

    // The handle is open in the engine, but the record names the second client's channel as its
    // owner, so the first can neither read nor close it. The same holds the other way round for
    // kept.id.
    const transfer_reply stolen = requests.Read(left.id, 100);
    EXPECT_EQ(stolen.count, 0);
    EXPECT_NE(stolen.status, 0);
    EXPECT_NE(requests.Close(left.id).status, 0);
    EXPECT_NE(theirs.Write(kept.id, "x").status, 0);

    EXPECT_EQ(second.Disconnect(), 0);
    // Served after the disconnect, so the client that left is gone by its reply.
    const transfer_reply still = requests.Write(kept.id, "kept");
    EXPECT_EQ(still.count, 4);
    EXPECT_EQ(still.status, 0);
    EXPECT_EQ(EngineDescriptorsOn("left.bin"), 0) << "closed with the client that left it";
    EXPECT_EQ(EngineDescriptorsOn("kept.bin"), 1) << "the other client's file stays open";
    EXPECT_EQ(ReadDiskFile("left.bin"), "abc");
    ExpectSessionGoesOn();
}

TEST_F(FileServicesTest, SystemTypeIsEight) {
    std::int16_t type = -99;
    const text_reply r = requests.SystemId(type);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(r.status, 0);
}

// Request 24 with one entry of another setting, then the idle limit: every value of the
// first entry must be read, whatever its kind, for the reply to come.
TEST_F(FileServicesTest, ConfigSkipsTheValuesOfUnknownSettingsAndAnswersZero) {
    struct config_case {
        std::uint16_t kind;
        std::uint16_t count;
    };
    // A count of 0 must be accepted, and kinds 9 and 0 announce 4 and 1 values of which none are
    // sent. Waiting for those values would use up the next entry instead.
    const std::vector<config_case> cases = {
        {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 0}, {7, 3}, {8, 2}, {9, 4}, {0, 1},
    };
    for (const config_case& c : cases) {
        RpcSByte(client.channel, 24);
        // The number of entries comes first. Each entry is then three words, the setting, the kind
        // and the number of values, followed by the values in the form the kind calls for.
        RpcSWord(client.channel, 2);
        RpcSWord(client.channel, 77);
        RpcSWord(client.channel, c.kind);
        RpcSWord(client.channel, c.count);
        // The kinds differ in the size of a value, so reading one with the wrong kind would shift
        // everything behind it, the second entry included.
        for (std::uint16_t i = 0; i < c.count; ++i) {
            switch (c.kind) {
                case 1:
                    RpcSByte(client.channel, 200);
                    break;
                case 2:
                    RpcSWord(client.channel, 60000);
                    break;
                case 3:
                    RpcSSInt(client.channel, -5);
                    break;
                case 4:
                    RpcSLInt(client.channel, -70000);
                    break;
                case 5:
                    RpcSSReal(client.channel, 1.5f);
                    break;
                case 6:
                    RpcSLReal(client.channel, 2.25);
                    break;
                case 7:
                    RpcSBoolean(client.channel, 1);
                    break;
                case 8:
                    RpcSChar(client.channel, 'q');
                    break;
                default:
                    break;  // an unknown kind carries no values
            }
        }
        // The second entry: setting 1, kind 2, so its values are words, one value, which is 0. It
        // is read correctly only if the first entry was used up exactly.
        RpcSWord(client.channel, 1);
        RpcSWord(client.channel, 2);
        RpcSWord(client.channel, 1);
        RpcSWord(client.channel, 0);
        client.Flush();
        std::uint16_t answer = NoWord;
        RpcRWord(client.channel, &answer);
        EXPECT_EQ(client.EndOfReply(), RpcOk) << "kind " << c.kind;
        EXPECT_EQ(answer, 0) << "kind " << c.kind;
    }
    std::int16_t type = -99;
    // One more plain request after all the cases; a value left unread by any of them would be
    // taken for its request code.
    EXPECT_EQ(requests.SystemId(type).status, 0);
    ExpectSessionGoesOn();
}

}  // namespace
}  // namespace quorin
