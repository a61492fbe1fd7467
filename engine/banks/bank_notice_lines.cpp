// The lines the analyst sees of what the banks did on their own, written for the banks'
// notice port. Owns the wording and layout of those lines, nothing of the banks.
#include "banks/bank_notice_lines.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "banks/bank_notices.h"
#include "banks/open_banks.h"
#include "kernel/messages.h"
#include "kernel/output.h"

namespace quorin {

namespace {

// The label line comes before the bank is looked at, so a labelled slot with no bank still gets
// its FILEIS line and only the dates are left out.
void ListOpenedBank(int slot, bool labelled, std::string_view label) {
    const bank_type* bank = BankAt(slot);
    if (labelled) {
        ReportMessage("FILEIS");
        OutputString(label);
        EndOutputLine();
    }
    if (bank == nullptr) return;
    ReportMessage("FILEDATE");
    OutputPackedDate(static_cast<std::uint16_t>(bank->created));
    ReportMessage("FILEDATE");
    OutputPackedDate(static_cast<std::uint16_t>(bank->updated));
    EndOutputLine();
}

void AnnounceCreatedBank(const filename& file) {
    ReportMessage("CREATING");
    OutputFilename(file);
    EndOutputLine();
}

// The line is built in order around its two values: FILESIZE is reported before the name, between
// name and percent, and after the percent.
void WarnNearlyFull(const filename& file, std::int64_t percent) {
    ReportMessage("FILESIZE");
    OutputFilename(file);
    ReportMessage("FILESIZE");
    OutputInteger(percent, 3);
    ReportMessage("FILESIZE");
}

void ReportNotOwned(const filename& file) {
    ReportMessage("NOTOWNED");
    OutputFilename(file);
    EndOutputLine();
}

void AnnounceMultipleClosed(const Name16& bank) {
    OutputString("    Closing MULTIPLE ");
    OutputName16(bank);
    EndOutputLine();
}

// NoSupportBank returns after its one line because start-up goes on without that bank; the other
// failures are fatal and get the general line first, then their reason.
void ReportStartupFailure(StartupFailure failure) {
    // Shown whatever the screen switch: without SUPPORT every later message is only its key.
    if (failure == StartupFailure::NoSupportBank) {
        OutputLineAlways(" ** Cannot find/open the support bank");
        return;
    }
    OutputLine(" ** Cannot run Quorin");
    switch (failure) {
        case StartupFailure::WorkBankProtected:
            OutputLine(" ** WORK bank is protected");
            break;
        case StartupFailure::WorkBankNotCreated:
            OutputLine(" ** Cannot create WORK bank");
            break;
        // Takes WorkBankNotOpened, and would give the same text to a value added to StartupFailure
        // without a case of its own.
        default:
            OutputLine(" ** Cannot open WORK bank");
            break;
    }
}

// "    " and the 15 characters of the head key, then the count in 7 columns.
void CountLine(std::string_view head, std::int64_t count) {
    // The head is not padded here: one shorter than 15 characters would pull the count out of its
    // column.
    OutputString("    ");
    OutputString(head);
    OutputInteger(count, 7);
    EndOutputLine();
}

void TotalLine(std::int64_t objects) {
    OutputString("    TOTAL");
    // "    TOTAL" is 9 characters and 10 spaces make 19, the same as the 4 and 15 before a count
    // in CountLine, so the total stands under the counts.
    OutputRepeat(' ', 10);
    OutputInteger(objects, 7);
    EndOutputLine();
}

void ReportBankKept(std::string_view bank) {
    ReportMessage("BANKKEPT");
    OutputString(bank);
    EndOutputLine();
}

}  // namespace

// Builds a fresh port and installs it whole, replacing every listener set before. A notice left
// unset here would be dropped silently, since TellBankNotice skips an empty listener.
void InstallBankNoticeLines() {
    bank_notice_port port;
    port.listed = ListOpenedBank;
    port.created = AnnounceCreatedBank;
    port.not_closed = [](int) { ReportMessage("NOCLOSE"); };
    port.journal_stopped = [](int, bool foreign) {
        ReportMessage(foreign ? "JOURFORE" : "JOURSTOP");
    };
    port.work_opened = [] { ReportMessage("WORK"); };
    port.nearly_full = WarnNearlyFull;
    port.multiple_closed = AnnounceMultipleClosed;
    port.startup_failed = ReportStartupFailure;
    port.not_owned = ReportNotOwned;
    // Told once before the first count, this ends the current output line so that the counts start
    // on their own.
    port.counting = [] { EndOutputLine(); };
    port.counted = CountLine;
    port.totalled = TotalLine;
    port.kept = ReportBankKept;
    port.database_line = [](std::string_view line) { OutputLine(line); };
    SetBankNotices(std::move(port));
}

}  // namespace quorin
