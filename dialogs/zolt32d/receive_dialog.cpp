// DoReceive: fetches series from a remote source over the engine's communication link. The
// user lists the series (with new names), chooses the collapse method and the options, links
// and unlinks the engine through link files; every action is an engine command.
#include <string>
#include <vector>

#include "dialogs/zolt32d/command_bridge.h"
#include "dialogs/zolt32d/dialog_utils.h"
#include "dialogs/zolt32d/engine_dialogs.h"
#include "dialogs/zolt32d/form_parts.h"
#include "dialogs/zolt32d/series_grid.h"
#include "dialogs/zolt32d/zolt32d.h"
#include "platform/com/handles.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_controls.h"
#include "platform/ui/services.h"
#include "platform/ui/ui_app.h"

namespace quorin::dialogs {

namespace {

constexpr int HelpContext = 1400;
constexpr ui::Color Blue = 0xFF0000;  // 0xBBGGRR
// The heading row and 50 blank rows for names; Run and the Reset button both start from this size.
constexpr int StartRows = 51;
constexpr std::size_t NamesSize = 1024;
constexpr std::size_t QueryOutputSize = 16000;
constexpr std::size_t QueryRequestSize = 127;
// Empty answers given to a command that waits, before the link is taken as lost.
constexpr int MaxEndingRounds = 20;

// The values are tab positions, so the order has to match the captions put into pages_->tabs in
// the constructor. Moving one without the other would put controls under the wrong heading.
enum page : int { SeriesPage, OptionsPage, LinkPage, UnlinkPage };

// Replies after which the engine waits for an answer before it goes on.
bool WaitsForAnswer(std::int16_t mode) {
    // For example, 4 and 103 ask for an answer, 107 and 0 do not. Mode 6 is not listed either;
    // QueryLink deals with it before it asks this function.
    return mode == 1 || mode == 4 || mode == 257 || mode == 255 || (mode >= 100 && mode <= 106);
}

// "Remote Query Banks;" straight to the engine. A prompt is not answered by anyone here: it
// gets empty answers until the engine has ended the command, so that no later command is
// taken for the answer. True when the command ended on its own (the link stands), with its
// output.
bool QueryLink(ConnectType& session, std::string& output) {
    // The text is emptied before the connection test, so a session without a connection leaves no
    // old output with the caller. A later return of false may still leave part of a reply in it,
    // so the output counts only with a true result.
    output.clear();
    if (session.Handle == nullptr || session.Connected == 0) return false;
    std::vector<char> out(QueryOutputSize + 1, '\0');
    std::vector<char> request(QueryRequestSize + 1, '\0');
    std::int16_t mode = 0;
    std::string next = "Remote Query Banks;";
    bool answered = false;
    // Round 0 sends the command and rounds 1 to 20 send empty text, so the engine is called at
    // most 21 times. A continued reply uses up rounds in the same way as a prompt.
    for (int round = 0; round <= MaxEndingRounds; ++round) {
        out[0] = '\0';
        request[0] = '\0';
        if (ExchangeWithEngine(session, next.c_str(), QueryOutputSize, out.data(), QueryRequestSize,
                               request.data(), &mode) != 0)
            return false;
        output += out.data();
        next.clear();
        // Mode 6 leads to another exchange without marking the command as answered. Modes 6, 6, 0
        // return true with three pieces of output joined; modes 1, 0 return false, because a
        // prompt came first.
        if (mode == 6) continue;
        if (!WaitsForAnswer(mode)) return mode == 0 && !answered;
        answered = true;
    }
    return false;
}

// The controls hold the user's choices and linked_ holds the last known state of the link. Run and
// the ends of Link and Unlink call ShowLink, which asks the engine again rather than assuming that
// a command worked; Receive relies on that flag. Methods look controls up by name, so the name
// strings must stay the same here and in the Design methods.
class ReceiveDialog : paged_dialog {
  public:
    explicit ReceiveDialog(ConnectType& session)
        : paged_dialog(NewDialog(ReceiveForm, "Receive Series", 8400, 5700, session.Style != 0)),
          session_(session) {
        ui::Form& f = form_;
        pages_ = &AddControl<ui::TabStrip>(f, ui::ControlKind::TabStrip, "tabPages",
                                           {120, 120, 6600, 5100});
        pages_->tabs = {"&Series", "&Options", "&Link", "&Unlink"};
        DesignSeries(f);
        DesignOptions(f);
        DesignLink(f);
        DesignUnlink(f);
        const auto button = [&f](const char* name, const char* caption, int top) -> auto& {
            return AddButton(f, name, caption, {6960, top, 1200, 375});
        };
        button("btnReceive", "&Receive", 480).events.Click = [this] { Receive(); };
        button("btnReset", "R&eset", 960).events.Click = [this] { ResetGrid(StartRows); };
        button("btnHelp", "&Help", 1440).events.Click = [] { ui::ShowHelp(HelpContext); };
        auto& close = button("btnClose", "&Close", 1920);
        close.SetCancel(true);
        close.events.Click = [this] { Close(); };
    }

