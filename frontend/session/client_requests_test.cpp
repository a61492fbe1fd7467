// The client requests against the real engine: a procedure asks with ACCEPT, the front end
// answers through scripted boxes, file dialogs and frmListSelect, and the procedure's TELL shows
// what the answer and the variables became. Files moved between the two sides are compared byte
// for byte; a program started by EXECUTE writes down the arguments it received.
#include "frontend/session/client_requests.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/session/server_calls.h"
#include "frontend/session/session_test_util.h"
#include "frontend/session/text_routines.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::frontend {
namespace {

namespace fs = std::filesystem;
using testing::ReadWhole;

// Bytes a text-mode copy must not change here: CR LF, lone LF and CR, a NUL, high bytes.
const std::string Payload = std::string("line one\r\nline two\nthree\r") + '\0' + "\xE9\xFF end";

// Replaces the whole file and writes in binary, so the bytes on disk are exactly those given.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Connects the session and gives the engine's variables known values before each test. FN, FD and
// IX start as "none", so a TELL shows whether a request set a variable, set it to empty or left it
// alone.
class RequestTest : public testing::SessionTest {
  protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // checked here before the session is used.
        if (HasFatalFailure()) return;
        ConnectLocal(session_);
        Run("ASSIGN <GLOBAL> FN none;");
        Run("ASSIGN <GLOBAL> FD none;");
        Run("ASSIGN <GLOBAL> IX none;");
        Run("ASSIGN <GLOBAL> ITEMS LITERAL 'A,B,C';");
    }
    // The procedure's ACCEPT asks with `prompt`; its TELL shows the answer (EMPTY when the
    // answer was empty) and the variables the request may set.
    std::string Ask(const std::string& prompt) {
        // A "|" would end the engine's quoted text: "~" keeps it.
        Run("PROCEDURE REQ; ACCEPT TYPE ANY A PROMPT '" + ReplaceAll(prompt, "|", "~|") +
            "' DEFAULT 'EMPTY'; TELL 'A=#A'; TELL 'FN=#FN'; TELL 'FD=#FD'; TELL 'IX=#IX'; END;");
        // Joins the four TELL lines with blanks, which gives the single line that Told builds.
        return ReplaceAll(Run("REQ;"), "\r\n", " ");
    }
    // Arguments left out mean the variable was not touched: Told("B") is "A=B FN=none FD=none
    // IX=none ", with the blank that stands for the last line end.
    static std::string Told(const std::string& a, const std::string& fn = "none",
                            const std::string& fd = "none", const std::string& ix = "none") {
        return "A=" + a + " FN=" + fn + " FD=" + fd + " IX=" + ix + " ";
    }
};

TEST_F(RequestTest, BoxesAnswerWithTheButtonPressedWhateverTheKeysCase) {
    struct box_case {
        const char* prompt;
        int press;
        std::uint32_t buttons;
        const char* answer;
    };
    // Three keys are written in lower or mixed case and must be recognised all the same.
    const box_case cases[] = {
        {"$$YES_NO$Sure?", platform::AnswerYes, platform::BoxYesNo, "Y"},
        {"$$yes_no$Sure?", platform::AnswerNo, platform::BoxYesNo, "N"},
        {"$$YES_NO_CANCEL$More?", platform::AnswerYes, platform::BoxYesNoCancel, "Y"},
        {"$$YES_NO_CANCEL$More?", platform::AnswerNo, platform::BoxYesNoCancel, "N"},
        {"$$Yes_No_Cancel$More?", platform::AnswerCancel, platform::BoxYesNoCancel, "C"},
        {"$$OK_CANCEL$Go?", platform::AnswerOk, platform::BoxOkCancel, "OK"},
        {"$$OK_CANCEL$Go?", platform::AnswerCancel, platform::BoxOkCancel, "C"},
        {"$$ok$Done", platform::AnswerOk, platform::BoxOk, "OK"},
    };
    for (const box_case& c : cases) {
        // Compared with the count afterwards, so a request that opens no box or two of them fails.
        const std::size_t before = driver_->boxes().size();
        // Queued before Ask, because the box opens and is answered while Ask is running.
        driver_->AnswerBox(c.press);
        EXPECT_EQ(Ask(c.prompt), Told(c.answer)) << c.prompt;
        ASSERT_EQ(driver_->boxes().size(), before + 1) << c.prompt;
        // The low four bits of the style hold the button set; the mask drops icon and other flags.
        const platform::MessageBoxStyle shown{driver_->boxes().back().style & 0xF};
        EXPECT_EQ(shown, c.buttons) << c.prompt;
        EXPECT_EQ(driver_->boxes().back().title, "QUORIN Windows");
        // Piece 4 because the leading "$$" makes two empty pieces: "$$YES_NO$Sure?" splits into
        // "", "", "YES_NO" and "Sure?".
        EXPECT_EQ(driver_->boxes().back().text, NthPiece(c.prompt, 4, "$")) << c.prompt;
    }
}

