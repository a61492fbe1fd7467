// The services: boxes and their answers, the common dialog's rules over mixed-case files,
// the clipboard's formats, text extents, the model code page, pictures and help.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/text_codec.h"
#include "platform/ui/ui_test_util.h"

namespace quorin::ui {
namespace {

namespace fs = std::filesystem;
using namespace platform;

// Checks the services against real files in a temporary folder and a scripted driver that plays
// the user. Answers are queued first, then the box, dialog or control runs and takes them in turn,
// and the test compares the result with what the driver recorded. An answer queued too late, or
// one left over, would upset the calls after it. The fixture makes the folder after the base
// set-up and removes it after the base tear-down. Tests that change the code page, the help
// service or the print hook set them back at their end.
class ServicesTest : public testing::UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        char pattern[] = "/tmp/ui_services_XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        UiTest::TearDown();
        // With an error code remove_all reports failure without throwing, so a folder that cannot
        // be removed does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Touch(const std::string& name) {
        // The temporary stream closes at the end of this statement, so the one-byte file is on
        // disk before its path is returned.
        std::ofstream(folder_ / name) << "x";
        return (folder_ / name).string();
    }
    fs::path folder_;
};

TEST_F(ServicesTest, BoxesAnswerWithTheirButtonsCodes) {
    struct Case {
        std::uint32_t style;
        int answer;
    };
    const Case cases[] = {
        {BoxOk | BoxIconInformation, AnswerOk},
        {BoxOkCancel | BoxIconQuestion, AnswerCancel},
        {BoxYesNo | BoxIconWarning, AnswerNo},
        {BoxYesNoCancel | BoxIconError | BoxDefaultButton3, AnswerYes},
    };
    // All four answers are queued before the first box is shown; box n gets answer n.
    for (const Case& c : cases)
        driver().AnswerBox(c.answer);
    for (const Case& c : cases)
        EXPECT_EQ(ShowMessageBox("text", "title", c.style), c.answer);
    ASSERT_EQ(driver().boxes().size(), 4u);
    // The last box has its third button as default yet answered Yes: the scripted answer counts,
    // not the default button.
    EXPECT_EQ(driver().boxes()[3].style, BoxYesNoCancel | BoxIconError | BoxDefaultButton3);
    // The default button of each layout.
    EXPECT_EQ(DefaultAnswer(BoxOkCancel), AnswerOk);
    // The default-button bits pick by position in the layout: the second of OK and Cancel is
    // Cancel, the third of Yes, No and Cancel is Cancel.
    EXPECT_EQ(DefaultAnswer(BoxOkCancel | BoxDefaultButton2), AnswerCancel);
    EXPECT_EQ(DefaultAnswer(BoxYesNoCancel | BoxDefaultButton2), AnswerNo);
    EXPECT_EQ(DefaultAnswer(BoxYesNoCancel | BoxDefaultButton3), AnswerCancel);
    EXPECT_EQ(DefaultAnswer(BoxYesNo), AnswerYes);
}

TEST_F(ServicesTest, FiltersMatchWithoutRegardToCase) {
    Touch("DATA.PNL");
    Touch("other.pnl");
    Touch("Notes.Txt");
    Touch("readme");
    // Descriptions and patterns alternate between the bars, so four parts give two pairs. The
    // blank before the first bar belongs to the description, and the pattern comes out clean of
    // it.
    auto pairs = ParseFilter("Panel Files (*.pnl) |*.pnl|All Files (*.*)|*.*");
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].second, "*.pnl");
    EXPECT_EQ(FilesMatching(folder_.string(), "*.pnl"),
              (std::vector<std::string>{"DATA.PNL", "other.pnl"}));
    // Semicolons separate alternatives; a file needs to match just one, and *.lst finds nothing
    // here.
    EXPECT_EQ(FilesMatching(folder_.string(), "*.TXT;*.lst"),
              std::vector<std::string>{"Notes.Txt"});
    // The pattern *.* takes in readme too, though that name has no dot, hence four files.
    EXPECT_EQ(FilesMatching(folder_.string(), "*.*").size(), 4u);
    EXPECT_TRUE(MatchesPattern("squor32.EXE", "*.exe"));
    // A pattern has to cover the whole name: .exe in the middle is not enough.
    EXPECT_FALSE(MatchesPattern("squor32.exe.bak", "*.exe"));
    EXPECT_TRUE(MatchesPattern("a1.opt", "a?.OPT"));
}

