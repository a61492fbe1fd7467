/*
 * Checks how the Txo object builds a line, cuts it at 255 characters and sends it to the console,
 * files and named pipes. The fixture opens an object with three slots and no destination; a test
 * directs it where needed, writes lines, and looks at the slots and at what arrived. Files and
 * sockets belong to the tests and are closed by them or by the fixture, not by the object.
 */
#include "portlib/text_output.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "portlib/runtime_test_util.h"

namespace {

using quorin::test::StdoutCapture;
using quorin::test::TempFolder;

class TextOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TxoObject* handle = nullptr;
        TxoOpen(3, txo.get(), &handle);
        ASSERT_EQ(handle, txo.get());
    }
    void TearDown() override {
        std::uint8_t ignored = 0;
        // Tests that never call OpenFile leave the handle at the -1 it starts with, and nothing is
        // closed.
        if (file.handle >= 0) FilClose(&file, &ignored);
    }
    void OpenFile(std::uint8_t mode = FIL_MODE_REPLACE) {
        FilRecord* out = nullptr;
        std::uint8_t status = 99;
        FilOpen(folder.File("out.txt").c_str(), FIL_KIND_TEXT, 0, 0, 0, mode, 0, &file, &out,
                &status);
        ASSERT_EQ(status, FIL_OK);
    }
    // Takes the length from the object and not from the terminator, so a wrong length shows up in
    // the comparison.
    std::string Line() const {
        return std::string(txo->line, static_cast<std::size_t>(txo->length));
    }

    TempFolder folder;
    FilRecord file{0, 0, 0, 0, -1};
    std::unique_ptr<TxoObject> txo = std::make_unique<TxoObject>();
};

TEST_F(TextOutputTest, TheLineHoldsAtMost255Characters) {
    struct Case {
        void (*append)(TxoObject*);
    };
    const Case cases[] = {
        {[](TxoObject* h) { TxoWStr(h, "0123456789"); }},
        {[](TxoObject* h) { TxoWPad(h, '.', 10); }},
        {[](TxoObject* h) {
            for (int i = 0; i < 10; ++i)
                TxoWChar(h, 'c');
        }},
    };
    for (const Case& c : cases) {
        // Leaves room for 5 characters, while each row tries to add 10.
        TxoWPad(txo.get(), ' ', 250);
        c.append(txo.get());
        EXPECT_EQ(txo->length, 255);
        EXPECT_EQ(txo->line[255], '\0');
        // No destination is directed, so this only empties the line for the next row.
        TxoWLine(txo.get());
        EXPECT_EQ(txo->length, 0);
    }
}

TEST_F(TextOutputTest, NumbersAreEncodedIntoTheLine) {
    TxoWSInt(txo.get(), "n=", 42, 5);
    TxoWSReal(txo.get(), " x=", 2.5, -6, 1);
    TxoWInt(txo.get(), -7, 0);
    // A positive width pads on the left, as in "   42", and a negative one on the right, as in
    // "2.5   ". Width 0 adds no padding.
    EXPECT_EQ(Line(), "n=   42 x=2.5   -7");
    TxoWLine(txo.get());
    TxoWPad(txo.get(), ' ', 252);
    TxoWInt(txo.get(), 12345, 0);  // no room: stars rather than cut digits
    EXPECT_EQ(Line().substr(252), "***");
    TxoWLine(txo.get());
    TxoWPad(txo.get(), ' ', 252);
    // "3.25" needs four characters and three are left, so reals turn into stars as well.
    TxoWReal(txo.get(), 3.25, 0, 2);
    EXPECT_EQ(Line().substr(252), "***");
}

TEST_F(TextOutputTest, ALineGoesToEveryDestination) {
    OpenFile();
    StdoutCapture out(folder);
    TxoDirCon(txo.get());
    TxoDirFil(txo.get(), &file);
    TxoWSLine(txo.get(), "first");
    // Slot 0 becomes free while the file stays in slot 1, which is where its status is read at the
    // end.
    TxoKilCon(txo.get());
    TxoWSLine(txo.get(), "second");
    TxoWPage(txo.get());  // no console any more
    TxoDirCon(txo.get());
    TxoWPage(txo.get());
    // "second" is missing because the console was removed before it, and the one form feed comes
    // from the page written after the console was directed again.
    EXPECT_EQ(out.Text(), "first\n\f");
    EXPECT_EQ(folder.Read("out.txt"), "first\nsecond\n");
    EXPECT_EQ(txo->slots[1].status, FIL_OK);
}