TEST_F(RequestTest, FileDialogsAnswerThePathAndSetTheNameAndFolderVariables) {
    const std::string folder = folder_.string() + "/";
    WriteFile(folder_ / "chosen.txt", "x");
    struct file_case {
        const char* prompt;
        bool cancel;
        std::string told;
        const char* title;
        const char* filter;
        long flags;
    };
    const long open_flags = ui::FileMustExist | ui::FilePathMustExist | ui::FileHideReadOnly;
    const long save_flags = ui::FileOverwritePrompt | ui::FilePathMustExist | ui::FileHideReadOnly;
    // The rows differ in which pieces are left out. A missing title or filter must bring the
    // default, and a missing variable name must leave that variable at "none", also when the
    // dialog is cancelled.
    const file_case cases[] = {
        {"$$GET_FILE$Pick one$Text|*.txt$FN$FD", false,
         Told(folder + "chosen.txt", "chosen.txt", folder), "Pick one", "Text|*.txt", open_flags},
        {"$$GET_FILE", false, Told(folder + "chosen.txt"), "Open File", "All Files|*.*",
         open_flags},
        // Cancelled: no path, and the variables named still get the empty parts.
        {"$$GET_FILE$$$FN$FD", true, Told("EMPTY", "", ""), "Open File", "All Files|*.*",
         open_flags},
        {"$$SAVE_FILE$$$$FD", true, Told("EMPTY", "none", ""), "Save File", "All Files|*.*",
         save_flags},
        {"$$SAVE_FILE$$$$FD", false, Told(folder + "chosen.txt", "none", folder), "Save File",
         "All Files|*.*", save_flags},
        {"$$SAVE_FILE$Keep$$FN", true, Told("EMPTY", ""), "Keep", "All Files|*.*", save_flags},
    };
    for (const file_case& c : cases) {
        // Each row starts from "none" again, or a value set by the row before would pass for its
        // result.
        Run("ASSIGN <GLOBAL> FN none;");
        Run("ASSIGN <GLOBAL> FD none;");
        if (c.cancel) {
            driver_->CancelFileDialog();
        } else {
            driver_->AnswerFile(folder + "chosen.txt");
            // Saving over an existing file asks first.
            if (c.flags == save_flags) driver_->AnswerBox(platform::AnswerYes, "replace");
        }
        EXPECT_EQ(Ask(c.prompt), c.told) << c.prompt;
        // Stops the test before back() is called on an empty list.
        ASSERT_FALSE(driver_->file_requests().empty());
        const ui::FileDialogRequest& asked = driver_->file_requests().back();
        EXPECT_EQ(asked.title, c.title) << c.prompt;
        EXPECT_EQ(asked.filter, c.filter) << c.prompt;
        EXPECT_EQ(asked.flags, c.flags) << c.prompt;
    }
}