// The flag values the programs pass, over files whose names differ in case from the answer.
TEST_F(ServicesTest, FileDialogsKeepTheirFlagsRules) {
    Touch("Existing.LST");
    // One run of a dialog. The text in what is more than a label: the loop looks for "read-only"
    // in it to decide whether to skip the case, so renaming a case can change what runs.
    struct Case {
        const char* what;
        bool save;
        long flags;
        std::vector<std::string> answers;  // what the user gives, in turn
        std::vector<int> box_answers;      // to the boxes the dialog shows, in turn
        std::string chosen;                // "" for cancelled
        std::vector<std::string> box_texts;
    };
    // A refused name makes the dialog ask again, which is why some cases hold two answers:
    // gone.lst brings up "File not found.", the box is answered OK, and EXISTING.lst is then
    // taken. The dialog only picks names and creates nothing: fresh.lst is accepted in one case
    // and is still missing in the next.
    const std::vector<Case> cases = {
        {"open 6148, present in another case",
         false,
         6148,
         {"existing.lst"},
         {},
         "Existing.LST",
         {}},
        {"open 6148, missing then present",
         false,
         6148,
         {"gone.lst", "EXISTING.lst"},
         {AnswerOk},
         "Existing.LST",
         {"File not found."}},
        {"open 6148, missing folder",
         false,
         6148,
         {"nowhere/x.lst", "existing.lst"},
         {AnswerOk},
         "Existing.LST",
         {"Path does not exist."}},
        {"save 2054, replace refused then new",
         true,
         2054,
         {"EXISTING.LST", "new.lst"},
         {AnswerNo},
         "new.lst",
         {"already exists"}},
        {"save 2054, replace accepted",
         true,
         2054,
         {"existing.lst"},
         {AnswerYes},
         "Existing.LST",
         {"already exists"}},
        {"open 24580, create accepted",
         false,
         24580,
         {"fresh.lst"},
         {AnswerYes},
         "fresh.lst",
         {"Do you want to create it?"}},
        {"open 24580, create refused",
         false,
         24580,
         {"fresh.lst"},
         {AnswerNo},
         "",
         {"Do you want to create it?"}},
        {"save 34822, read-only refused",
         true,
         34822,
         {"locked.lst", "new.lst"},
         {AnswerYes, AnswerOk},
         "new.lst",
         {"already exists", "read-only"}},
        {"open 0, anything goes", false, 0, {"whatever.lst"}, {}, "whatever.lst", {}},
    };
    // The file is made read-only on disk under a capital L, while the case answers locked.lst, so
    // the lookup without regard to case has to come before the permission check.
    std::string locked = Touch("Locked.lst");
    ::chmod(locked.c_str(), 0444);
    // Root may write to a file of mode 0444, so the read-only case cannot be provoked when the
    // tests run as root.
    bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        // The skip comes before anything is queued; otherwise the unused answers would go to the
        // next case.
        if (root && std::string(c.what).find("read-only") != std::string::npos) continue;
        SCOPED_TRACE(c.what);
        // The driver's list of boxes grows over all cases, so each case looks only at those added
        // after this count.
        std::size_t boxes_before = driver().boxes().size();
        for (const auto& a : c.answers)
            driver().AnswerFile(a);
        // The cancel is queued behind the file answers: after the user refuses to create fresh.lst
        // the dialog asks once more, and this ends it.
        if (c.chosen.empty()) driver().CancelFileDialog();
        for (int b : c.box_answers)
            driver().AnswerBox(b);
        CommonDialog dialog;
        dialog.dialog_title = "Select Output Listing File";
        dialog.filter = "Listing Files (*.LST)|*.lst|All Files (*.*)|*.*";
        dialog.init_dir = folder_.string();
        dialog.flags = c.flags;
        dialog.file_name = "";
        if (c.save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        if (c.chosen.empty()) {
            EXPECT_TRUE(dialog.cancelled());
            // A cancelled dialog leaves the file name as it was set before the call, here empty.
            EXPECT_EQ(dialog.file_name, "");
        } else {
            EXPECT_FALSE(dialog.cancelled());
            // The title has the spelling found on disk: existing.lst comes back as Existing.LST. A
            // new name keeps the spelling that was typed.
            EXPECT_EQ(dialog.file_title, c.chosen);
            // The answers are bare names or relative paths, so the full name shows that they were
            // resolved against init_dir.
            EXPECT_EQ(fs::path(dialog.file_name).parent_path(), folder_);
        }
        ASSERT_EQ(driver().boxes().size() - boxes_before, c.box_texts.size());
        for (std::size_t i = 0; i < c.box_texts.size(); ++i) {
            const ShownBox& box = driver().boxes()[boxes_before + i];
            EXPECT_NE(box.text.find(c.box_texts[i]), std::string::npos) << box.text;
            EXPECT_EQ(box.title, "Select Output Listing File");
        }
    }
    // The first request belongs to the first case, which shows that the flags reach the driver
    // unchanged.
    EXPECT_EQ(driver().file_requests().front().flags, 6148);
}

