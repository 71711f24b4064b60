// Several copies of the system on one directory: every open of a table below stands for
// another copy (the locks belong to the open file, so two opens in one process exclude each
// other as two processes do). Appends follow each other, a changed record is not written
// over, a packed or removed table is noticed, and a lock held elsewhere makes a file "in
// use" after a short wait.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/dbf.h"
#include "platform/tables/dbf_io.h"
#include "platform/tables/mem_file.h"
#include "platform/tables/work_areas.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;

namespace {

const TableDate kDay{1989, 12, 19};

class SharedTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_wait_ = lock_wait();
        set_lock_wait(std::chrono::milliseconds(30));
        DbfTable::create(path("T.DBF"), "T.DBF", {{"NAME", 'C', 8, 0, 0}}, kDay);
    }
    void TearDown() override { set_lock_wait(saved_wait_); }

    std::string path(const std::string& n) const { return scratch_.file(n); }
    std::unique_ptr<DbfTable> open() const { return DbfTable::open(path("T.DBF"), "T.DBF"); }
    static std::string rec(const std::string& name, char flag = ' ') {
        std::string r = flag + name;
        r.resize(9, ' ');
        return r;
    }
    // Every record of the table as a fresh open reads it.
    std::vector<std::string> records() const {
        auto t = open();
        std::vector<std::string> out;
        std::string r;
        for (std::uint32_t n = 1; n <= t->record_count(); ++n) {
            t->read(n, r);
            out.push_back(r);
        }
        return out;
    }
    // Holds a lock as another copy would, through an open file of its own.
    int hold(const std::string& file, LockRegion region, LockMode mode) {
        int fd = ::open(path(file).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_TRUE(take_lock(fd, region, mode, false));
        held_.push_back(fd);
        return fd;
    }
    void release_all() {
        for (int fd : held_) ::close(fd);
        held_.clear();
    }
    ~SharedTablesTest() override { release_all(); }

    tessaro::test_support::TempDir scratch_{"tessaro-shared"};
    std::chrono::milliseconds saved_wait_{};
    std::vector<int> held_;
};

void expect_fault(const std::function<void()>& op, ErrorKind kind, const std::string& cause) {
    try {
        op();
        ADD_FAILURE() << "no fault, wanted " << cause;
    } catch (const RuntimeFault& f) {
        EXPECT_EQ(f.error().kind, kind) << f.what();
        EXPECT_EQ(f.error().cause, cause) << f.what();
    }
}

TEST_F(SharedTablesTest, AppendsOfTwoCopiesFollowEachOther) {
    auto a = open();
    auto b = open();  // both open at once
    EXPECT_EQ(a->append(rec("A1"), kDay), 1u);
    EXPECT_EQ(b->append(rec("B1"), kDay), 2u);  // b still thought the table empty
    EXPECT_EQ(a->append(rec("A2"), kDay), 3u);
    EXPECT_EQ(records(), (std::vector<std::string>{rec("A1"), rec("B1"), rec("A2")}));
    EXPECT_EQ(slurp(path("T.DBF")).size(), 32 + 32 + 1 + 3 * 9 + 1u);

    // Each saw the other's change when it wrote, once.
    EXPECT_TRUE(b->take_changed_elsewhere());
    EXPECT_FALSE(b->take_changed_elsewhere());
    EXPECT_TRUE(a->take_changed_elsewhere());
    a->append(rec("A3"), kDay);
    EXPECT_FALSE(a->take_changed_elsewhere());  // its own change only
}

TEST_F(SharedTablesTest, ARecordAnotherCopyChangedIsNotWrittenOver) {
    {
        auto t = open();
        t->append(rec("ONE"), kDay);
        t->append(rec("TWO"), kDay);
    }
    auto a = open();
    auto b = open();
    std::string one;
    b->read(1, one);
    a->write(1, rec("A"), "REPLACE", &one);
    expect_fault([&] { b->write(1, rec("B"), "REPLACE", &one); }, ErrorKind::Write,
                 "Record was changed by another user");
    std::string two;
    b->read(2, two);
    b->write(2, rec("B2"), "REPLACE", &two);  // another record is b's to change
    std::string now;
    a->read(1, now);
    a->write(1, rec("A again"), "REPLACE", &now);  // the refusal let go of the lock
    EXPECT_EQ(records(), (std::vector<std::string>{rec("A again"), rec("B2")}));
}

