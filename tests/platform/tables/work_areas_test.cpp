// Work areas: selection and aliases, the record pointer at both ends, hidden deleted records,
// filters, replace and append, pack, import of fixed-width text, errors and retries.
#include "platform/tables/work_areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/file_text.h"
#include "tables_fixture.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;

namespace {

class WorkAreasTest : public tessaro::platform::testing::TablesTest {
protected:
    // A table N(3) "N" and C(5) "NAME" holding 1..count; records in `deleted` marked.
    void make_numbers(const std::string& file, int count, std::vector<int> deleted = {}) {
        areas_->create(file, {{"N", 'N', 3, 0, 0}, {"NAME", 'C', 5, 0, 0}});
        areas_->use(file);
        for (int i = 1; i <= count; ++i) {
            areas_->append_blank();
            areas_->replace("N", Value(i));
            areas_->replace("NAME", Value("r" + std::to_string(i)));
        }
        for (int d : deleted) {
            areas_->go(d);
            areas_->delete_record();
        }
        areas_->go_top();
    }
    double n() const { return areas_->field("N")->num(); }
};

TEST_F(WorkAreasTest, SkipStopsAtBothEndsAsTheLanguageDoes) {
    make_numbers("T.DBF", 3);
    struct Step {
        const char* what;
        std::function<void(WorkAreas&)> move;
        long recno;
        bool eof, bof;
    };
    const Step steps[] = {
        {"top", [](WorkAreas& w) { w.go_top(); }, 1, false, false},
        {"skip 2", [](WorkAreas& w) { w.skip(2); }, 3, false, false},
        {"past the end", [](WorkAreas& w) { w.skip(1); }, 4, true, false},
        {"again at the end", [](WorkAreas& w) { w.skip(5); }, 4, true, false},
        {"back from the end", [](WorkAreas& w) { w.skip(-1); }, 3, false, false},
        {"before the first", [](WorkAreas& w) { w.skip(-10); }, 1, false, true},
        {"forward again", [](WorkAreas& w) { w.skip(1); }, 2, false, false},
        {"bottom", [](WorkAreas& w) { w.go_bottom(); }, 3, false, false},
        {"goto beyond", [](WorkAreas& w) { w.go(99); }, 4, true, false},
        {"goto 2", [](WorkAreas& w) { w.go(2); }, 2, false, false},
    };
    for (const auto& s : steps) {
        s.move(*areas_);
        EXPECT_EQ(areas_->recno(), s.recno) << s.what;
        EXPECT_EQ(areas_->eof(), s.eof) << s.what;
        EXPECT_EQ(areas_->bof(), s.bof) << s.what;
    }
    areas_->go(4);
    EXPECT_EQ(areas_->field("NAME")->str(), "     ");  // the blank record at the end
    EXPECT_EQ(areas_->field("N")->num(), 0);
}

TEST_F(WorkAreasTest, EmptyTableIsAtBothEnds) {
    make_numbers("E.DBF", 0);
    EXPECT_TRUE(areas_->eof());
    EXPECT_TRUE(areas_->bof());
    EXPECT_EQ(areas_->recno(), 1);
    areas_->skip(-1);
    EXPECT_TRUE(areas_->eof());
    areas_->go_bottom();
    EXPECT_TRUE(areas_->eof());
}

TEST_F(WorkAreasTest, HiddenDeletedRecordsAndFiltersAreSkipped) {
    make_numbers("T.DBF", 6, {1, 4});
    areas_->set_deleted(true);
    areas_->go_top();
    EXPECT_EQ(n(), 2);
    areas_->skip(2);
    EXPECT_EQ(n(), 5);
    areas_->skip(-1);
    EXPECT_EQ(n(), 3);
    areas_->skip(-1);
    areas_->skip(-1);
    EXPECT_EQ(n(), 2);
    EXPECT_TRUE(areas_->bof());
    areas_->go_bottom();
    EXPECT_EQ(n(), 6);
    areas_->set_filter("n >= 3 .and. n <= 5");
    areas_->go_top();
    std::vector<int> seen;
    while (!areas_->eof()) {
        seen.push_back(static_cast<int>(n()));
        areas_->skip();
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 5}));
    areas_->go(1);  // GOTO ignores the filter and the setting
    EXPECT_TRUE(areas_->deleted());
    areas_->set_filter("");
    areas_->set_deleted(false);
    areas_->go_top();
    EXPECT_EQ(n(), 1);
    EXPECT_THROW(areas_->set_filter("n >= "), RuntimeFault);
}

TEST_F(WorkAreasTest, FilterReadsVariablesAndWorksWithPack) {
    make_numbers("T.DBF", 10);
    vars_.set("LO", Value(3));
    vars_.set("HI", Value(7));
    areas_->set_filter("n>=lo.and.n<=hi");
    areas_->go_top();
    while (!areas_->eof()) {
        areas_->delete_record();
        areas_->skip();
    }
    areas_->set_filter("");
    areas_->pack();
    EXPECT_EQ(areas_->reccount(), 5);
    std::vector<int> left;
    for (areas_->go_top(); !areas_->eof(); areas_->skip()) left.push_back(static_cast<int>(n()));
    EXPECT_EQ(left, (std::vector<int>{1, 2, 8, 9, 10}));
    EXPECT_EQ(areas_->recno(), 6);
}