TEST_F(ServicesTest, AFileDialogAddsTheDefaultExtensionAndCancelMayRaise) {
    Touch("SQUOR32.EXE");
    // The answer has no extension: EXE is added to squor32, and the result then finds SQUOR32.EXE
    // on disk.
    driver().AnswerFile("squor32", 1);
    CommonDialog dialog;
    dialog.dialog_title = "Program Engine";
    dialog.filter = "Programs|*.EXE";
    dialog.default_ext = "EXE";
    dialog.init_dir = folder_.string();
    dialog.flags = 6148;
    dialog.ShowOpen();
    EXPECT_EQ(dialog.file_title, "SQUOR32.EXE");
    EXPECT_EQ(dialog.filter_index, 1);
    // The extension equals the default one, so the dialog must not report a different extension.
    EXPECT_EQ(dialog.flags & FileExtensionDifferent, 0);
    driver().CancelFileDialog();
    // With cancel_error set, a cancel arrives as an exception instead of through cancelled()
    // alone.
    dialog.cancel_error = true;
    try {
        dialog.ShowOpen();
        // Reached only when ShowOpen returns without raising.
        FAIL();
    } catch (const UiError& e) {
        EXPECT_EQ(e.code(), ErrorCancelled);
    }
    EXPECT_EQ(dialog.file_title, "SQUOR32.EXE");  // unchanged
}