TEST_F(RequestTest, ListSelectAnswersTheChoiceAndAssignsPositionsInMultipleModes) {
    struct list_case {
        const char* prompt;
        int list;
        std::vector<int> picks;
        std::string told;
    };
    // The last argument of a row is what the procedure must tell. The first row names IX, yet it
    // stays "none", because the single list assigns no positions; the last one names no variable
    // and also leaves it.
    const list_case cases[] = {
        {"$$LIST$$ITEMS$Choose one$IX", 0, {1}, Told("B")},
        {"$$LIST$SIMPLE$ITEMS$Choose$IX", 1, {0, 2}, Told("A,C", "none", "none", "1,3")},
        {"$$LIST$1$ITEMS$Choose$IX", 1, {2}, Told("C", "none", "none", "3")},
        {"$$LIST$extended$ITEMS$Choose$IX", 2, {1, 2}, Told("B,C", "none", "none", "2,3")},
        {"$$LIST$2$ITEMS$Choose", 2, {0}, Told("A")},
    };
    for (const list_case& c : cases) {
        Run("ASSIGN <GLOBAL> IX none;");
        std::string caption;
        std::vector<bool> visible;
        // The script only records caption and visibility; they are compared after Ask returns,
        // when the form is gone.
        driver_->OnModal(ListSelectFormName, [&](ui::Form& form) {
            caption = form.caption;
            for (ui::Control* list : form.Array("lstSelect"))
                visible.push_back(list->visible);
            auto& list = form.Get<ui::ListBox>("lstSelect", c.list);
            // A fatal failure here leaves only the script, not the test, and then OK is never
            // clicked.
            ASSERT_EQ(list.list_count(), 3);
            // The extended list needs Ctrl, as a plain click would replace the earlier pick; in
            // the simple list each click toggles one item.
            for (int pick : c.picks)
                driver_->Choose(list, pick, c.list == 2 ? ui::CtrlKey : 0);
            driver_->Click(form.Get("cmdOK"));
        });
        EXPECT_EQ(Ask(c.prompt), c.told) << c.prompt;
        // The caption is piece 4 of the request and piece 6 of the prompt, whose "$$" adds two
        // empty pieces in front.
        EXPECT_EQ(caption, NthPiece(c.prompt, 6, "$")) << c.prompt;
        // Exactly one of the three lists may be visible, the one that belongs to the mode.
        std::vector<bool> only(3, false);
        only[static_cast<std::size_t>(c.list)] = true;
        EXPECT_EQ(visible, only) << c.prompt;
    }

    // Cancel and the close box answer an empty choice ('') and assign nothing.
    driver_->OnModal(ListSelectFormName, [&](ui::Form& form) {
        driver_->Choose(form.Get<ui::ListBox>("lstSelect", 1), 0);
        driver_->Click(form.Get("cmdCancel"));
    });
    // Told("") and not "EMPTY": the answer '' is a value of its own, so ACCEPT does not fall back
    // on its default. IX stays "none" although an item was selected.
    EXPECT_EQ(Ask("$$LIST$1$ITEMS$Choose$IX"), Told(""));
    driver_->OnModal(ListSelectFormName, [&](ui::Form& form) { driver_->Close(form); });
    EXPECT_EQ(Ask("$$LIST$1$ITEMS$Choose$IX"), Told(""));
    // A double click in the single list is OK.
    driver_->OnModal(ListSelectFormName, [&](ui::Form& form) {
        driver_->DoubleClick(form.Get<ui::ListBox>("lstSelect", 0));
    });
    driver_->OnModal(ListSelectFormName, [&](ui::Form& form) {
        auto& list = form.Get<ui::ListBox>("lstSelect", 0);
        // Index 2 is the third item, hence the answer C below.
        list.SetListIndex(2);
        driver_->DoubleClick(list);
    });
    // Uses up the first of the two queued scripts, so the next Ask meets the one that selects an
    // item.
    Ask("$$LIST$0$ITEMS$x");
    EXPECT_EQ(Ask("$$LIST$0$ITEMS$x"), Told("C"));
}

TEST_F(RequestTest, ListGrowsToItsWidestItemUpToItsLimit) {
    struct width_case {
        std::string items;
        bool grows;
    };
    // One row whose items fit the designed list and two with a long item; the expected width below
    // applies the 6750 limit, so the same check serves both.
    const width_case cases[] = {
        {"A,B", false},
        {"A," + std::string(60, 'W'), true},
        {"A," + std::string(400, 'W'), true},
    };
    for (const width_case& c : cases) {
        Run("ASSIGN <GLOBAL> ITEMS LITERAL '" + c.items + "';");
        driver_->OnModal(ListSelectFormName, [&](ui::Form& form) {
            auto& list = form.Get<ui::ListBox>("lstSelect", 0);
            // substr(2) drops "A," and leaves the second item, the widest one. The numbers repeat
            // the form's own margin and limit, so a change to the layout constants has to be made
            // here too.
            const int wanted = std::min(ui::TextWidth(list.font, c.items.substr(2)) + 360, 6750);
            if (c.grows) {
                EXPECT_EQ(list.width, wanted);
                EXPECT_EQ(form.width(), wanted + 1800);
                EXPECT_EQ(form.left, (ui::App().screen_width() - form.width()) / 2);
            } else {
                // Short items must not shrink the list below its designed 3000.
                EXPECT_EQ(list.width, 3000);
            }
            // Checked in every row, as the buttons follow the right edge whether or not the form
            // grew.
            for (const char* button : {"cmdOK", "cmdCancel"})
                EXPECT_EQ(form.Get(button).left, form.width() - 1275);
            driver_->Click(form.Get("cmdCancel"));
        });
        Ask("$$LIST$0$ITEMS$Wide");
    }
}

