// Pipes: the record's byte layout, reads and writes in one process, broken pipes, and the
// hand-over to a started program (its parent's input restored, a second pipe endowed).
#include "portlib/pipes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "portlib/ipc_test_util.h"
#include "portlib/process.h"

namespace quorin::portlib {
namespace {

using testing::ChildProgram;
using testing::FileText;
using testing::TempFolder;
using testing::WaitForLine;

// The status starts at 9, which is neither success nor failure, so a call that never reports is
// noticed.
std::uint8_t Create(IpcPipe& pipe) {
    std::uint8_t status = 9;
    IpcPipe* out = nullptr;
    IpcPipCreate(&pipe, &out, &status);
    EXPECT_EQ(out, &pipe);
    return status;
}

// Closes whatever is still open, whichever end own_end names. Handles of -1 are skipped, so it can
// follow a partial close.
void CloseBoth(IpcPipe& pipe) {
    if (pipe.read_handle >= 0) ::close(pipe.read_handle);
    if (pipe.write_handle >= 0) ::close(pipe.write_handle);
    pipe.read_handle = pipe.write_handle = -1;
}

// Standard input of this test process comes from a file while it lives.
class InputFromFile {
  public:
    // Keeps a duplicate of the real input, then puts the file on descriptor 0, where a program
    // started meanwhile finds it.
    explicit InputFromFile(const std::string& path) : saved_(::dup(STDIN_FILENO)) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~InputFromFile() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    InputFromFile(const InputFromFile&) = delete;
    InputFromFile& operator=(const InputFromFile&) = delete;