TEST_F(SharedTablesTest, APackedOrRemovedTableIsNoticedByTheOtherCopy) {
    {
        auto t = open();
        t->append(rec("R1"), kDay);
        t->append(rec("R2", '*'), kDay);
        t->append(rec("R3"), kDay);
    }
    auto a = open();
    auto b = open();
    a->pack(kDay);  // a new file takes the old one's place
    EXPECT_EQ(b->append(rec("B"), kDay), 3u);  // onto the packed file, not the replaced one
    EXPECT_EQ(records(), (std::vector<std::string>{rec("R1"), rec("R3"), rec("B")}));
    // Record 2 is another record now: what b read there before the pack is gone.
    const std::string old_two = rec("R2", '*');
    expect_fault([&] { b->write(2, rec("X"), "REPLACE", &old_two); }, ErrorKind::Write,
                 "Record was changed by another user");
    // a goes on writing to the file the name stands for.
    EXPECT_EQ(a->append(rec("A"), kDay), 4u);
    EXPECT_EQ(records().size(), 4u);

    fs::remove(path("T.DBF"));
    expect_fault([&] { b->append(rec("C"), kDay); }, ErrorKind::Write,
                 "Table was removed by another user");
}

TEST_F(SharedTablesTest, ATableMadeAnewWithOtherFieldsIsNotWrittenTo) {
    auto a = open();
    DbfTable::create(path("NEW.DBF"), "NEW.DBF", {{"OTHER", 'N', 8, 0, 0}}, kDay);
    fs::rename(path("NEW.DBF"), path("T.DBF"));
    expect_fault([&] { a->append(rec("A"), kDay); }, ErrorKind::Write,
                 "Table was replaced by another user");
    EXPECT_TRUE(records().empty());
}

TEST_F(SharedTablesTest, ALockHeldElsewhereMakesTheFileInUse) {
    {
        auto t = open();
        t->append(rec("R1"), kDay);
    }
    Variables vars;
    vars.set("MX_1", 2);
    MemFile::save(path("FONT.MEM"), vars);
    const std::string font = slurp(path("FONT.MEM"));
    auto mine = open();
    std::string r1;
    mine->read(1, r1);

    struct Case {
        const char* what;
        const char* file;
        LockRegion region;
        LockMode mode;
        std::function<void()> op;
    };
    const Case cases[] = {
        {"open while another copy writes", "T.DBF", LockRegion::Writing, LockMode::Exclusive,
         [&] { open(); }},
        {"append while another copy writes", "T.DBF", LockRegion::Writing, LockMode::Exclusive,
         [&] { mine->append(rec("X"), kDay); }},
        {"replace while another copy writes", "T.DBF", LockRegion::Writing, LockMode::Exclusive,
         [&] { mine->write(1, rec("X"), "REPLACE", &r1); }},
        {"pack while another copy writes", "T.DBF", LockRegion::Writing, LockMode::Exclusive,
         [&] { mine->pack(kDay); }},
        {"append while another copy reads the header", "T.DBF", LockRegion::Writing,
         LockMode::Shared, [&] { mine->append(rec("X"), kDay); }},
        {"made anew while another copy has it open", "T.DBF", LockRegion::InUse, LockMode::Shared,
         [&] { DbfTable::create(path("T.DBF"), "T.DBF", {{"NAME", 'C', 8, 0, 0}}, kDay); }},
        {"settings saved while another copy saves them", "FONT.MEM", LockRegion::Writing,
         LockMode::Exclusive, [&] { MemFile::save(path("FONT.MEM"), vars); }},
    };
    vars.set("MX_1", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.file, c.region, c.mode);
        expect_fault(c.op, ErrorKind::Open, "File is in use");
        release_all();
    }
    EXPECT_EQ(records(), std::vector<std::string>{rec("R1")});
    EXPECT_EQ(slurp(path("FONT.MEM")), font);
    // No temporary file was left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 2);

    // With the locks let go, the same operations go through.
    open();
    mine->append(rec("X"), kDay);
    MemFile::save(path("FONT.MEM"), vars);
    EXPECT_EQ(records().size(), 2u);
}

// Two work areas' worth of copies, each with the table's index open: an append by one copy
// is in the other's index once the other changes the table.
TEST_F(SharedTablesTest, IndexesFollowTheOtherCopysChanges) {
    ErrorHandler errors;
    Variables vars;
    auto resolver = [this](std::string_view n, int&) { return std::optional<std::string>(path(std::string(n))); };
    auto today = [] { return kDay; };
    WorkAreas one(resolver, today, errors), two(resolver, today, errors);
    one.set_context(&vars, nullptr);
    two.set_context(&vars, nullptr);
    auto add = [](WorkAreas& w, const char* name) {
        w.append_blank();
        w.replace("NAME", Value(name));
    };
    one.use("T.DBF");
    one.index_on("NAME", "T.NTX");
    add(one, "BETA");
    two.use("T.DBF", {"T.NTX"});
    add(one, "ALPHA");
    add(two, "GAMMA");
    for (const char* key : {"ALPHA", "BETA", "GAMMA"}) EXPECT_TRUE(two.seek(Value(key))) << key;
    two.close_all();
    one.close_all();

    one.use("T.DBF", {"T.NTX"});
    std::vector<std::string> order;
    for (one.go_top(); !one.eof(); one.skip()) order.push_back(one.field("NAME")->str());
    EXPECT_EQ(order, (std::vector<std::string>{"ALPHA   ", "BETA    ", "GAMMA   "}));
}

}  // namespace
