// The SUPPORT bank compiler: reads the text sources of engine/support/ and writes them as
// objects of a new SUPPORT.BNK with the engine's own bank writer, all under the version
// ENGLISH. The new bank is written beside the old one and renamed over it only when every
// object was written, so a failed build leaves the previous bank whole.
//
//   support_bank SOURCE_FOLDER OUTPUT_FILE
//
// The PROCEDURE objects (procedures/NAME.txt) are compiled by the engine itself: once the
// other objects are written, the tool runs as an engine (support_bank --engine ...) in a
// scratch folder whose SUPPORT bank is the one just written, opens a copy of that bank as its
// primary bank and runs each procedure file with OBEY; the copy becomes the output. A
// procedure that does not compile fails the build.
//
// Object layouts (after the common object head of every record):
//   ERROR, MSG  label: the message text; body: a 16-character name (further help, blank).
//   SYNTAX      body: int16 option count, then per option key8, name16 word, byte minimum
//               length, text help, byte prompt level.
//   HELP        label: one line saying what the command does; body: int32 line count, then
//               each line as a text.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "banks/bank_format.h"
#include "banks/index.h"
#include "banks/open_banks.h"
#include "banks/record_io.h"
#include "banks/targets.h"
#include "kernel/command_state.h"
#include "kernel/engine_base.h"
#include "kernel/memory_pools.h"
#include "kernel/messages.h"
#include "kernel/output.h"
#include "kernel/startup.h"
#include "kernel/texts.h"
#include "platform/inet/inet_port.h"
#include "platform/profile/profile_port.h"
#include "support_sources.h"

namespace {

namespace fs = std::filesystem;
using namespace quorin;
using support::support_sources;

constexpr int BankSlot = 1;

// The units the bank writer needs, none above the storage floor. No client is there: engine
// reports are captured to standard error.
void StartWriterUnits() {
    InitCharTables();
    InitProductIdentity();
    InitSupportName();
    InitOutput();
    InitMessages();
    InitMemoryPools();
    InitStringMemory();
    InitRecordIo();
    BankTable = bank_table_type{};
    InitTargetMemory();
    InitIndexMaintenance();
    Output.capture.file.reset(::fdopen(::dup(STDERR_FILENO), "w"));
    Output.capture.open = Output.capture.file != nullptr;
    CommandStatus = 1;
    CommandLoop.command_ended = 1;
}

// Writes one object as a command of its own would: target entered, located, record written.
bool WriteObject(const std::string& name, std::uint8_t type, const std::string& label,
                 const std::function<void()>& body) {
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
    ResetMessageRecord();
    CommandStatus = 1;
    target_node* node = nullptr;
    AddTarget(MakeName16("SUPPORT"), MakeName16(name), MakeName16("ENGLISH"), node, false, false,
              type);
    if (node == nullptr) return false;
    LocateAllTargets();
    BeginObjectWrite(*node, label);
    body();
    FlushRecordBlock(false);
    if (CommandStatus != 1)
        std::fprintf(stderr, "support_bank: %s was not written\n", name.c_str());
    return CommandStatus == 1;
}

bool WriteMessages(const std::vector<support::message_entry>& entries, std::uint8_t type) {
    for (const support::message_entry& entry : entries) {
        if (!WriteObject(entry.key, type, entry.text, [] { WriteRecordName(MakeName16("")); }))
            return false;
    }
    return true;
}

bool WriteSyntax(const support::syntax_object& object) {
    return WriteObject(object.name, TypeSyntax, object.label, [&object] {
        WriteRecordShort(static_cast<std::int16_t>(object.options.size()));
        for (const support::syntax_option& option : object.options) {
            WriteRecordKey(MakeKey8(option.key));
            WriteRecordName(MakeName16(option.word));
            WriteRecordByte(static_cast<std::uint8_t>(option.minimum_length));
            WriteRecordString(option.help);
            WriteRecordByte(static_cast<std::uint8_t>(option.prompt_level));
        }
    });
}

bool WriteHelp(const support::help_object& object) {
    return WriteObject(object.name, TypeHelp, object.label, [&object] {
        WriteRecordInt32(static_cast<std::int32_t>(object.lines.size()));
        for (const std::string& line : object.lines)
            WriteRecordString(line);
    });
}

bool WriteAll(const support_sources& sources) {
    if (!WriteMessages(sources.errors, TypeError)) return false;
    if (!WriteMessages(sources.messages, TypeMsg)) return false;
    for (const support::syntax_object& object : sources.syntax)
        if (!WriteSyntax(object)) return false;
    for (const support::help_object& object : sources.help)
        if (!WriteHelp(object)) return false;
    CommandStatus = 1;
    WriteBankHeader(BankSlot);
    return CommandStatus == 1;
}

// A free name beside the output, found by mkstemp and given back for CreateBank, which
// makes the bank whole before it takes the name.
bool MakeTemporary(const fs::path& output, fs::path& temporary) {
    std::string pattern = (output.parent_path() / "SUPPORT-XXXXXX.BNK").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkstemps(buffer.data(), 4);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(buffer.data());
    temporary = buffer.data();
    return true;
}

extern "C" char** environ;

// Removes a scratch folder with everything in it when it goes out of scope.
class scratch_folder {
  public:
    explicit scratch_folder(fs::path path) : path_(std::move(path)) {}
    ~scratch_folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// The engine session's exit status: 0 when every command succeeded.
int RunEngineSession(const fs::path& folder, const fs::path& input, const fs::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The session's SUPPORT bank is the one in the scratch folder and nothing else.
    std::vector<std::string> settings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).starts_with("APATH=")) continue;
        settings.emplace_back(*e);
    }
    settings.push_back("APATH=" + (folder / "support").string());
    std::vector<char*> environment;
    for (std::string& setting : settings)
        environment.push_back(setting.data());
    environment.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string engine_switch = "--engine";
    std::string console_switch = "-c";
    char* arguments[] = {program.data(), engine_switch.data(), console_switch.data(), nullptr};
    pid_t child = 0;
    int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compiles the procedures into a copy of the bank at written; on success the copy replaces