    void Run() {
        // The controls take their starting values from the engine's current settings before the
        // form is shown. A setting that cannot be read leaves the default: the first collapse
        // method, cleared boxes, or untouched file names.
        ResetGrid(StartRows);
        auto& method = List("cboCollapse");
        method.SetListIndex(0);
        // The initializer runs first and sets assigned_, which the condition then tests. This
        // tells a refused query from one that succeeded with empty text, a difference the returned
        // string cannot show.
        if (const std::string a = Assigned("CURRENT CALENDAR COLLAPSE"); assigned_)
            method.SetListIndex(CollapsePosition(a));
        Check("chkLabels").SetValue(Upper1(Assigned("CURRENT RECEIVE LABEL")) == 'Y' ? 1 : 0);
        Check("chkCollapse").SetValue(Upper1(Assigned("CURRENT RECEIVE CONVERT")) == 'Y' ? 1 : 0);
        if (const std::string a = Assigned("CURRENT LINK FILENAME"); assigned_)
            Edit("txtLinkFile").SetText(a);
        if (const std::string a = Assigned("CURRENT UNLINK FILENAME"); assigned_)
            Edit("txtUnlinkFile").SetText(a);
        DoMuteCmd(&session_, session_.Windows != 0 ? "SET COMMUNICATE BLKSIZE 1750;"
                                                   : "SET COMMUNICATE BLKSIZE 150;");
        ShowLink();
        pages_->SetTab(SeriesPage);
        ShowWithHelp(form_, HelpFilePath("ZOLTLIB"));
    }

  private:
    ui::Grid& Grid() { return form_.Get<ui::Grid>("grdSeries"); }
    ui::CommandButton& PageButton(const char* name, const char* caption, place at, int page) {
        return On(AddButton(form_, name, caption, at, pages_), page);
    }
    ui::CheckBox& Box(const char* name, const char* caption, int top, int page) {
        return On(AddControl<ui::CheckBox>(form_, ui::ControlKind::CheckBox, name,
                                           {240, top, 3000, 315}, caption, pages_),
                  page);
    }
    void Status(const char* name, const char* text, int top, int page) {
        auto& s = On(AddLabel(form_, name, text, {240, top, 6000, 255}, pages_), page);
        s.alignment = 2;
        s.fore_color = Blue;
    }