TEST_F(ServicesTest, PrintFontAndColourDialogsKeepTheirFlags) {
    SetPrintDestinationHook([] { return std::string("lp:office"); });
    PrintSettings pages;
    // These settings are out of order on purpose: no copies, and a page range that runs backwards
    // from 5 to 2.
    pages.copies = 0;
    pages.range = 2;
    pages.from_page = 5;
    pages.to_page = 2;
    pages.orientation = 2;
    driver().AnswerPrint(pages);
    CommonDialog print;
    print.flags = 265;  // selection offered and chosen, no page numbers
    print.ShowPrinter();
    EXPECT_EQ(print.print.range, 0);  // pages are not offered
    // Zero copies are raised to one.
    EXPECT_EQ(print.print.copies, 1);
    EXPECT_EQ(print.print.orientation, 2);
    // The destination comes from the hook, as the scripted settings name none.
    EXPECT_EQ(print.print.destination, "lp:office");
    pages.range = 2;
    driver().AnswerPrint(pages);
    print.flags = 64;
    print.ShowPrinter();
    EXPECT_EQ(print.print.range, 2);
    // With page numbers offered, the range is kept and its ends are swapped, so 5 to 2 becomes 2
    // to 5.
    EXPECT_EQ(print.print.from_page, 2);
    EXPECT_EQ(print.print.to_page, 5);
    // The hook is not tied to a dialog and would otherwise stay in force for later tests.
    SetPrintDestinationHook(nullptr);

    Font chosen;
    chosen.name = "Arial";
    chosen.size = 12;
    chosen.underline = true;
    driver().AnswerFont(chosen, Rgb(0, 128, 0));
    CommonDialog font;
    font.flags = 257;
    font.ShowFont();
    EXPECT_EQ(font.font, chosen);
    EXPECT_EQ(font.color, Rgb(0, 128, 0));
    driver().AnswerFont(chosen, Rgb(0, 0, 255));
    // A fresh dialog, so that the colour of the previous one cannot be mistaken for a result.
    CommonDialog plain;
    plain.flags = FontScreenFonts;  // without effects: no underline, no colour
    plain.ShowFont();
    EXPECT_FALSE(plain.font.underline);
    // The driver answered blue, but without effects that colour is dropped and the initial 0
    // stays.
    EXPECT_EQ(plain.color, 0u);
    driver().CancelDialog();
    plain.ShowColor();
    EXPECT_TRUE(plain.cancelled());
    driver().AnswerColor(Rgb(1, 2, 3));
    plain.ShowColor();
    EXPECT_EQ(plain.color, Rgb(1, 2, 3));
}