TEST_F(WorkAreasTest, AreasAliasesAndFieldSource) {
    make_numbers("ZEL01.DBF", 2);
    EXPECT_EQ(areas_->alias(), "ZEL01");
    areas_->select(10);
    EXPECT_FALSE(areas_->used());
    make_numbers("OTHER.DBF", 3);
    areas_->go(3);
    areas_->select(0);  // lowest free area
    EXPECT_EQ(areas_->selected(), 2);
    ASSERT_TRUE(areas_->select("zel01"));
    EXPECT_EQ(areas_->selected(), 1);
    EXPECT_FALSE(areas_->select("NOPE"));
    const FieldSource& f = areas_->fields();
    EXPECT_EQ(f.field("name")->str(), "r1   ");
    EXPECT_EQ(f.field("other", "N")->num(), 3);
    EXPECT_FALSE(f.field("missing"));
    EXPECT_EQ(f.reccount(), 2);
    Value v = Expression::compile("STR(n,3)+name").evaluate(areas_->context());
    EXPECT_EQ(v.str(), "  1r1   ");
    // the same file twice is refused, as is an alias in use
    EXPECT_THROW(areas_->use("OTHER.DBF"), RuntimeFault);
    EXPECT_THROW(areas_->select(251), RuntimeFault);
    areas_->close_all();
    EXPECT_EQ(areas_->selected(), 1);
    EXPECT_FALSE(areas_->used());
}

TEST_F(WorkAreasTest, ReplaceWritesAtOnceAndRefusesWrongValues) {
    make_numbers("T.DBF", 2);
    areas_->go(2);
    areas_->replace("NAME", Value("new"));
    EXPECT_THROW(areas_->replace("N", Value(1000)), RuntimeFault);
    EXPECT_THROW(areas_->replace("N", Value("x")), RuntimeFault);
    EXPECT_THROW(areas_->replace("NOFIELD", Value(1)), RuntimeFault);
    areas_->close();
    std::string b = slurp(path("T.DBF"));
    EXPECT_NE(b.find("  2new  "), std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(b.back()), 0x1A);
}