    // The cast matters because toupper takes no negative values other than EOF, and plain char may
    // be negative. Empty text gives a zero character, which compares unequal to 'Y'.
    static char Upper1(const std::string& text) {
        return text.empty() ? '\0'
                            : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    // Besides returning the text, the call leaves success or failure in assigned_, which holds
    // until the next call; test it before asking for another setting. The buffer keeps one place
    // beyond the 127 told to GetAssign.
    std::string Assigned(const char* query) {
        char text[128] = {};
        assigned_ = GetAssign(&session_, query, 127, text) == 0;
        return assigned_ ? TrimBlanks(text) : std::string();
    }

    void DesignSeries(ui::Form& f) {
        auto& grid = On(AddControl<ui::Grid>(f, ui::ControlKind::Grid, "grdSeries",
                                             {240, 480, 4200, 4080}, "", pages_),
                        SeriesPage);
        grid.SetCols(2);
        grid.SetFixedCols(0);
        grid.SetFixedRows(1);
        grid.SetColWidth(0, 1900);
        grid.SetColWidth(1, 1900);
        grid.editable = true;
        PageButton("btnIndexSeries", "&Index Series...", {4620, 480, 1800, 375}, SeriesPage)
            .events.Click = [this] { IndexSeries(); };
        PageButton("btnIndexLists", "Index &Lists...", {4620, 960, 1800, 375}, SeriesPage)
            .events.Click = [this] { IndexLists(); };
        PageButton("btnSaveList", "Sa&ve List...", {4620, 1440, 1800, 375}, SeriesPage)
            .events.Click = [this] { SaveList(); };
        PageButton("btnSeriesData", "Series &Data...", {4620, 1920, 1800, 375}, SeriesPage)
            .events.Click = [this] { SeriesData(); };
        Status("lblReceiveStatus", "Receive Status", 4680, SeriesPage);
    }

    void DesignOptions(ui::Form& f) {
        On(AddLabel(f, "lblCollapse", "Collapse Met&hod:", {240, 630, 1800, 255}, pages_),
           OptionsPage);
        auto& method = On(AddControl<ui::ComboBox>(f, ui::ControlKind::ComboBox, "cboCollapse",
                                                   {2160, 600, 2000, 315}, "", pages_),
                          OptionsPage);
        method.style = 2;
        // Receive uses the list index to pick the text from CollapseMethods, so the entries must
        // go in complete and in that order.
        for (const char* m : CollapseMethods)
            method.AddItem(m);
        Box("chkCollapse", "Coll&apse Series", 1080, OptionsPage);
        Box("chkLabels", "&Include Labels", 1470, OptionsPage);
        Box("chkSaveOptions", "Sa&ve Options", 1860, OptionsPage);
        PageButton("btnPeriod", "Set &Period...", {240, 2400, 1600, 375}, OptionsPage)
            .events.Click = [this] { DoSetPeriod(&session_); };
    }

    void DesignLink(ui::Form& f) {
        On(AddLabel(f, "lblLinkFile", "Link &File:", {240, 630, 1200, 255}, pages_), LinkPage);
        On(AddEdit(f, "txtLinkFile", 127, {1500, 600, 4800, 315}, pages_), LinkPage);
        On(AddLabel(f, "lblBanks", "&Banks:", {240, 1050, 1200, 255}, pages_), LinkPage);
        // The box works both ways: ShowLink writes the linked banks here, while Link and Unlink
        // read the banks to act on from it.
        On(AddEdit(f, "txtBanks", 0, {1500, 1020, 4800, 315}, pages_), LinkPage);
        PageButton("btnLink", "Lin&k", {1500, 1500, 1300, 375}, LinkPage).events.Click = [this] {
            Link();
        };
        PageButton("btnMakeLink", "&Make Link...", {2940, 1500, 1500, 375}, LinkPage).events.Click =
            [this] { DoMakeLink(&session_); };
        Status("lblLinkStatus", "Link Status", 4680, LinkPage);
    }

    void DesignUnlink(ui::Form& f) {
        On(AddLabel(f, "lblUnlinkFile", "Unlink &File:", {240, 630, 1200, 255}, pages_),
           UnlinkPage);
        On(AddEdit(f, "txtUnlinkFile", 127, {1500, 600, 4800, 315}, pages_), UnlinkPage);
        Box("chkUnlinkWhenDone", "Unlink &When Done", 1080, UnlinkPage);
        Box("chkBanksOnly", "&Banks Only", 1470, UnlinkPage);
        PageButton("btnUnlink", "Unlin&k", {240, 1980, 1300, 375}, UnlinkPage).events.Click =
            [this] { Unlink(); };
        Status("lblUnlinkStatus", "Unlink Status", 4680, UnlinkPage);
    }

    // The cells are blanked one by one, so the new names of an earlier list go too and cannot
    // attach themselves to other series.
    void ResetGrid(int rows) {
        auto& g = Grid();
        g.SetRows(rows);
        g.SetTextMatrix(0, 0, "Series");
        g.SetTextMatrix(0, 1, "As");
        for (int r = 1; r < g.rows(); ++r) {
            g.SetTextMatrix(r, 0, "");
            g.SetTextMatrix(r, 1, "");
        }
    }

    void FillGrid(const std::vector<std::string>& names) {
        // One row for the heading and ten spare rows for typing: three names make 14 rows, with
        // names in rows 1 to 3 and rows 4 to 13 blank.
        ResetGrid(static_cast<int>(names.size()) + 11);
        for (std::size_t i = 0; i < names.size(); ++i)
            Grid().SetTextMatrix(static_cast<int>(i) + 1, 0, names[i]);
        Grid().SetRow(1);
        form_.SetFocus(Grid());
    }

    static std::vector<std::string> Names(const std::string& text) {
        std::vector<std::string> names;
        for (const std::string& item : SeriesItems(text))
            if (std::string n = TrimBlanks(item); !n.empty()) names.push_back(n);
        return names;
    }

    // The non-empty cells of a column (or, for the data, the "As" name before the series'),
    // joined by "," within the names' room.
    std::string Joined(bool prefer_as) {
        // With GNP renamed G1 in row 1 and CPI alone in row 2, prefer_as gives "G1,CPI"; without
        // it the result is "GNP,CPI".
        std::string joined;
        for (int r = 1; r < Grid().rows(); ++r) {
            std::string name = prefer_as ? TrimBlanks(Grid().TextMatrix(r, 1)) : std::string();
            if (name.empty()) name = TrimBlanks(Grid().TextMatrix(r, 0));
            if (name.empty()) continue;
            const std::string next = joined.empty() ? name : joined + "," + name;
            // The length is tested on the candidate text, so the result ends with a whole name and
            // never with a piece of one.
            if (next.size() > NamesSize - 1) break;
            joined = next;
        }
        return joined;
    }

    // The engine's answer, not the outcome of the last command, decides linked_. Without a link
    // the bank box is emptied, so callers that need the typed banks must read them first, as Link
    // and Unlink do.
    void ShowLink() {
        std::string output;
        linked_ = QueryLink(session_, output);
        const char* state = linked_ ? "Linked" : "Not Linked";
        for (const char* panel : {"lblReceiveStatus", "lblLinkStatus", "lblUnlinkStatus"})
            form_.Get(panel).caption = state;
        Edit("txtBanks").SetText(linked_ ? LinkedBanks(output) : std::string());
    }

    // Only a session whose Windows field is zero asks for the mapping; when it does not, or the
    // lookup fails, the name is used as given.
    std::string Mapped(const std::string& name) {
        char out[256] = {};
        if (session_.Windows == 0 && GetNetFile(&session_, name.c_str(), sizeof out, out) == 0)
            return out;
        return name;
    }

    // The order is file name, link, then banks, and the first refused command ends the chain. A
    // failed Link drops the communication, whereas failed banks send no such command. After the
    // commands, however they went, ShowLink reads the real state; the empty file name returns
    // without it.
    void Link() {
        const bool style = session_.Style != 0;
        const std::string file = TrimBlanks(Edit("txtLinkFile").text());
        if (file.empty()) {
            InfoBox(style, "Enter Link file name.");
            pages_->SetTab(LinkPage);
            form_.SetFocus(Edit("txtLinkFile"));
            return;
        }
        const std::string banks = TrimBlanks(Edit("txtBanks").text());
        if (RunDialogWords(session_, "Set Link Filename " + Mapped(file) + ";") != 0) {
            InfoBox(style, "Set Link Filename failed.");
        } else if (RunDialogWords(session_, "Link;") != 0) {
            DoView(&session_, "");
            RunDialogWords(session_, "Communicate Drop;");
        } else if (!banks.empty() && RunDialogWords(session_, "Link " + banks + ";") != 0) {
            DoView(&session_, "");
        }
        ShowLink();
    }

    void Unlink() {
        const bool style = session_.Style != 0;
        const std::string file = TrimBlanks(Edit("txtUnlinkFile").text());
        if (file.empty()) {
            InfoBox(style, "Enter Unlink file name.");
            pages_->SetTab(UnlinkPage);
            form_.SetFocus(Edit("txtUnlinkFile"));
            return;
        }
        const bool banks_only = Check("chkBanksOnly").value() != 0;
        // Banks are named just when the box is ticked: "Unlink BANK1;" for one bank, "Unlink ;"
        // for the link as a whole.
        const std::string banks = banks_only ? TrimBlanks(Edit("txtBanks").text()) : "";
        if (RunDialogWords(session_, "Set Unlink Filename " + Mapped(file) + ";") != 0) {
            InfoBox(style, "Set Unlink Filename failed.");
        } else if (RunDialogWords(session_, "Unlink " + banks + ";") != 0) {
            InfoBox(style, "Unlink command failed.");
            // When the whole link refuses to end, the communication itself is dropped. With banks
            // only it stays up, because the rest of the link is still to be used.
            if (!banks_only) RunDialogWords(session_, "Communicate Drop;");
        }
        ShowLink();
    }

    void Receive() {
        auto& status = form_.Get("lblReceiveStatus");
        // Link reports through linked_, which is why the flag is tested a second time after the
        // call. Without a link the method leaves before any option is changed.
        if (!linked_) {
            status.caption = "Linking...";
            Link();
        }
        if (!linked_) return;
        const bool style = session_.Style != 0;
        const int method = List("cboCollapse").list_index();
        const std::string method_text =
            method >= 0 ? std::string(CollapseMethods[static_cast<std::size_t>(method)]) : "";
        if (RunDialogWords(session_, "Set Calendar Collapse " + method_text + ";") != 0) {
            InfoBox(style, "Cannot set options.");
            return;
        }
        const std::string options =
            ReceiveOptionText(Check("chkLabels").value() != 0, Check("chkCollapse").value() != 0);
        std::string block;
        // Saved options become an engine setting and block stays empty, so the receive commands
        // carry none. Otherwise the options travel in angle brackets with each command and no Set
        // Receive is sent.
        if (Check("chkSaveOptions").value() != 0) {
            if (RunDialogWords(session_, "Set Receive" + options + ";") != 0) {
                InfoBox(style, "Cannot set options.");
                return;
            }
        } else {
            block = "<" + ReceiveEngineOptions(options) + ">";
        }
        int received = 0;
        bool failed = false;
        // The loop stops at the first refused series and leaves the grid on that row, since row 1
        // is selected again just on success. Nothing here undoes the series already received;
        // blank rows are passed over.
        for (int r = 1; r < Grid().rows() && !failed; ++r) {
            const std::string name = TrimBlanks(Grid().TextMatrix(r, 0));
            if (name.empty()) continue;
            status.caption = "Receiving " + name;
            Grid().SetRow(r);
            if (RunDialogWords(session_, ReceiveCommand(block, name, Grid().TextMatrix(r, 1))) != 0)
                failed = true;
            else
                ++received;
        }
        ui::Beep();
        if (failed) {
            status.caption = "Receive failed";
        } else {
            Grid().SetRow(1);
            status.caption = "Received " + std::to_string(received) + " Series";
        }
        pages_->SetTab(SeriesPage);
        form_.SetFocus(Grid());
    }

    void SeriesData() {
        const std::string names = Joined(true);
        if (names.empty()) {
            InfoBox(session_.Style != 0, "No series to display.");
            return;
        }
        DoSeries(&session_, names.c_str());
    }

    void SaveList() {
        const std::string names = Joined(false);
        if (names.empty()) {
            InfoBox(session_.Style != 0, "No series to save.");
            return;
        }
        // The dialogs' library takes the text by a handle token, never by a bare pointer.
        std::string text = names;
        // HandleOf is given a writable pointer into text, so text has to outlive the call, and the
        // token is released once DoSaveList has returned.
        const std::int32_t token = com::HandleOf<char>(text.data());
        DoSaveList(&session_, token);
        com::ReleaseHandle(token);
    }

    void IndexSeries() {
        std::vector<char> names(NamesSize, '\0');
        char kind[16] = {};
        std::int16_t count = 0;
        if (DoIndex(&session_, 3, 1, "Series", NamesSize - 1, names.data(), kind, &count) != 0)
            return;
        FillGrid(Names(names.data()));
    }

    void IndexLists() {
        std::vector<char> name(NamesSize, '\0');
        char kind[16] = {};
        std::int16_t count = 0;
        if (DoIndex(&session_, 3, 0, "List", NamesSize - 1, name.data(), kind, &count) != 0) return;
        std::vector<char> members(NamesSize, '\0');
        std::int16_t n = 0;
        // Two steps: the index gives the name of a list, then GetList gives its members. The grid
        // is replaced only when at least one non-blank member remains, so a missing or empty list
        // leaves the old entries.
        if (GetList(&session_, TrimBlanks(name.data()).c_str(), NamesSize - 1, members.data(),
                    &n) != 0) {
            InfoBox(session_.Style != 0, "Cannot find list.");
            return;
        }
        const std::vector<std::string> items =
            n > 0 ? Names(members.data()) : std::vector<std::string>();
        if (items.empty()) {
            InfoBox(session_.Style != 0, "List is empty.");
            return;
        }
        FillGrid(items);
    }

    void Close() {
        const std::string file = TrimBlanks(Edit("txtUnlinkFile").text());
        if (!file.empty()) {
            // The file name is stored in the engine even when no unlink is asked for; Run reads
            // CURRENT UNLINK FILENAME when the dialog opens again. The unlink follows in the same
            // text, after the name it depends on.
            std::string text = "Set Unlink Filename " + Edit("txtUnlinkFile").text() + ";";
            if (Check("chkUnlinkWhenDone").value() != 0) text += "Unlink;";
            RunDialogWords(session_, text);
        }
        CloseWith(form_, "OK");
    }

    ConnectType& session_;
    bool linked_ = false;
    bool assigned_ = false;
};

}  // namespace

}  // namespace quorin::dialogs

// The result is 0 in every case, a null session included, so the caller cannot tell from it
// whether series were received.
extern "C" std::int16_t DoReceive(ConnectType* session) {
    if (session == nullptr) return 0;
    quorin::dialogs::ReceiveDialog dialog(*session);
    dialog.Run();
    return 0;
}