TEST_F(RequestTest, FilesTravelByteForByteInBothDirections) {
    fs::create_directories(folder_ / "client");
    // The name contains characters that a shell would treat specially; they must arrive unchanged.
    const std::string client = (folder_ / "client" / "a&b(c).bin").string();
    struct copy_case {
        const char* key;
        bool to_engine;
    };
    const copy_case cases[] = {
        {"TO_SRV", true}, {"TO_TXT", true}, {"FROM_SRV", false}, {"FROM_TXT", false}};
    for (const copy_case& c : cases) {
        // A name of its own for each key, so a file left by an earlier row cannot pass for this
        // row's copy.
        const std::string server = std::string("moved_") + c.key + ".bin";
        if (c.to_engine) {
            WriteFile(client, Payload);
            // The answer names the target of the copy: the server's file when sending, the
            // client's when fetching.
            EXPECT_EQ(Ask(std::string("$$") + c.key + "$" + client + "$" + server), Told(server))
                << c.key;
            EXPECT_EQ(ReadWhole((folder_ / server).string()), Payload) << c.key;
        } else {
            WriteFile(folder_ / server, Payload);
            // Removed first, so the file found afterwards must come from the download.
            fs::remove(client);
            EXPECT_EQ(Ask(std::string("$$") + c.key + "$" + client + "$" + server), Told(client))
                << c.key;
            EXPECT_EQ(ReadWhole(client), Payload) << c.key;
        }
    }
    // Without a server name the client file's name part is used.
    WriteFile(client, "short");
    // The request has no third piece, so the target is named after the last part of the client
    // path.
    EXPECT_EQ(Ask("$$TO_SRV$" + client), Told("a&b(c).bin"));
    EXPECT_EQ(ReadWhole((folder_ / "a&b(c).bin").string()), "short");
}

TEST_F(RequestTest, FailedCopiesAnswerEmptyAndLeaveTheClientFileWhole) {
    fs::create_directories(folder_ / "client");
    const fs::path client = folder_ / "client" / "kept.txt";
    // The existing file is what a careless download would damage, by emptying it before the engine
    // has reported the missing source.
    WriteFile(client, Payload);
    // The engine has no such file: the client's copy must survive the failed download.
    EXPECT_EQ(Ask("$$FROM_SRV$" + client.string() + "$missing.bin"), Told("EMPTY"));
    EXPECT_EQ(ReadWhole(client.string()), Payload);
    EXPECT_EQ(Ask("$$FROM_TXT$" + client.string() + "$missing.bin"), Told("EMPTY"));
    EXPECT_EQ(ReadWhole(client.string()), Payload);
    // Counts the folder's entries: kept.txt must be the only one after two failed downloads.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "client"), fs::directory_iterator()),
              1)
        << "no half-written copy stays beside it";
    // A client file that does not exist sends nothing.
    EXPECT_EQ(Ask("$$TO_SRV$" + (folder_ / "client" / "none.txt").string() + "$sent.bin"),
              Told("EMPTY"));
    // The failed upload must not leave an empty file on the engine's side.
    EXPECT_FALSE(fs::exists(folder_ / "sent.bin"));
}

TEST_F(RequestTest, FileNamesReachNoShell) {
    // Names a shell would expand or run are plain names here.
    fs::create_directories(folder_ / "client");
    // Contains a semicolon, backticks and a star, and has to be found under exactly this name.
    const std::string odd = (folder_ / "client" / "x;touch_pwned`id`*.txt").string();
    WriteFile(odd, Payload);
    EXPECT_EQ(Ask("$$TO_SRV$" + odd + "$odd.bin"), Told("odd.bin"));
    EXPECT_EQ(ReadWhole((folder_ / "odd.bin").string()), Payload);
    EXPECT_EQ(Ask("$$ERASE_SRV$odd.bin"), Told("odd.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "odd.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "touch_pwned"));
    EXPECT_FALSE(fs::exists(folder_ / "client" / "touch_pwned"));
}