// A record whose values do not all fit is not appended at all: no blank record is left
// behind by a value that fails after it.
TEST_F(WorkAreasTest, AppendedRecordsTakeAllTheirValuesOrAreNotAppended) {
    make_numbers("T.DBF", 2);
    const std::string before = slurp(path("T.DBF"));
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Value>> values;
    } refused[] = {
        {"a number too wide", {{"NAME", Value("new")}, {"N", Value(1000)}}},
        {"a text for a number", {{"NAME", Value("new")}, {"N", Value("x")}}},
        {"a number for a text", {{"NAME", Value(1)}}},
        {"no such field", {{"NAME", Value("new")}, {"NOFIELD", Value(1)}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        try {
            areas_->append_record(c.values);
            ADD_FAILURE() << "appended";
        } catch (const RuntimeFault& f) {
            EXPECT_EQ(f.error().operation, "APPEND");
            EXPECT_EQ(f.error().file, "T.DBF");
        }
        EXPECT_EQ(areas_->reccount(), 2);
        EXPECT_EQ(slurp(path("T.DBF")), before);
    }
    areas_->append_record({{"N", Value(7)}, {"NAME", Value("new")}});
    EXPECT_EQ(areas_->reccount(), 3);
    EXPECT_EQ(areas_->recno(), 3);
    EXPECT_EQ(areas_->field("NAME")->str(), "new  ");
    EXPECT_EQ(areas_->field("N")->num(), 7);
}

// A form's fields go into their record together: one value that does not fit leaves the
// record as it was, none of the others written.
TEST_F(WorkAreasTest, ReplacedFieldsAreWrittenTogetherOrNotAtAll) {
    make_numbers("T.DBF", 2);
    areas_->go(1);
    const std::string before = slurp(path("T.DBF"));
    const struct {
        const char* what;
        std::vector<std::pair<std::string, Value>> values;
    } refused[] = {
        {"a number too wide after a text", {{"NAME", Value("new")}, {"N", Value(1000)}}},
        {"a text for a number", {{"NAME", Value("new")}, {"N", Value("x")}}},
        {"no such field after a text", {{"NAME", Value("new")}, {"NOFIELD", Value(1)}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(areas_->replace_fields(c.values), RuntimeFault);
        EXPECT_EQ(slurp(path("T.DBF")), before);
        EXPECT_NE(areas_->field("NAME")->str(), "new  ");
    }
    areas_->replace_fields({{"N", Value(7)}, {"NAME", Value("new")}});
    EXPECT_EQ(areas_->field("NAME")->str(), "new  ");
    EXPECT_EQ(areas_->field("N")->num(), 7);
    areas_->go(1);
    EXPECT_EQ(areas_->field("NAME")->str(), "new  ") << "written to the table";
    EXPECT_EQ(areas_->reccount(), 2);
}

TEST_F(WorkAreasTest, StructureTableMakesTables) {
    areas_->create_structure("TEMPLATE.DBF");
    const std::tuple<const char*, const char*, int> fields[] = {{"NAME", "C", 30}, {"WHEN", "D", 8}, {"QTY", "N", 4}};
    for (auto& [name, type, len] : fields) {
        areas_->append_blank();
        areas_->replace("FIELD_NAME", Value(name));
        areas_->replace("FIELD_TYPE", Value(type));
        areas_->replace("FIELD_LEN", Value(len));
        areas_->replace("FIELD_DEC", Value(0));
    }
    areas_->create_from("NEW.DBF", "TEMPLATE.DBF");
    EXPECT_EQ(areas_->alias(), "NEW");
    ASSERT_EQ(areas_->structure().size(), 3u);
    EXPECT_EQ(areas_->structure()[1].type, 'D');
    auto t = DbfTable::open(path("TEMPLATE.DBF"), "TEMPLATE.DBF", true);
    EXPECT_EQ(t->record_length(), 18u);  // 1 + 10 + 1 + 3 + 3
    EXPECT_EQ(fs::file_size(path("NEW.DBF")), 32u * 3 + 33 + 1);
}

TEST_F(WorkAreasTest, AppendFromFixedWidthText) {
    areas_->create("DIR.DBF", {{"FIELDS", 'C', 6, 0, 0}, {"FIELD1", 'C', 4, 0, 0}, {"N", 'N', 3, 0, 0}});
    areas_->use("DIR.DBF");
    std::ofstream(path("DIR.TXT"), std::ios::binary) << "abcdefghij12 and the rest\r\nshort\n\nxyzxyzWXYZ7\x1A" "ignored\n";
    areas_->append_from_sdf("DIR.TXT");
    ASSERT_EQ(areas_->reccount(), 4);
    const std::tuple<const char*, const char*, double> want[] = {
        {"abcdef", "ghij", 12}, {"short ", "    ", 0}, {"      ", "    ", 0}, {"xyzxyz", "WXYZ", 7}};
    for (auto& [a, b, num] : want) {
        EXPECT_EQ(areas_->field("FIELDS")->str(), a);
        EXPECT_EQ(areas_->field("FIELD1")->str(), b);
        EXPECT_EQ(areas_->field("N")->num(), num);
        areas_->skip();
    }
    try {
        areas_->append_from_sdf("NONE.TXT");
        ADD_FAILURE();
    } catch (const RuntimeFault& e) {
        EXPECT_EQ(e.error().kind, ErrorKind::Open);
        EXPECT_EQ(e.error().file, "NONE.TXT");
    }
}

TEST_F(WorkAreasTest, OpenFaultIsRetriedAndGivingUpChangesNothing) {
    int asked = 0;
    errors_.set_presenter([&](const RuntimeError& e) {
        ++asked;
        EXPECT_EQ(e.kind, ErrorKind::Open);
        EXPECT_EQ(e.operation, "USE");
        if (asked == 1) {
            EXPECT_EQ(e.file, "LATE.DBF");  // the file appears, and the user answers Retry
            areas_->create("LATE.DBF", {{"A", 'C', 1, 0, 0}});
            return ErrorAnswer::Retry;
        }
        return ErrorAnswer::GiveUp;
    });
    EXPECT_TRUE(errors_.attempt([&] { areas_->use("LATE"); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(areas_->alias(), "LATE");
    areas_->close();
    std::string before = slurp(path("LATE.DBF"));
    EXPECT_FALSE(errors_.attempt([&] { areas_->use("MISSING"); }));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(slurp(path("LATE.DBF")), before);
    EXPECT_FALSE(fs::exists(path("MISSING.DBF")));
}

TEST_F(WorkAreasTest, DamagedCountIsReportedAndTheTableStillOpens) {
    make_numbers("T.DBF", 3);
    areas_->close();
    fs::resize_file(path("T.DBF"), fs::file_size(path("T.DBF")) - 5);  // last record cut short
    areas_->use("T.DBF");
    ASSERT_NE(errors_.last(), nullptr);
    EXPECT_EQ(errors_.last()->kind, ErrorKind::Corrupt);
    EXPECT_EQ(errors_.last()->file, "T.DBF");
    EXPECT_EQ(areas_->reccount(), 2);
}

TEST_F(WorkAreasTest, LocateContinueAndZap) {
    make_numbers("T.DBF", 6, {4});
    areas_->set_deleted(true);
    EXPECT_TRUE(areas_->locate("n % 2 = 0"));
    EXPECT_EQ(n(), 2);
    EXPECT_TRUE(areas_->found());
    EXPECT_TRUE(areas_->continue_locate());
    EXPECT_EQ(n(), 6);  // 4 is deleted and hidden
    EXPECT_FALSE(areas_->continue_locate());
    EXPECT_TRUE(areas_->eof());
    EXPECT_FALSE(areas_->found());
    areas_->zap();
    EXPECT_EQ(areas_->reccount(), 0);
    EXPECT_TRUE(areas_->eof());
    areas_->append_blank();
    EXPECT_EQ(areas_->recno(), 1);
}

}  // namespace