  private:
    // Duplicate of the original input; the destructor puts it back on descriptor 0 and closes it.
    int saved_;
};

TEST(PipeRecord, TravelsAsTwelveLittleEndianBytes) {
    IpcPipe pipe;
    pipe.own_end = 1;
    pipe.read_handle = 0x01020304;
    pipe.write_handle = 7;
    std::uint8_t bytes[PipeRecordSize];
    // Filled with 0xEE so that padding bytes the encoder failed to write would show.
    std::memset(bytes, 0xEE, sizeof bytes);
    IpcEncodePipe(pipe, bytes);
    // Flag, three zero bytes, then each handle with its low byte first: 0x01020304 is 4, 3, 2, 1.
    const std::uint8_t expected[PipeRecordSize] = {1, 0, 0, 0, 4, 3, 2, 1, 7, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    const IpcPipe back = IpcDecodePipe(bytes);
    EXPECT_EQ(back.own_end, 1);
    EXPECT_EQ(back.read_handle, 0x01020304);
    EXPECT_EQ(back.write_handle, 7);
}

TEST(Pipes, WriteThenReadGivesTheBytesAndCount) {
    IpcPipe pipe;
    ASSERT_EQ(Create(pipe), 0);
    EXPECT_EQ(pipe.own_end, 0) << "creating leaves the own-end flag alone";
    std::uint8_t status = 9;
    IpcPipWrite(&pipe, "hello", 5, &status);
    EXPECT_EQ(status, 0);
    // The buffer is larger than the message: the read must return with the 5 bytes present instead
    // of waiting for 16.
    char buffer[16] = {};
    std::uint32_t count = 0;
    IpcPipRead(&pipe, buffer, sizeof buffer, &count, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::string(buffer, count), "hello");
    CloseBoth(pipe);
}

TEST(Pipes, CloseShutsOnlyTheOwnEnd) {
    struct Case {
        std::uint8_t own_end;
        bool read_closed;
    };
    for (const Case c : {Case{1, true}, Case{0, false}}) {
        IpcPipe pipe;
        ASSERT_EQ(Create(pipe), 0);
        pipe.own_end = c.own_end;
        // The numbers are kept aside because IpcPipClose overwrites the closed handle with -1.
        const int read_fd = pipe.read_handle;
        const int write_fd = pipe.write_handle;
        std::uint8_t status = 9;
        IpcPipClose(&pipe, &status);
        EXPECT_EQ(status, 0);
        // F_GETFD fails only for the closed end, so the pair of checks shows that one end went and
        // the other stayed.
        EXPECT_EQ(::fcntl(read_fd, F_GETFD) == -1, c.read_closed);
        EXPECT_EQ(::fcntl(write_fd, F_GETFD) == -1, !c.read_closed);
        // Closes the remaining end and leaves both handles at -1, which is what makes the next
        // IpcPipClose fail.
        CloseBoth(pipe);
        IpcPipClose(&pipe, &status);
        EXPECT_EQ(status, 1) << "an end already closed";
    }
}

// Tries both directions. Writing without a reader raises SIGPIPE, whose default action would end
// the whole test program, so reaching the status check already shows that the signal was held
// back.
TEST(Pipes, BrokenPipeIsAFailureNotASignal) {
    IpcPipe pipe;
    ASSERT_EQ(Create(pipe), 0);
    pipe.own_end = 0;
    ::close(pipe.read_handle);
    pipe.read_handle = -1;
    std::uint8_t status = 9;
    IpcPipWrite(&pipe, "x", 1, &status);
    EXPECT_EQ(status, 1);

    IpcPipe other;
    ASSERT_EQ(Create(other), 0);
    ::close(other.write_handle);
    other.write_handle = -1;
    char c;
    // Starts at 7 to show that a failed read resets the count to 0.
    std::uint32_t count = 7;
    IpcPipRead(&other, &c, 1, &count, &status);
    EXPECT_EQ(status, 1) << "the writer has gone";
    EXPECT_EQ(count, 0u);
    CloseBoth(pipe);
    CloseBoth(other);
}

// Each call must report failure for a null record instead of following the pointer.
TEST(Pipes, NullRecordsFail) {
    std::uint8_t status = 9;
    IpcPipCreate(nullptr, nullptr, &status);
    EXPECT_EQ(status, 1);
    IpcPipWrite(nullptr, "x", 1, &status);
    EXPECT_EQ(status, 1);
    std::uint32_t count = 0;
    IpcPipRead(nullptr, nullptr, 1, &count, &status);
    EXPECT_EQ(status, 1);
    IpcPipClose(nullptr, &status);
    EXPECT_EQ(status, 1);
    IpcPipEndow(nullptr, 1, nullptr, &status);
    EXPECT_EQ(status, 1);
}

// Plays both sides in one process: the endowment is sent through `hand` and read back from its
// other end. Twelve bytes fit in the pipe's own buffer, so the write does not wait for the read.
TEST(Pipes, EndowSendsTheRecordAndClosesTheChildsEnd) {
    for (std::uint8_t child_keeps_read : {std::uint8_t{1}, std::uint8_t{0}}) {
        IpcPipe hand;
        IpcPipe other;
        ASSERT_EQ(Create(hand), 0);
        ASSERT_EQ(Create(other), 0);
        // Copied before the endowment, which sets the closed handle in `other` to -1; the record
        // sent must still carry both original numbers.
        const IpcPipe sent = other;
        std::uint8_t status = 9;
        IpcPipEndow(&hand, child_keeps_read, &other, &status);
        ASSERT_EQ(status, 0);
        std::uint8_t bytes[PipeRecordSize];
        ASSERT_TRUE(ReadExactly(hand.read_handle, bytes, PipeRecordSize));
        const IpcPipe got = IpcDecodePipe(bytes);
        EXPECT_EQ(got.read_handle, sent.read_handle);
        EXPECT_EQ(got.write_handle, sent.write_handle);
        if (child_keeps_read != 0) {
            // With the child reading, this process is left with the write end; the branch below
            // checks the reverse.
            EXPECT_EQ(other.own_end, 0);
            EXPECT_EQ(::fcntl(sent.read_handle, F_GETFD), -1);
            EXPECT_NE(::fcntl(sent.write_handle, F_GETFD), -1);
        } else {
            EXPECT_EQ(other.own_end, 1);
            EXPECT_EQ(::fcntl(sent.write_handle, F_GETFD), -1);
            EXPECT_NE(::fcntl(sent.read_handle, F_GETFD), -1);
        }
        CloseBoth(hand);
        CloseBoth(other);
    }
}

TEST(Pipes, InheritRefusesARecordWhoseHandlesAreNotOpenHere) {
    IpcPipe hand;
    ASSERT_EQ(Create(hand), 0);
    IpcPipe bogus;
    // The negative handle alone is enough for a refusal, even if descriptor 100000 were open in
    // this process.
    bogus.read_handle = 100000;
    bogus.write_handle = -5;
    std::uint8_t bytes[PipeRecordSize];
    IpcEncodePipe(bogus, bytes);
    ASSERT_TRUE(WriteAll(hand.write_handle, bytes, PipeRecordSize));
    IpcPipe record;
    std::uint8_t status = 9;
    IpcPipInherit(&hand, &record, 1, nullptr, &status);
    EXPECT_EQ(status, 1);

    // A record cut short by a writer that went away.
    ASSERT_TRUE(WriteAll(hand.write_handle, bytes, 5));
    ::close(hand.write_handle);
    hand.write_handle = -1;
    // The writer had to be closed first: with it open, the read would wait for the missing 7 of
    // the 12 bytes.
    IpcPipInherit(&hand, &record, 1, nullptr, &status);
    EXPECT_EQ(status, 1);
    CloseBoth(hand);
}

// The child's standard input is the pipe: the first 4 bytes are its parent's input
// descriptor, then exactly what the parent wrote afterwards.
TEST(PipeHandOver, ChildReadsFourBytesBeforeWhatTheParentWritesLater) {
    // Mode 0 starts the program detached and still gives it the pipe.
    for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}}) {
        TempFolder folder;
        const std::string out = folder.File("raw.txt");
        IpcPipe pipe;
        ASSERT_EQ(Create(pipe), 0);
        std::uint8_t status = 9;
        IpcSpawnEx(ChildProgram, ("raw " + out).c_str(), "title", mode, &pipe, &status);
        ASSERT_EQ(status, 0) << int(mode);
        EXPECT_EQ(pipe.own_end, 0) << "the parent keeps the write end";
        // Sent after the start, so these bytes come behind the 4-byte descriptor number in the
        // pipe.
        IpcPipWrite(&pipe, "XYZ", 3, &status);
        EXPECT_EQ(status, 0);
        // Closing the write end gives the child its end of the stream. The read end is closed by
        // hand, because IpcPipClose touches only the own end.
        IpcPipClose(&pipe, &status);
        ::close(pipe.read_handle);
        const std::string text = WaitForLine(out);
        ASSERT_NE(text.find("done"), std::string::npos) << text;
        const std::string hex = text.substr(0, text.find('\n'));
        // Two hex digits a byte: 4 bytes of descriptor number and 3 of "XYZ" make 14.
        ASSERT_EQ(hex.size(), 14u) << hex;
        EXPECT_EQ(hex.substr(8), "58595a");
        // Digits 2 to 7 are the upper three bytes; zeros there mean a descriptor number below 256.
        EXPECT_EQ(hex.substr(2, 6), "000000") << "a small descriptor number, little-endian";
    }
}