TEST_F(ServicesTest, TheClipboardHoldsTextAndTheLinkAtOnce) {
    Clipboard& clip = TheClipboard();
    clip.Clear();
    clip.SetText("QUORIN|Series!GridData", ClipLink);
    // Text without a format goes in beside the link and does not replace it; each format has its
    // own entry until Clear.
    clip.SetText("1\t2\r\n");
    // The length is given because the data holds a zero byte; without it the string would end
    // after four bytes instead of six.
    clip.SetData(ClipPng, std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(clip.GetText(), "1\t2\r\n");
    EXPECT_EQ(clip.GetText(ClipLink), "QUORIN|Series!GridData");
    EXPECT_EQ(clip.GetData(ClipPng).size(), 6u);
    EXPECT_FALSE(clip.HasFormat(ClipRtf));
    clip.Clear();
    EXPECT_FALSE(clip.HasFormat(ClipText));
    EXPECT_FALSE(clip.HasFormat(ClipLink));
    // A text box copies and pastes through it.
    Form& form = App().NewForm("frmClip");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    text.SetText("hello world");
    // Positions count from 0: start 6 and length 5 select "world".
    text.SetSelStart(6);
    text.SetSelLength(5);
    text.Cut();
    EXPECT_EQ(clip.GetText(), "world");
    EXPECT_EQ(text.text(), "hello ");
    text.SetSelStart(0);
    text.Paste();
    EXPECT_EQ(text.text(), "worldhello ");
    // Undo takes back the paste alone; the earlier cut stays done.
    text.Undo();
    EXPECT_EQ(text.text(), "hello ");
    // A password box gives nothing away.
    text.password_char = '*';
    text.SetSelStart(0);
    text.SetSelLength(3);
    // The copy from the password box leaves the clipboard as it was, so "world" from the cut is
    // still there.
    text.Copy();
    EXPECT_EQ(clip.GetText(), "world");
}

TEST_F(ServicesTest, TextExtentsUseTheFixedHeadlessMetrics) {
    Font font;
    font.size = 8.25;
    // At size 8.25 each character counts 83 twips, whatever the letter, so four make 332.
    EXPECT_EQ(TextWidth(font, "abcd"), 4 * 83);
    EXPECT_EQ(TextHeight(font), 198);
    font.size = 10;
    font.bold = true;
    // Bold widens the characters: 110 twips each at size 10.
    EXPECT_EQ(TextWidth(font, "ab"), 2 * 110);
    // A pixel is 15 twips, so a width of 1024 pixels reads as 15360.
    EXPECT_EQ(App().screen_width(), 1024 * 15);
    App().SetScreenPixels(800, 600);
    EXPECT_EQ(App().screen_height(), 600 * 15);
}

TEST_F(ServicesTest, OutsideTextReachesTheModelCodePageWithQuestionMarks) {
    ASSERT_EQ(ModelCodePage(), 1252);
    // Two UTF-8 bytes become the single byte e9, and the three bytes of the euro sign become 80.
    EXPECT_EQ(ToModelText("caf\xc3\xa9 \xe2\x82\xac"), "caf\xe9 \x80");
    // A character that the code page lacks gives one question mark, not one for each of its three
    // bytes; a byte that is not valid UTF-8 does the same below.
    EXPECT_EQ(ToModelText("\xe6\x96\xb0 x"), "? x");
    EXPECT_EQ(ToModelText("bad \xff byte"), "bad ? byte");
    EXPECT_EQ(FromModelText("\xe9"), "\xc3\xa9");
    ASSERT_TRUE(SetModelCodePage(932));
    EXPECT_EQ(ToModelText("\xe6\x96\xb0"), "\x90\x56");  // one character, two bytes
    Form& form = App().NewForm("frmDbcs");
    auto& text = form.Add<TextBox>(ControlKind::TextBox, "txt");
    form.Show();
    // Typed text takes the same route: "a" stays one byte, the second character takes two in code
    // page 932, and the last, which 932 lacks, becomes a question mark.
    driver().Type(text, "a\xe6\x96\xb0\xf0\x9f\x98\x80");
    EXPECT_EQ(text.text(), "a\x90\x56?");
    EXPECT_FALSE(SetModelCodePage(437));
    // The code page outlives the test, and other tests count on 1252.
    ASSERT_TRUE(SetModelCodePage(1252));
}

TEST_F(ServicesTest, HelpGoesToTheInstalledServiceWithTheFocusedContext) {
    std::vector<std::string> calls;
    // The service holds a reference to the local list, so it must be taken out before this test
    // returns.
    SetHelpService([&](const std::string& file, int context) {
        calls.push_back(file + "#" + std::to_string(context));
    });
    SetHelpFile("WQUORIN.HLP");
    Form& form = App().NewForm("frmHelp");
    // The form's context serves controls that have none of their own: F1 in box a reports 15300,
    // while box b reports its own 15310.
    form.help_context_id = 15300;
    auto& a = form.Add(ControlKind::TextBox, "a");
    auto& b = form.Add(ControlKind::TextBox, "b");
    b.help_context_id = 15310;
    form.Show();
    driver().Keys(form, "{F1}");
    form.SetFocus(b);
    driver().Keys(form, "{F1}");
    EXPECT_EQ(calls, (std::vector<std::string>{"WQUORIN.HLP#15300", "WQUORIN.HLP#15310"}));
    SetHelpService(nullptr);
    // With no service installed the call reports false and nothing is added to the list.
    EXPECT_FALSE(ShowHelp(1));
    (void)a;
}

TEST_F(ServicesTest, TheFolderListShowsSubFoldersAndTheDriveListOnlyTheRoot) {
    fs::create_directories(folder_ / "beta");
    fs::create_directories(folder_ / "Alpha" / "inner");
    // A plain file beside the folders, which the folder list must leave out.
    Touch("file.txt");
    Form& form = App().NewForm("frmWorkDir");
    auto& drive = form.Add<DriveList>(ControlKind::DriveList, "drvDrive");
    auto& dirs = form.Add<DirList>(ControlKind::DirList, "dirPath");
    int changes = 0;
    dirs.events.Change = [&changes] { ++changes; };
    dirs.SetPath(folder_.string());
    EXPECT_EQ(dirs.folders(), (std::vector<std::string>{"Alpha", "beta"}));
    form.Show();
    // Index 0 is Alpha, and choosing it goes down into that folder, so the list then shows inner.
    driver().Choose(dirs, 0);
    EXPECT_EQ(dirs.path(), (folder_ / "Alpha").string());
    EXPECT_EQ(dirs.folders(), std::vector<std::string>{"inner"});
    // SetPath and the user's choice raise Change once each.
    EXPECT_EQ(changes, 2);
    // A missing folder raises an error and leaves the path where it was.
    EXPECT_THROW(dirs.SetPath((folder_ / "missing").string()), UiError);
    EXPECT_EQ(dirs.path(), (folder_ / "Alpha").string());
    EXPECT_EQ(drive.drive(), "/");
    // A drive letter is accepted without an error, yet the list still holds a single entry, the
    // root.
    drive.SetDrive("c:");
    EXPECT_THROW(drive.SetDrive("network"), UiError);
    EXPECT_EQ(drive.Get("ListCount"), "1");
}

TEST_F(ServicesTest, MenuShortcutsRunTheirItemsWhereverTheFocusIs) {
    Form& form = App().NewForm("frmMenus");
    form.Add(ControlKind::TextBox, "txt");
    auto& open = form.Add<Menu>(ControlKind::Menu, "mnuOpen");
    // The shortcut is written with a capital O while the keys below send a small one; both must
    // match.
    open.shortcut = "^O";
    auto& help = form.Add<Menu>(ControlKind::Menu, "mnuHelp");
    help.shortcut = "{F2}";
    std::vector<std::string> runs;
    open.events.Click = [&runs] { runs.push_back("open"); };
    help.events.Click = [&runs] { runs.push_back("help"); };
    form.Show();
    // Ctrl+O and F2 run the two menus and are kept from the text box, which has the focus; only
    // the plain "o" is typed into it.
    driver().Keys(form, "^o{F2}o");
    // A disabled item ignores its shortcut, so the second F2 adds no run.
    help.SetEnabled(false);
    driver().Keys(form, "{F2}");
    EXPECT_EQ(runs, (std::vector<std::string>{"open", "help"}));
    EXPECT_EQ(form.Get<TextBox>("txt").text(), "o");
}

// Little fixtures made here: a 2 × 2 picture in each format.
std::string Bmp24() {
    std::string b = "BM";
    // Numbers go in low byte first, as the format requires, whatever the byte order of the
    // machine.
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&b](std::uint32_t v) {
        b.push_back(static_cast<char>(v & 0xff));
        b.push_back(static_cast<char>(v >> 8));
    };
    // The whole file is 70 bytes: 14 of file header, 40 of picture header and 16 of pixels.
    put32(14 + 40 + 16);
    put32(0);
    // The pixels start at byte 54, right after the two headers (14 + 40).
    put32(54);
    put32(40);
    put32(2);
    put32(2);
    put16(1);
    put16(24);
    put32(0);
    // Two rows of 8 bytes: 2 pixels of 3 bytes make 6, padded to 8.
    put32(16);
    put32(0);
    put32(0);
    put32(0);
    put32(0);
    // Bottom row first, blue-green-red, rows padded to four bytes.
    b += std::string("\x00\x00\xff\x00\xff\x00\x00\x00", 8);  // red, green
    b += std::string("\xff\x00\x00\xff\xff\xff\x00\x00", 8);  // blue, white
    return b;
}