TEST_F(TextOutputTest, AFailedWriteIsKeptInItsSlotAndTheOthersGoOn) {
    OpenFile(FIL_MODE_REPLACE);
    FilRecord readOnly{0, 0, 0, 0, -1};
    FilRecord* out = nullptr;
    std::uint8_t status = 99;
    FilOpen(folder.File("out.txt").c_str(), FIL_KIND_TEXT, 0, 0, 0, FIL_MODE_READ, 0, &readOnly,
            &out, &status);
    TxoDirFil(txo.get(), &file);
    // Lines are written from the last slot to the first, so the failing record in slot 1 comes
    // before the good one. The text in the file shows that the loop went on after the failure.
    TxoDirFil(txo.get(), &readOnly);
    TxoWSLine(txo.get(), "kept");
    EXPECT_EQ(txo->slots[0].status, FIL_OK);
    EXPECT_EQ(txo->slots[1].status, FIL_SYSTEM_ERROR);
    // This record is local to the test and unknown to TearDown, so it is closed here.
    FilClose(&readOnly, &status);
    EXPECT_EQ(folder.Read("out.txt"), "kept\n");
}

TEST_F(TextOutputTest, SlotsAreTakenAndFreedOncePerDestination) {
    OpenFile();
    TxoDirCon(txo.get());
    TxoDirFil(txo.get(), &file);
    // 5 is just a number to store; no line is written in this test, so no socket is used.
    TxoDirNmp(txo.get(), 5);
    TxoDirCon(txo.get());  // no free slot: nothing
    EXPECT_EQ(txo->slots[0].kind, TXO_CONSOLE);
    EXPECT_EQ(txo->slots[1].kind, TXO_FILE);
    EXPECT_EQ(txo->slots[2].kind, TXO_PIPE);
    TxoKilNmp(txo.get(), 6);  // absent: nothing
    EXPECT_EQ(txo->slots[2].kind, TXO_PIPE);
    TxoKilFil(txo.get(), &file);
    EXPECT_EQ(txo->slots[1].kind, TXO_FREE);
    // The slot freed in the middle is the only one available, so the new pipe takes index 1.
    TxoDirNmp(txo.get(), 7);
    EXPECT_EQ(txo->slots[1].kind, TXO_PIPE);
    EXPECT_EQ(txo->slots[1].socket, 7u);
}

TEST_F(TextOutputTest, ANamedPipeGetsTheLengthThenTheCharacters) {
    std::uint8_t status = 99;
    NmpStartup(&status);
    NmpSocket writer = NMP_NO_SOCKET;
    NmpSocket reader = NMP_NO_SOCKET;
    NmpPair(&writer, &reader, &status);
    ASSERT_EQ(status, 0);
    TxoDirNmp(txo.get(), writer);
    TxoWSLine(txo.get(), "AB");
    // Sends an empty line, which still has its length prefix of two zero bytes.
    TxoWLine(txo.get());
    EXPECT_EQ(txo->slots[0].status, NMP_OK);
    char bytes[8] = {};
    std::int32_t got = 0;
    std::int32_t count = 0;
    // A socket may hand over fewer bytes than asked for, so reading repeats until all six are
    // there: two frames of 4 and 2 bytes.
    while (got < 6) {
        NmpRead(reader, bytes + got, 6 - got, &count, &status);
        ASSERT_EQ(status, NMP_OK);
        got += count;
    }
    // The literal is split because A and B are hexadecimal digits and would be read as part of the
    // escape before them. The explicit 6 keeps the zero bytes from ending the string.
    EXPECT_EQ(std::string(bytes, 6), std::string("\x02\x00"
                                                 "AB\x00\x00",
                                                 6));
    NmpClose(writer, &status);
    NmpClose(reader, &status);
    NmpCleanup(&status);
}

}  // namespace