// The child gets two inputs at once: the pipe, which arrives as its descriptor 0, and the file
// that was the parent's input. The expected lines show that both can be read, each by its own way.
TEST(PipeHandOver, InheritRestoresTheParentsInputAndKeepsThePipe) {
    TempFolder folder;
    const std::string input = folder.File("input.txt");
    { std::ofstream(input) << "line from the parent's input\n"; }
    const std::string out = folder.File("inherit.txt");
    IpcPipe pipe;
    ASSERT_EQ(Create(pipe), 0);
    std::uint8_t status = 9;
    {
        // The file is the input only while the program starts; the real input is back at the end
        // of this block, before anything is written.
        InputFromFile redirected(input);
        IpcSpawn(ChildProgram, ("inherit " + out).c_str(), &pipe, &status);
    }
    ASSERT_EQ(status, 0);
    IpcPipWrite(&pipe, "payload", 7, &status);
    EXPECT_EQ(status, 0);
    IpcPipClose(&pipe, &status);
    ::close(pipe.read_handle);
    EXPECT_EQ(WaitForLine(out),
              "inherit 0 same\n"
              "pipe payload\n"
              "input line from the parent's input\n"
              "close 0\n"
              "done\n");
}

TEST(PipeHandOver, EndowedPipeCarriesDataBackFromTheChild) {
    TempFolder folder;
    const std::string out = folder.File("endow.txt");
    IpcPipe hand;
    IpcPipe second;
    ASSERT_EQ(Create(hand), 0);
    // Created before the program starts, so that the child inherits both ends and the numbers sent
    // later mean the same pipe there.
    ASSERT_EQ(Create(second), 0);
    std::uint8_t status = 9;
    IpcSpawn(ChildProgram, ("endow " + out).c_str(), &hand, &status);
    ASSERT_EQ(status, 0);
    // 0 leaves the child the write end, so this process reads from `second` and its own write end
    // is closed.
    IpcPipEndow(&hand, 0, &second, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(second.own_end, 1);
    // The end of the stream comes only when every write end is closed: ours by the endowment,
    // the child's by its close, and no copy left behind in the child.
    std::string got;
    char buffer[64];
    std::uint32_t count = 0;
    for (;;) {
        IpcPipRead(&second, buffer, sizeof buffer, &count, &status);
        // A failed status is the normal way out: IpcPipRead reports the end of the stream as a
        // failure.
        if (status != 0) break;
        got.append(buffer, count);
    }
    EXPECT_EQ(got, "through the second pipe");
    // "own 0" is the child's side of the same record: it holds the write end.
    EXPECT_EQ(WaitForLine(out),
              "inherit 0 same\n"
              "second 0 own 0\n"
              "write 0\n"
              "done\n");
    IpcPipClose(&second, &status);
    // The parent's own end of `hand` is the write end; its read end is closed by hand below.
    IpcPipClose(&hand, &status);
    ::close(hand.read_handle);
}

TEST(PipeHandOver, ParentWithoutInputLeavesTheChildAnOpenInput) {
    TempFolder folder;
    const std::string out = folder.File("noinput.txt");
    IpcPipe pipe;
    // Created while descriptor 0 is still taken, since a new pipe gets the lowest free numbers and
    // could otherwise become the input itself.
    ASSERT_EQ(Create(pipe), 0);
    std::uint8_t status = 9;
    {
        // The real input is set aside and descriptor 0 left closed during the start, then put
        // back, so that later tests still have an input.
        const int saved = ::dup(STDIN_FILENO);
        ::close(STDIN_FILENO);
        IpcSpawn(ChildProgram, ("raw " + out).c_str(), &pipe, &status);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
    ASSERT_EQ(status, 0);
    IpcPipClose(&pipe, &status);
    ::close(pipe.read_handle);
    const std::string text = WaitForLine(out);
    // Eight zeros are the 4 bytes of descriptor number 0. Nothing follows them, because the write
    // end was closed without sending data.
    EXPECT_EQ(text, "00000000\ndone\n") << "no input is sent as descriptor 0";
}

}  // namespace
}  // namespace quorin::portlib
