// The system's data files: layouts, the first-run tables with their default records to the
// byte, tables that already exist kept as they are, and faults during creation.
#include "common/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/video.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/tables/file_services.h"
#include "platform/tables/work_areas.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace tessaro;
using platform::DbfTable;
using platform::FieldDef;

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t record_length(const std::vector<FieldDef>& f) {
    std::size_t n = 1;
    for (auto& d : f) n += static_cast<std::size_t>(d.length);
    return n;
}

class DataFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.string();
        resolve_ = [this](std::string_view n, int& code) -> std::optional<std::string> {
            if (refuse_ == std::string(n)) {
                code = 3;
                return std::nullopt;
            }
            return dir_ + "/" + std::string(n);
        };
        tables_ = std::make_unique<platform::WorkAreas>(resolve_, [] { return platform::TableDate{1989, 12, 19}; }, errors_);
        tables_->set_context(&vars_, nullptr);
        files_ = std::make_unique<platform::FileServices>(resolve_);
    }
    void TearDown() override {
        tables_.reset();
    }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    std::vector<std::string> records(const std::string& file) {
        auto t = DbfTable::open(path(file), file, true);
        std::vector<std::string> out(t->record_count());
        for (std::uint32_t i = 0; i < t->record_count(); ++i) t->read(i + 1, out[i]);
        return out;
    }
    bool run(bool colour = true) { return common::create_data_files(*tables_, *files_, errors_, &video_, colour); }
    std::string row_text(int row, int col, int len) {
        std::string s;
        for (int c = col; c < col + len; ++c) s += static_cast<char>(video_.char_at(row, c));
        return s;
    }

    test_support::TempDir temp_{"tessaro-df"};
    std::string dir_, refuse_;
    platform::WorkAreas::Resolver resolve_;
    platform::ErrorHandler errors_;
    platform::Variables vars_;
    std::unique_ptr<platform::WorkAreas> tables_;
    std::unique_ptr<platform::FileServices> files_;
    pc::VideoAdapter video_{pc::AdapterType::VGA};
};

TEST(DataFileLayouts, RecordLengths) {
    EXPECT_EQ(record_length(common::program_list_fields()), 130u);
    EXPECT_EQ(record_length(common::settings_fields()), 102u);
    EXPECT_EQ(record_length(common::phone_fields()), 75u);
    EXPECT_EQ(record_length(common::appointment_fields()), 729u);
    EXPECT_EQ(record_length(common::help_fields()), 66u);
    EXPECT_EQ(record_length(common::tree_fields(false)), 121u);
    EXPECT_EQ(record_length(common::tree_fields(true)), 61u);
    auto a = common::appointment_fields();
    EXPECT_EQ(a.front().name, "ADATE");
    EXPECT_EQ(a[11].name, "A100");
    EXPECT_EQ(a.back().name, "A730");
}

