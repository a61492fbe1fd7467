/*
 * Checks which opens of a bank file can stand side by side, and how a new file comes to its name.
 * OpenIn turns a Mode into arguments for BankFile::OpenExisting, and the BankShares fixture gives
 * each test a temporary folder with a SHARED.BNK already in it. Two tests open that file again and
 * again and read the outcome as Ok or Busy; the other two take a NEW.BNK through CreatePrivate and
 * Publish. The locks live as long as the BankFile objects, so scopes and the order of Close calls
 * decide the results.
 */
#include "banks/bank_locks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "banks/bank_file.h"
#include "banks/bank_fixture_test_util.h"

namespace quorin {
namespace {

enum class Mode { Write, Multiple, Read };

// Write passes true and false for the two flags, Multiple true and true, Read false and false.
BankFile OpenIn(const std::string& path, Mode mode, BankFileStatus& status) {
    return BankFile::OpenExisting(path, mode != Mode::Read, status, mode == Mode::Multiple);
}

const char* NameOf(Mode mode) {
    switch (mode) {
        case Mode::Write:
            return "writable";
        case Mode::Multiple:
            return "MULTIPLE";
        case Mode::Read:
            return "read-only";
    }
    return "";
}

class BankShares : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = folder_.File("SHARED.BNK");
        // OpenExisting needs a file that is already there; the zero bytes fill one block of 256
        // bytes.
        std::ofstream(path_) << std::string(256, '\0');
    }
    fixture::TempFolder folder_;
    std::string path_;
};

// Each second open meets a first holder of the file; the locks belong to each open, so the
// same process stands in for two sessions.
TEST_F(BankShares, AnOpenIsAdmittedOnlyWhereEveryHolderSharesWithIt) {
    struct Case {
        Mode first;
        Mode second;
        bool admitted;
    };
    // The order of a pair does not matter: Multiple with Read passes either way round, and Read
    // with Read is the only other pair let in.
    const Case cases[] = {
        {Mode::Write, Mode::Write, false},       {Mode::Write, Mode::Multiple, false},
        {Mode::Write, Mode::Read, false},        {Mode::Multiple, Mode::Write, false},
        {Mode::Multiple, Mode::Multiple, false}, {Mode::Multiple, Mode::Read, true},
        {Mode::Read, Mode::Write, false},        {Mode::Read, Mode::Multiple, true},
        {Mode::Read, Mode::Read, true},
    };
    // Both files of a pair leave scope before the next pair starts; a leftover holder would make
    // the first open there fail its ASSERT.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.first)) + " then " + NameOf(c.second));
        BankFileStatus status = BankFileStatus::Failed;
        BankFile first = OpenIn(path_, c.first, status);
        ASSERT_EQ(status, BankFileStatus::Ok);
        BankFile second = OpenIn(path_, c.second, status);
        EXPECT_EQ(status, c.admitted ? BankFileStatus::Ok : BankFileStatus::Busy);
        EXPECT_EQ(second.IsOpen(), c.admitted);
    }
}

TEST_F(BankShares, ClosingTheHolderAdmitsTheNextWriter) {
    BankFileStatus status = BankFileStatus::Failed;
    BankFile reader = OpenIn(path_, Mode::Read, status);
    BankFile multiple = OpenIn(path_, Mode::Multiple, status);
    ASSERT_TRUE(multiple.IsOpen());
    multiple.Close();
    // The reader still keeps a plain writer out, but not the next MULTIPLE one.
    BankFile refused = OpenIn(path_, Mode::Write, status);
    EXPECT_EQ(status, BankFileStatus::Busy);
    BankFile again = OpenIn(path_, Mode::Multiple, status);
    EXPECT_EQ(status, BankFileStatus::Ok);
    again.Close();
    reader.Close();
    BankFile writer = OpenIn(path_, Mode::Write, status);
    EXPECT_EQ(status, BankFileStatus::Ok);
}

TEST_F(BankShares, ANewFileIsHeldExclusivelyUntilItIsClosed) {
    const std::string path = folder_.File("NEW.BNK");
    BankFileStatus status = BankFileStatus::Failed;
    BankFile created = BankFile::CreatePrivate(path, status);
    ASSERT_EQ(status, BankFileStatus::Ok);
    EXPECT_FALSE(fixture::Exists(path)) << "no name before it is published";
    // Taking the name does not loosen the hold: the reader below is still refused until Close.
    ASSERT_EQ(created.Publish(path), BankFileStatus::Ok);
    BankFile reader = OpenIn(path, Mode::Read, status);
    EXPECT_EQ(status, BankFileStatus::Busy);
    created.Close();
    reader = OpenIn(path, Mode::Read, status);
    EXPECT_EQ(status, BankFileStatus::Ok);
}

TEST_F(BankShares, OfNewFilesPublishedUnderOneNameOnlyTheFirstGetsIt) {
    const std::string path = folder_.File("NEW.BNK");
    BankFileStatus status = BankFileStatus::Failed;
    BankFile first = BankFile::CreatePrivate(path, status);
    BankFile second = BankFile::CreatePrivate(path, status);
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    // The lengths differ so that the size checked at the end tells whose content won: 3 bytes for
    // the first file, 4 for the second.
    const std::uint8_t mine[] = {1, 2, 3};
    const std::uint8_t theirs[] = {7, 8, 9, 10};
    ASSERT_TRUE(first.WriteAt(0, mine));
    ASSERT_TRUE(second.WriteAt(0, theirs));
    EXPECT_EQ(first.Publish(path), BankFileStatus::Ok);
    EXPECT_EQ(second.Publish(path), BankFileStatus::Exists);
    second.Close();
    first.Close();
    // The loser leaves nothing: not its content under the name, nor a file of its own.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NEW.BNK", "SHARED.BNK"}));
    EXPECT_EQ(std::filesystem::file_size(path), sizeof mine);
}

}  // namespace
}  // namespace quorin