TEST_F(RequestTest, EraseAndClipboardAnswerTheNameWhenDone) {
    WriteFile(folder_ / "gone.txt", "bye");
    EXPECT_EQ(Ask("$$ERASE_SRV$gone.txt"), Told("gone.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "gone.txt"));
    // The second erase finds no file, so the name is not answered and ACCEPT takes its default.
    EXPECT_EQ(Ask("$$ERASE_SRV$gone.txt"), Told("EMPTY"));
    // No name at all gives the same empty answer.
    EXPECT_EQ(Ask("$$ERASE_SRV"), Told("EMPTY"));

    const std::string table = "a\tb\r\n1\t2\r\n";
    WriteFile(folder_ / "clip.txt", table);
    // Cleared, so the text read back can only come from the copy.
    ui::TheClipboard().Clear();
    EXPECT_EQ(Ask("$$CLIP_COPY$clip.txt"), Told("clip.txt"));
    EXPECT_EQ(ui::TheClipboard().GetText(), table);
    EXPECT_EQ(Ask("$$CLIP_COPY$nothere.txt"), Told("EMPTY"));
    EXPECT_EQ(ui::TheClipboard().GetText(), table) << "a failed copy keeps the clipboard";

    ui::TheClipboard().SetText("x\ty\r\nlast");
    // Longer than the new text, so a paste that did not replace the whole file would leave a tail
    // behind.
    WriteFile(folder_ / "pasted.txt", "an older and longer text");
    EXPECT_EQ(Ask("$$CLIP_PASTE$pasted.txt"), Told("pasted.txt"));
    // The tab arrives in the file as a blank, while the line end stays CR LF and no line end is
    // added after "last".
    EXPECT_EQ(ReadWhole((folder_ / "pasted.txt").string()), "x y\r\nlast");
    ui::TheClipboard().Clear();
    EXPECT_EQ(Ask("$$CLIP_PASTE$pasted.txt"), Told("EMPTY"));
    EXPECT_EQ(ReadWhole((folder_ / "pasted.txt").string()), "x y\r\nlast")
        << "an empty clipboard leaves the file alone";
}

TEST_F(RequestTest, ExecuteStartsTheProgramWithItsWordsAsArguments) {
    // The blank in the program's own name means the command line has to quote it, which tests the
    // grouping on the first word too.
    const fs::path program = folder_ / "show args";
    const fs::path written = folder_ / "args.txt";
    // The script writes to a ".part" file and renames it at the end, so args.txt appears only when
    // it is complete and the wait below cannot read half of it.
    WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                           written.string() + ".part\"\nmv \"" + written.string() + ".part\" \"" +
                           written.string() + "\"\n");
    // WriteFile creates a plain file; it needs the execute permission before it can be started.
    fs::permissions(program, fs::perms::owner_all);
    // Quotes group blanks; the shell's characters are plain text in an argument.
    const std::string line =
        "\"" + program.string() + "\" plain \"two words\" ;touch_pwned `id` a|b >c \"\" end";
    EXPECT_EQ(Ask("$$EXECUTE$" + line), Told("OK"));
    // The program may still be running when OK is answered, so this waits for its file, at most
    // 500 times 10 ms, or about 5 seconds.
    for (int i = 0; i < 500 && !fs::exists(written); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One bracketed line for each argument: the quoted blanks stay together, and the pair of empty
    // quotes counts as an empty argument, shown as [].
    EXPECT_EQ(ReadWhole(written.string()),
              "[plain]\n[two words]\n[;touch_pwned]\n[`id`]\n[a|b]\n[>c]\n[]\n[end]\n");
    EXPECT_FALSE(fs::exists(folder_ / "touch_pwned"));
    // A shell would have taken ">c" as a redirection and created this file.
    EXPECT_FALSE(fs::exists(folder_ / "c"));

    EXPECT_EQ(Ask("$$EXECUTE$" + (folder_ / "no such program").string()), Told("ERROR"));
    // A missing command and an empty one are treated alike, and both differ from a program that
    // could not be started.
    EXPECT_EQ(Ask("$$EXECUTE"), Told("NO_COMMAND"));
    EXPECT_EQ(Ask("$$EXECUTE$"), Told("NO_COMMAND"));
}

TEST_F(RequestTest, HookGoesToTheProgramAndUnknownOrMalformedRequestsAnswerEmpty) {
    host_.hook_answer = "HOOKED";
    EXPECT_EQ(Ask("$$HOOK$first$second"), Told("HOOKED"));
    // Guards the [0] below, and shows that the hook was asked exactly once.
    ASSERT_EQ(host_.hook_requests.size(), 1u);
    // The hook sees the request without its "$$", but with key and arguments together.
    EXPECT_EQ(host_.hook_requests[0], "HOOK$first$second");

    WriteFile(folder_ / "untouched.txt", Payload);
    // Covers an unknown key, an empty one with and without an argument, and known keys that lack a
    // file name. One FROM_SRV names only the server's file, which must not be enough to start a
    // copy.
    for (const char* prompt : {"$$NO_SUCH_KEY$untouched.txt", "$$", "$$$untouched.txt", "$$TO_SRV",
                               "$$FROM_SRV", "$$FROM_SRV$$untouched.txt", "$$CLIP_PASTE"}) {
        EXPECT_EQ(Ask(prompt), Told("EMPTY")) << prompt;
        EXPECT_EQ(ReadWhole((folder_ / "untouched.txt").string()), Payload) << prompt;
    }
    // None of these requests may bother the user with a message box.
    EXPECT_TRUE(driver_->boxes().empty());
}

}  // namespace
}  // namespace quorin::frontend