TEST_F(DataFilesTest, FirstRunMakesTheThreeTablesWithTheirDefaults) {
    ASSERT_TRUE(run(true));
    EXPECT_FALSE(fs::exists(path("TEMPLATE.DBF")));
    EXPECT_FALSE(tables_->used());
    struct Expect {
        const char* file;
        std::vector<FieldDef> fields;
        std::size_t count, reclen;
    };
    const Expect tables[] = {{"ZEL01.DBF", common::program_list_fields(), 2, 130},
                             {"ZEL02.DBF", common::settings_fields(), 1, 102},
                             {"ZEL03.DBF", common::phone_fields(), 2, 75}};
    for (const auto& e : tables) {
        auto t = DbfTable::open(path(e.file), e.file, true);
        EXPECT_EQ(t->record_count(), e.count) << e.file;
        EXPECT_EQ(t->record_length(), e.reclen) << e.file;
        ASSERT_EQ(t->fields().size(), e.fields.size());
        for (std::size_t i = 0; i < e.fields.size(); ++i) {
            EXPECT_EQ(t->fields()[i].name, e.fields[i].name);
            EXPECT_EQ(t->fields()[i].type, e.fields[i].type);
            EXPECT_EQ(t->fields()[i].length, e.fields[i].length);
            EXPECT_EQ(t->fields()[i].decimals, 0);
        }
        EXPECT_EQ(fs::file_size(path(e.file)), 32 * (e.fields.size() + 1) + 1 + e.count * e.reclen + 1);
    }
    auto pad = [](std::string s, std::size_t n) { s.resize(n, ' '); return s; };
    auto p = records("ZEL01.DBF");
    EXPECT_EQ(p[0], " " + pad("Quorvik Version 4.0", 50) + pad("C:\\VRN4", 40) + pad("VRN4", 20) + "   0" + pad("", 15));
    EXPECT_EQ(p[1], " " + pad("BASIC", 50) + pad("C:\\DOS", 40) + pad("BASIC", 20) + " 256" + pad("", 15));
    auto s = records("ZEL02.DBF");
    EXPECT_EQ(s[0], " 6+/1   1/7    7/4    0/3    7+/4   3+/1   2+/1   7+/2   15176" +
                        pad("          Your Company Main Menu", 40));
    auto ph = records("ZEL03.DBF");
    EXPECT_EQ(ph[0], " " + pad("Fire Department", 30) + " (   )   -    " + pad("Call in case of Fire", 30));
    EXPECT_EQ(ph[1], " " + pad("Police Department", 30) + " (   )   -    " + pad("Call in case Crime", 30));
    for (int c = 0; c < 80; ++c) EXPECT_EQ(video_.char_at(11, c), ' ');  // screen cleared at the end
    EXPECT_EQ(errors_.count(), 0);
}

TEST_F(DataFilesTest, MonochromeColours) {
    ASSERT_TRUE(run(false));
    EXPECT_EQ(records("ZEL02.DBF")[0].substr(0, 58), " 7/0    0/7    1+/0   7/0    7/0    0/7    0/7    7/0    1");
}

TEST_F(DataFilesTest, ExistingTablesAndTheirRecordsAreKept) {
    ASSERT_TRUE(run());
    tables_->use("ZEL03.DBF");
    tables_->append_blank();
    tables_->replace("NAME", platform::Value("My own number"));
    tables_->close();
    fs::remove(path("ZEL01.DBF"));
    std::string settings = slurp(path("ZEL02.DBF")), phones = slurp(path("ZEL03.DBF"));
    ASSERT_TRUE(run());
    EXPECT_EQ(slurp(path("ZEL02.DBF")), settings);
    EXPECT_EQ(slurp(path("ZEL03.DBF")), phones);
    EXPECT_EQ(records("ZEL01.DBF").size(), 2u);
}

TEST_F(DataFilesTest, FaultShowsWhileTheMessageIsUpAndGivingUpLeavesNothingHalfMade) {
    refuse_ = "ZEL03.DBF";
    std::string shown;
    int corner = 0, attr = 0;
    errors_.set_presenter([&](const platform::RuntimeError& e) {
        shown = row_text(11, 25, 29);
        corner = video_.char_at(10, 20);
        attr = video_.attr_at(11, 25);
        EXPECT_EQ(e.kind, platform::ErrorKind::Open);
        EXPECT_EQ(e.file, "ZEL03.DBF");
        return platform::ErrorAnswer::GiveUp;
    });
    EXPECT_FALSE(run());
    EXPECT_EQ(shown, "     Creating Data Files.....");
    EXPECT_EQ(corner, 0xC9);
    EXPECT_EQ(attr, 0x1E);  // gr+/b on a colour display
    EXPECT_TRUE(fs::exists(path("ZEL01.DBF")));
    EXPECT_FALSE(fs::exists(path("ZEL03.DBF")));
    EXPECT_FALSE(fs::exists(path("TEMPLATE.DBF")));
    EXPECT_FALSE(tables_->used());
}

TEST_F(DataFilesTest, RetryAfterTheCauseIsGoneCompletesTheTable) {
    refuse_ = "ZEL02.DBF";
    int asked = 0;
    errors_.set_presenter([&](const platform::RuntimeError&) {
        ++asked;
        refuse_.clear();
        return platform::ErrorAnswer::Retry;
    });
    EXPECT_TRUE(run());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(records("ZEL02.DBF").size(), 1u);
    EXPECT_FALSE(fs::exists(path("TEMPLATE.DBF")));
}

}  // namespace