// it. The session's output is shown when a procedure fails.
bool CompileProcedures(const fs::path& written,
                       const std::vector<support::procedure_source>& procedures) {
    std::string pattern = (written.parent_path() / "support-procedures-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) return false;
    const scratch_folder folder(buffer.data());
    std::error_code error;
    fs::create_directories(folder.path() / "support", error);
    fs::copy_file(written, folder.path() / "support" / "SUPPORT.BNK", error);
    if (!error) fs::copy_file(written, folder.path() / "STORED.BNK", error);
    if (error) return false;

    const fs::path input = folder.path() / "commands.txt";
    {
        std::ofstream out(input);
        out << "OPEN <PRIMARY> STORED;\n";
        for (const support::procedure_source& procedure : procedures)
            out << "OBEY '" << fs::absolute(procedure.path).string() << "';\n";
        out << "CLOSE STORED;\nSTOP;\n";
        if (!out) return false;
    }
    const fs::path log = folder.path() / "session.log";
    const int status = RunEngineSession(folder.path(), input, log);
    if (status != 0) {
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::fprintf(stderr, "support_bank: the procedures did not compile (status %d):\n%s\n",
                     status, text.c_str());
        return false;
    }
    fs::rename(folder.path() / "STORED.BNK", written, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    // The child session that compiles the procedures is the engine program itself.
    if (argc >= 2 && std::string_view(argv[1]) == "--engine") {
        inet::InstallInetPort();
        quorin::platform::InstallProfilePort();
        argv[1] = argv[0];
        const int status = quorin::EngineMain(argc - 1, argv + 1);
        return status != 0 ? status : (CommandLoop.failures != 0 ? 2 : 0);
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: support_bank SOURCE_FOLDER OUTPUT_FILE\n");
        return 2;
    }
    const fs::path sources_folder = argv[1];
    const fs::path output = fs::absolute(argv[2]);

    std::vector<std::string> problems;
    support_sources sources = support::ReadSupportSources(sources_folder, problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "%s/%s\n", sources_folder.string().c_str(), problem.c_str());
    if (!problems.empty()) return 1;

    std::error_code error;
    fs::create_directories(output.parent_path(), error);
    fs::path temporary;
    if (!MakeTemporary(output, temporary)) {
        std::fprintf(stderr, "support_bank: cannot create a file in %s\n",
                     output.parent_path().string().c_str());
        return 1;
    }

    StartWriterUnits();
    filename file;
    file.directory = temporary.parent_path().string() + "/";
    file.name = temporary.stem().string();
    file.extension = MakeName16("BNK");
    bool written = CreateBank(file, BankSlot, false, false);
    if (written) {
        BankAt(BankSlot)->bank_name = MakeName16("SUPPORT");
        BankTable.order[1] = BankSlot;
        SetOpenBankCount(1);
        RecomputeSearchRanks();
        written = WriteAll(sources);
    }
    ClearTargets();
    ResetCodeMemory();
    FreeAllStrings();
    CloseAllBanks();
    if (written && !sources.procedures.empty())
        written = CompileProcedures(temporary, sources.procedures);

    // Anyone may read the bank; the engine never writes it.
    if (written)
        fs::permissions(temporary,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read,
                        error);
    if (written && !error) fs::rename(temporary, output, error);
    if (!written || error) {
        fs::remove(temporary, error);
        std::fprintf(stderr, "support_bank: %s was not written\n", output.string().c_str());
        return 1;
    }
    return 0;
}
