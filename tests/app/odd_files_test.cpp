// What stands under a name where a file is read whole: a named pipe, a directory, a device
// (through a link), a file far too large (sparse, so it costs no disk) and a link to nothing,
// under each use: the appointment index, the manual the help is built from, the word
// processor, APPEND FROM and MEMOREAD. Each is refused with a cause that says what is there
// (an index too large for its table is built anew instead), nothing waits on a pipe or reads
// a device, and no file is read whole past its bound. Each case runs in a child with an alarm
// and a capped address space, so that a hang or an unbounded read fails the case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/help.h"
#include "app/procedures.h"
#include "app_fixture.h"
#include "extlib/shared_variables.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "support/file_text.h"
#include "support/in_child.h"
#include "support/scoped_env.h"
#include "utilities/notepad.h"

namespace tessaro::app::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kHuge = std::uint64_t{3} << 30;

enum class Kind { Pipe, Directory, Device, Huge, BrokenLink };

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Pipe: return "a named pipe";
        case Kind::Directory: return "a directory";
        case Kind::Device: return "a link to /dev/zero";
        case Kind::Huge: return "a sparse file of 3 GB";
        case Kind::BrokenLink: return "a link to nothing";
    }
    return "?";
}

// Puts the thing at `path`; a huge file starts with `start` (a header that must be believed).
void make(Kind k, const fs::path& path, const std::string& start) {
    std::error_code ec;
    fs::remove(path, ec);
    switch (k) {
        case Kind::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
        case Kind::Directory: fs::create_directory(path); break;
        case Kind::Device: fs::create_symlink("/dev/zero", path); break;
        case Kind::BrokenLink: fs::create_symlink("NOWHERE.TXT", path); break;
        case Kind::Huge:
            test_support::write_file(path, start);
            ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kHuge)), 0);
            break;
    }
}

class OddFilesTest : public AppTest {
protected:
    OddFilesTest() { define_procedures(shell_->tk); }
    platform::Runtime& rt() { return shell_->rt; }