TEST_F(ServicesTest, PicturesLoadFromBmpIcoAndPngFiles) {
    std::ofstream(folder_ / "p.bmp", std::ios::binary) << Bmp24();
    Picture bmp;
    ASSERT_TRUE(LoadPicture((folder_ / "p.bmp").string(), bmp));
    EXPECT_EQ(bmp.width, 2);
    // Loaded pixels run from the top row down as alpha, red, green, blue, so the file's second row
    // (blue, white) comes first, and alpha is filled in as ff.
    EXPECT_EQ(bmp.pixels,
              (std::vector<std::uint32_t>{0xff0000ffu, 0xffffffffu, 0xffff0000u, 0xff00ff00u}));

    std::vector<std::uint32_t> rgba = {0xff112233u, 0x80445566u, 0xff000000u, 0x00ffffffu};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    // BGRA names the bytes in memory order, which on a little-endian machine is the 0xAARRGGBB
    // value used in the list above.
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // Without a buffer this call only works out the size; the second call writes into a string of
    // that length.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::string png(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    std::ofstream(folder_ / "p.png", std::ios::binary) << png;
    Picture from_png;
    ASSERT_TRUE(LoadPicture((folder_ / "p.png").string(), from_png));
    // The two pixels compared here are opaque ones.
    EXPECT_EQ(from_png.pixels[0], 0xff112233u);
    EXPECT_EQ(from_png.pixels[2], 0xff000000u);

    // An icon holding that PNG.
    std::string ico("\0\0\1\0\1\0", 6);
    // The directory entry: 2 by 2 pixels, one plane, 32 bits. Its last 8 bytes follow in the loop:
    // the PNG's size, and its offset 22, which is the 6-byte header plus this 16-byte entry.
    ico += std::string("\2\2\0\0\1\0\x20\0", 8);
    for (std::uint32_t v : {static_cast<std::uint32_t>(png.size()), 22u})
        for (int i = 0; i < 4; ++i)
            ico.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    ico += png;
    std::ofstream(folder_ / "p.ico", std::ios::binary) << ico;
    Picture from_ico;
    ASSERT_TRUE(LoadPicture((folder_ / "p.ico").string(), from_ico));
    EXPECT_EQ(from_ico.pixels, from_png.pixels);

    // Damaged files are refused, never read past their end.
    std::string cut = Bmp24().substr(0, 60);
    // Sixty of 70 bytes: both headers are whole, but only 6 of the 16 pixel bytes are there.
    std::ofstream(folder_ / "cut.bmp", std::ios::binary) << cut;
    Picture bad;
    EXPECT_FALSE(LoadPicture((folder_ / "cut.bmp").string(), bad));
    std::string wild = ico.substr(0, 22);
    // Byte 18 is the low byte of the entry's offset (6 + 12), so the picture is said to start at
    // 127 in a file of 22 bytes.
    wild[18] = '\x7f';
    std::ofstream(folder_ / "wild.ico", std::ios::binary) << wild;
    EXPECT_FALSE(LoadPicture((folder_ / "wild.ico").string(), bad));
    // A failed load leaves the target picture empty, with nothing half read.
    EXPECT_TRUE(bad.empty());

    Form& form = App().NewForm("frmPictures");
    auto& box = form.Add<PictureBox>(ControlKind::PictureBox, "pic");
    box.auto_size = true;
    box.LoadFile((folder_ / "p.png").string());
    // With auto_size the box takes the picture's width: 2 pixels of 15 twips make 30.
    EXPECT_EQ(box.width, 30);
    // The control raises an error for a file on which LoadPicture just answers false.
    EXPECT_THROW(box.LoadFile((folder_ / "cut.bmp").string()), UiError);
    box.SetPixels(1, 2, {0x102030u, 0xffffffu});
    // SetPixels takes colours without alpha and makes them opaque: 0x102030 is stored as
    // 0xff102030.
    EXPECT_EQ(box.picture.pixels[0], 0xff102030u);
    // The list must fill the size given: 2 by 2 needs four pixels, and one is refused.
    EXPECT_THROW(box.SetPixels(2, 2, {1u}), UiError);
}

}  // namespace
}  // namespace quorin::ui
