// The dialogs library's housekeeping in a settings folder and scratch folder of the test's own:
// the three switches, emptied expressions, the proxy login, the daily cache judged by a clock
// the test sets, the files read back by Python, and the forms' small routines.
#include "addin/fastfetch/library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "addin/common/general.h"
#include "platform/com/variant.h"

namespace addin {
namespace {

namespace fs = std::filesystem;

// Moves the settings, scratch and working folders of the process into one temporary root, so the
// library's real path lookup runs without touching the user's files.
class Library : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array and not
        // a literal.
        char pattern[] = "/tmp/quorin-fflib-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        saved_cwd_ = fs::current_path();
        // Files named without a folder are then looked for in the test's root and not where the
        // test was started.
        fs::current_path(root_);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    }
    void TearDown() override {
        // The working directory is left before the root that contains it is deleted.
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    fs::path Settings(const char* name) const { return root_ / "config" / "Veltran" / name; }
    // Binary mode keeps CR LF as stored, which the cache test compares.
    static std::string Slurp(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Runs the program and returns what it prints, as a second opinion on the file formats. Only
    // standard output is captured, so a failed assert in the script shows up as missing text.
    std::string Python(const std::string& program) const {
        const fs::path script = root_ / "check.py";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before Python starts.
        std::ofstream(script) << program;
        const std::string command = std::string(QUORIN_PYTHON) + " " + script.string();
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        if (pipe == nullptr) return out;
        std::array<char, 256> chunk{};
        while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr)
            out += chunk.data();
        ::pclose(pipe);
        return out;
    }
    fs::path root_, saved_cwd_;
};

TEST_F(Library, SwitchesKeptInTheOptionFile) {
    // No option file exists yet, so these reads cover the missing-file case.
    EXPECT_FALSE(GetMinimize());
    EXPECT_FALSE(GetBanksLocal());
    PutMinimize(true);
    PutBanksLocal(true);
    // Writing false stores a "0", which the Python check below tells apart from a key that was
    // never written.
    PutUpdateSheet(false);
    EXPECT_TRUE(GetMinimize());
    EXPECT_TRUE(GetBanksLocal());
    EXPECT_FALSE(GetUpdateSheet());
    ASSERT_TRUE(fs::exists(Settings(kOptionFile)));
    // Owner-only, as every file holding a login is.
    EXPECT_EQ(fs::status(Settings(kOptionFile)).permissions() &
                  (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    WriteIniString("FastFetch", "Expressions", "GDP,CPI", kOptionFile);
    WriteIniString("FastFetchWeb", "Expressions", "X", kOptionFile);
    ClearExpressions(false);
    // An emptied value reads as the caller's default, so "?" shows that it was cleared, while the
    // web section must still hold its "X".
    EXPECT_EQ(ReadIniString("FastFetch", "Expressions", "?", kOptionFile), "?");
    EXPECT_EQ(ReadIniString("FastFetchWeb", "Expressions", "?", kOptionFile), "X");
    ClearExpressions(true);

    // optionxform is replaced because configparser would lower-case the keys, and interpolation is
    // off so that a percent sign stays plain text.
    const std::string out = Python(
        "import configparser\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(r'" +
        Settings(kOptionFile).string() +
        "')\n"
        "print(c['Excel']['Minimize'], c['Excel']['UpdateSheet'], c['Banks']['Local'],\n"
        "      repr(c['FastFetch']['Expressions']), repr(c['FastFetchWeb']['Expressions']))\n");
    EXPECT_EQ(out, "-1 0 -1 '' ''\n");
}

// The same call is made twice, first with a proxy server named and then without one; only the
// second may empty the login.
TEST_F(Library, ProxyLoginClearedOnlyWithoutAProxyServer) {
    WriteIniString("Proxy", "ProxyURL", "http://proxy:8080", kLiteSettingsFile);
    WriteIniString("Proxy", "Username", "ann", kLiteSettingsFile);
    WriteIniString("Proxy", "Password", "[x]", kLiteSettingsFile);
    ClearFastFetch();
    EXPECT_EQ(ReadIniString("Proxy", "Username", "", kLiteSettingsFile), "ann");
    WriteIniString("Proxy", "ProxyURL", "", kLiteSettingsFile);
    ClearFastFetch();
    EXPECT_EQ(ReadIniString("Proxy", "Username", "gone", kLiteSettingsFile), "gone");
    EXPECT_EQ(ReadIniString("Proxy", "Password", "gone", kLiteSettingsFile), "gone");
    // The key itself stays in the file with an empty value; it is not removed.
    EXPECT_NE(Slurp(Settings(kLiteSettingsFile)).find("Username="), std::string::npos);
}

TEST_F(Library, DailyCacheRefreshedOnANewDay) {
    const std::string banks =
        std::string("BANK1") + '\xff' + "First bank" + '\xff' + "BANK2" + '\xff' + "Second bank";
    int asked = 0;
    // Counts how often the list is really asked for, which is how the test tells a cached answer
    // from a new one.
    auto ask = [&]() {
        ++asked;
        return banks;
    };
    std::time_t now = std::time(nullptr);
    // The clock reads now by reference, so adding to it later moves the library's day.
    auto clock = [&]() { return now; };
    EXPECT_EQ(CachedWebBanks(ask, clock), banks);
    EXPECT_EQ(CachedWebBanks(ask, clock), banks);
    EXPECT_EQ(asked, 1);
    const std::string cache = ScratchFilePath(kCacheFile);
    EXPECT_EQ(cache, (root_ / "run" / "veltran-tmp" / kCacheFile).string());
    EXPECT_EQ(Slurp(cache), banks + "\r\n");
    // One day of 86400 seconds on, the file still carries the real day of its writing and so
    // counts as old.
    now += 86400;
    EXPECT_EQ(CachedWebBanks(ask, clock), banks);
    EXPECT_EQ(asked, 2);

    // The last two bytes, CR LF, are cut off before splitting at 0xFF, or they would stick to the
    // last field.
    const std::string out = Python("data = open(r'" + cache +
                                   "', 'rb').read()\n"
                                   "assert data.endswith(b'\\r\\n')\n"
                                   "print(data[:-2].split(b'\\xff'))\n");
    EXPECT_EQ(out, "[b'BANK1', b'First bank', b'BANK2', b'Second bank']\n");

    ClearFastFetch();
    EXPECT_FALSE(fs::exists(cache));
    // With the file gone, the date check must answer false and the first line must be empty, not
    // fail.
    EXPECT_FALSE(FileIsFromToday(cache));
    EXPECT_EQ(ReadFirstLine(cache), "");
}

// Builds a bank file by hand from two 256-byte records, then shortens or damages it to reach the
// other outcomes.
TEST_F(Library, BankFileDescription) {
    std::array<unsigned char, 512> file{};
    // Stores a number low byte first, the order in which ReadBankFileInfo puts it together.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    // 21 * 512 + 3 * 32 + 15 = 10863, stored as the date of creation.
    put(8, (2001 - 1980) * 512 + 3 * 32 + 15);  // 15 March 2001
    put(32, (2024 - 1980) * 512 + 12 * 32 + 31);
    // The label is in record 2, which starts at byte 256; its length is at offset 8 there and its
    // text at offset 12.
    put(28, 2);
    put(256 + 8, 9);
    std::copy_n("Test bank", 9, &file[256 + 12]);
    std::ofstream(root_ / "t.bnk", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    BankFileInfo info;
    ASSERT_TRUE(ReadBankFileInfo((root_ / "t.bnk").string(), info));
    EXPECT_EQ(info.label, "Test bank");
    EXPECT_EQ(info.created, quorin::com::SerialOfDate(2001, 3, 15));
    EXPECT_EQ(info.updated, quorin::com::SerialOfDate(2024, 12, 31));

    // Zero means that there is no label, so the first record alone is a complete file.
    put(28, 0);
    std::ofstream(root_ / "n.bnk", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), 256);
    ASSERT_TRUE(ReadBankFileInfo((root_ / "n.bnk").string(), info));
    EXPECT_EQ(info.label, "");
    // A label record past the end of the file is a damaged file.
    put(28, 7);
    std::ofstream(root_ / "d.bnk", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), 256);
    // Record 7 would start at byte 6 * 256 = 1536, far beyond the 256 bytes written.
    EXPECT_FALSE(ReadBankFileInfo((root_ / "d.bnk").string(), info));
    EXPECT_FALSE(ReadBankFileInfo((root_ / "none.bnk").string(), info));
}

TEST(LibraryRoutines, KeywordsQuotesFrequenciesPoints) {
    EXPECT_EQ(NormalizeKeywords("\"gross domestic\" AND +product, price"),
              "gross domestic,product,price");
    EXPECT_EQ(NormalizeKeywords("AND and +"), "");
    // A comma inside quotes is kept but looks like a separator in the result, so this phrase and
    // word read as three entries.
    EXPECT_EQ(NormalizeKeywords("\"a,b\" c"), "a,b,c");
    EXPECT_EQ(NormalizeKeywords(""), "");

    EXPECT_EQ(QuoteArgument("  gdp "), "\"gdp\"");
    // Each end is looked at separately: with the opening quote present, only the closing one is
    // added.
    EXPECT_EQ(QuoteArgument("\"gdp"), "\"gdp\"");
    EXPECT_EQ(QuoteArgument("\"gdp\""), "\"gdp\"");
    EXPECT_EQ(QuoteArgument("   "), "\"\"");

    // The bounds are tested by whole hundreds: 599 / 100 is 5 and passes, 600 / 100 is 6 and does
    // not.
    for (int code : {400, 450, 599})
        EXPECT_TRUE(IsDateFrequency(code)) << code;
    for (int code : {0, 100, 200, 300, 600, 700, 701, 800})
        EXPECT_FALSE(IsDateFrequency(code)) << code;

    EXPECT_EQ(MakePointParam(3, 2), 3 + 65536 * 2);
    EXPECT_TRUE(IsValidDateText("1990Q1"));
    // Dashes are not slashes, so this text is accepted without being converted.
    EXPECT_TRUE(IsValidDateText("2001-03-15"));
    // The slash forces a real conversion, which fails because 31 cannot be a month whichever part
    // is read as one.
    EXPECT_FALSE(IsValidDateText("31/31/2001"));
}

}  // namespace
}  // namespace addin