    // The cause of the fault the error handler was last given since `before` faults, or the
    // text `shown` when there was none.
    std::string reported(int before, const std::string& shown) {
        const platform::RuntimeError* e = rt().errors().last();
        if (rt().errors().count() > before && e) return e->cause;
        return shown;
    }
    static std::string trimmed(std::string s) {
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
};

TEST_F(OddFilesTest, EveryWholeFileReadRefusesWhatIsNoFileAndWhatIsTooLarge) {
    // An empty place for the installed manual, so that only the one in the directory counts.
    const fs::path no_data = file("no-data");
    fs::create_directory(no_data);
    test_support::ScopedEnv data_dir("TESSARO_DATA_DIR", no_data.c_str());

    // The appointments with a good index, whose header a huge index keeps.
    platform::WorkAreas& tables = rt().tables();
    auto field = [](const char* name, char type, int length) {
        platform::FieldDef f;
        f.name = name;
        f.type = type;
        f.length = length;
        return f;
    };
    tables.create("ZEL04.DBF", {field("ADATE", 'D', 8)});
    tables.use("ZEL04.DBF");
    tables.append_blank();
    tables.index_on("adate", "ZEL04");
    tables.close();
    const std::string index_header = test_support::slurp(file("ZEL04.NTX"));
    tables.create("T.DBF", {field("LINE", 'C', 20)});

    using Use = std::function<std::string()>;
    const struct {
        const char* name;
        const char* file;  // where the thing goes
        Use run;
    } uses[] = {
        {"index", "ZEL04.NTX",
         [&] {
             try {
                 rt().tables().use("ZEL04.DBF", {"ZEL04"});
             } catch (const platform::RuntimeFault& f) {
                 return f.error().cause;
             }
             const bool small = fs::file_size(file("ZEL04.NTX")) < 1000;
             return std::string(small ? "built anew" : "taken as it is");
         }},
        {"manual", "MANUAL-M.TXT",
         [&] {
             const int before = rt().errors().count();
             std::string shown;
             console_.add_gate([&](pc::Machine&) {
                 shown = row_text(13, 29, 25);
                 return rt().errors().count() > before || shown != std::string(25, ' ');
             });
             key("N");
             HELPTXT(shell_->tk);
             return reported(before, shown);
         }},
        {"word processor", "ODD.TXT",
         [&] {
             rt().variables().set(shared::kEdit, true);
             const int before = rt().errors().count();
             std::string shown;
             type("ODD.TXT");
             key("Enter");
             console_.add_gate([&](pc::Machine&) {
                 shown = trimmed(row_text(11, 21, 39));
                 return rt().errors().count() > before || shown.rfind(" Edit:", 0) != 0;
             });
             keys({"N", "Esc"});
             utilities::ME(shell_->tk);
             return reported(before, shown);
         }},
        {"APPEND FROM", "ODD.TXT",
         [&] {
             try {
                 rt().tables().use("T.DBF");
                 rt().tables().append_from_sdf("ODD.TXT");
             } catch (const platform::RuntimeFault& f) {
                 return f.error().cause + (rt().tables().reccount() == 0 ? "" : " (appended)");
             }
             return std::string("read");
         }},
        {"MEMOREAD", "ODD.TXT",
         [&] {
             try {
                 platform::FileServices(machine_->dos).read_text("ODD.TXT");
             } catch (const platform::RuntimeFault& f) {
                 return f.error().cause;
             }
             return std::string("read");
         }},
    };
    const struct {
        Kind kind;
        std::vector<std::string> results;  // by use, in the order above
    } cases[] = {
        {Kind::Pipe,
         {"ZEL04.NTX is a named pipe, not a file", "MANUAL-M.TXT is a named pipe, not a file",
          "ODD.TXT is a named pipe, not a file", "ODD.TXT is a named pipe, not a file",
          "ODD.TXT is a named pipe, not a file"}},
        // The help and the word processor know a directory for what it is before reading.
        {Kind::Directory,
         {"ZEL04.NTX is a directory, not a file", "File HELP-M.HP4 not found",
          "That is a directory, not a file.", "ODD.TXT is a directory, not a file",
          "ODD.TXT is a directory, not a file"}},
        {Kind::Device,
         {"ZEL04.NTX is a device, not a file", "MANUAL-M.TXT is a device, not a file",
          "ODD.TXT is a device, not a file", "ODD.TXT is a device, not a file",
          "ODD.TXT is a device, not a file"}},
        {Kind::Huge,
         {"built anew", "MANUAL-M.TXT is too large (3.0 GB; the limit is 16 MB)",
          "File too large to edit (3.0 GB; the limit is 256 MB)",
          "ODD.TXT is too large (3.0 GB; the limit is 256 MB)",
          "ODD.TXT is too large (3.0 GB; the limit is 256 MB)"}},
        // A manual that is not there leaves the help without a file to show.
        {Kind::BrokenLink,
         {"ZEL04.NTX is a broken link", "File HELP-M.HP4 not found", "ODD.TXT is a broken link",
          "ODD.TXT is a broken link", "ODD.TXT is a broken link"}},
    };
    for (const auto& c : cases) {
        for (std::size_t u = 0; u < std::size(uses); ++u) {
            SCOPED_TRACE(std::string(kind_name(c.kind)) + " under " + uses[u].name);
            make(c.kind, file(uses[u].file), uses[u].name == std::string("index") ? index_header : "line\n");
            const test_support::ChildOutcome out = test_support::in_child(uses[u].run);
            if (out.finished)
                EXPECT_EQ(out.text, c.results[u]);
            else
                ADD_FAILURE() << out.how;
            EXPECT_FALSE(fs::exists(file("HELP-M.HP4")));
            std::error_code ec;
            fs::remove(file(uses[u].file), ec);
        }
    }
}

}  // namespace
}  // namespace tessaro::app::testing
