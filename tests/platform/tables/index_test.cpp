// Index files: key order, seek, keys kept up to date, and indexes that no longer match their
// table (changed by another tool, left half written) rebuilt on open.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tables/index_file.h"
#include "support/file_text.h"
#include "tables_fixture.h"

namespace fs = std::filesystem;
using namespace tessaro::platform;
using tessaro::test_support::slurp;
using tessaro::test_support::write_file;

namespace {

// Adds two helpers to the shared fixture: one fills P.DBF with a row for each name, the other
// reads the names back in whatever order is current. The work areas and the path helper come from
// the base class.
class IndexTest : public tessaro::platform::testing::TablesTest {
protected:
    // Record numbers follow the order of the list, and P.DBF is left in use with no index, so each
    // test builds the one it needs.
    void make_names(const std::vector<std::string>& names) {
        areas_->create("P.DBF", {{"NAME", 'C', 8, 0, 0}, {"N", 'N', 5, 1, 0}, {"ADATE", 'D', 8, 0, 0}});
        areas_->use("P.DBF");
        int i = 0;
        for (const auto& s : names) {
            areas_->append_blank();
            areas_->replace("NAME", Value(s));
            // Signs alternate so that negative keys have to sort by value: -1.5 belongs before
            // -0.5, which a plain comparison of digits would get wrong.
            areas_->replace("N", Value(static_cast<double>(i % 2 ? -i : i) / 2));
            // Days count down from 28 January, so date order is the reverse of record order. The
            // list may hold at most 28 names, or the day would fall below 1.
            areas_->replace("ADATE", Value(date_from_ymd(1990, 1, 28 - i)));
            ++i;
        }
    }
    // Moves the record pointer: it starts at the first key and ends at eof, and callers that go on
    // navigating start from there.
    std::vector<std::string> names_in_order() {
        std::vector<std::string> out;
        for (areas_->go_top(); !areas_->eof(); areas_->skip()) {
            std::string s = areas_->field("NAME")->str();
            // Cuts the field's padding. For an all-blank field find_last_not_of gives npos, and
            // npos + 1 wraps to 0, so the result is an empty string.
            out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
        }
        return out;
    }
};

TEST_F(IndexTest, KeyOrderForCharacterNumericAndDateKeys) {
    make_names({"DELTA", "alpha", "CHARLIE", "BRAVO", "ECHO"});
    // Without UPPER the lower-case "alpha" would sort after all the capitals.
    areas_->index_on("UPPER(name)", "BYNAME");
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"alpha", "BRAVO", "CHARLIE", "DELTA", "ECHO"}));
    areas_->index_on("n", "BYNUM");  // 0, -0.5, 1, -1.5, 2
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"BRAVO", "alpha", "DELTA", "CHARLIE", "ECHO"}));
    areas_->index_on("adate", "BYDATE");  // dates fall with the record number
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"ECHO", "BRAVO", "CHARLIE", "alpha", "DELTA"}));
    // The walk ended at eof, so one step back lands on the last key: DELTA, record 1, which has
    // the latest date.
    areas_->skip(-1);
    EXPECT_EQ(areas_->field("NAME")->str(), "DELTA   ");
    areas_->go_top();
    // Stepping back from the first key raises bof but stays on that record, so ECHO can still be
    // read.
    areas_->skip(-1);
    EXPECT_TRUE(areas_->bof());
    EXPECT_EQ(areas_->field("NAME")->str(), "ECHO    ");
    // The index built last is order 1, although two others were built before it.
    EXPECT_EQ(areas_->indexord(), 1);
    EXPECT_EQ(areas_->index_key(), "adate");
}

TEST_F(IndexTest, SeekMatchesAsTheLanguageDoes) {
    make_names({"SMITH", "JONES", "SMALL", "ADAMS"});
    areas_->index_on("name", "N.NTX");
    struct Case {
        Value key;
        bool exact;
        bool found;
        const char* name;
    };
    // Without exact, a key matches when the field begins with it, so the empty key finds the first
    // record. With exact on, the key has to fill the field: "SMITH" padded to eight matches, "SM"
    // does not.
    const Case cases[] = {
        {Value("SM"), false, true, "SMALL   "},   // prefix: the first in key order
        {Value("S"), false, true, "SMALL   "},    // first-letter seek
        {Value("SMITH"), false, true, "SMITH   "},
        {Value("SMITH   "), true, true, "SMITH   "},
        {Value("SM"), true, false, ""},
        {Value("SMITHSON"), false, false, ""},
        {Value("Z"), false, false, ""},
        {Value(""), false, true, "ADAMS   "},
    };
    for (const auto& c : cases) {
        areas_->set_exact(c.exact);
        bool got = areas_->seek(c.key);
        EXPECT_EQ(got, c.found) << c.key.str();
        EXPECT_EQ(areas_->found(), c.found);
        if (c.found) {
            EXPECT_EQ(areas_->field("NAME")->str(), c.name) << c.key.str();
        } else {
            EXPECT_TRUE(areas_->eof()) << c.key.str();
            // A miss parks the pointer one past the last record: four records, so 5.
            EXPECT_EQ(areas_->recno(), 5);
        }
    }
    areas_->set_exact(false);
    // A number sought in a character index is a fault, not a miss.
    EXPECT_THROW(areas_->seek(Value(3)), RuntimeFault);
    // An empty list leaves the table open with no index, and seek has nothing to search.
    areas_->set_index({});
    EXPECT_THROW(areas_->seek(Value("S")), RuntimeFault);
}

TEST_F(IndexTest, KeptUpToDateOnAppendReplaceDeleteAndPack) {
    make_names({"B", "D"});
    areas_->index_on("adate", "ZEL04");
    Date d = date_from_ymd(1989, 12, 19);
    // The rows hold 28 and 27 January 1990, so the 1989 date is absent until the append below.
    EXPECT_FALSE(areas_->seek(Value(d)));
    // The index is open during the append, so the new record is entered while its date is still
    // blank; the replace that follows has to move that entry.
    areas_->append_blank();
    areas_->replace("ADATE", Value(d));
    areas_->replace("NAME", Value("NEW"));
    EXPECT_TRUE(areas_->seek(Value(d)));
    EXPECT_EQ(areas_->recno(), 3);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"NEW", "D", "B"}));
    // a key changed by replace moves its entry
    areas_->seek(Value(d));
    areas_->replace("ADATE", Value(date_from_ymd(2000, 1, 1)));
    // The pointer stays on the changed record while its entry moves from first to last, so one
    // step back is B. At its old place the same step would have hit the top.
    areas_->skip(-1);
    EXPECT_EQ(areas_->field("NAME")->str(), "B       ");
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"D", "B", "NEW"}));
    // hidden deleted records are not found; pack renumbers and the index follows
    areas_->set_deleted(true);
    areas_->seek(Value(date_from_ymd(1990, 1, 28)));
    // B is record 1, the one with the 28 January key.
    areas_->delete_record();
    EXPECT_FALSE(areas_->seek(Value(date_from_ymd(1990, 1, 28))));
    areas_->pack();
    EXPECT_EQ(areas_->reccount(), 2);
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"D", "NEW"}));
    EXPECT_TRUE(areas_->seek(Value(date_from_ymd(2000, 1, 1))));
    // Dropping record 1 moves D to 1 and NEW from 3 to 2, so an index that kept the old numbers
    // would give 3 here.
    EXPECT_EQ(areas_->recno(), 2);
}

TEST_F(IndexTest, SurvivesReopenAndIsRebuiltWhenItNoLongerMatches) {
    make_names({"C", "A", "B"});
    areas_->index_on("name", "X");
    areas_->close();
    areas_->use("P.DBF", {"X"});
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"A", "B", "C"}));
    areas_->close();
    // another tool appends a record and leaves the index alone
    {
        // Opening the table directly goes round the work areas, so X.NTX is not told of the new
        // record. The block closes this handle before the table is used again.
        auto t = DbfTable::open(path("P.DBF"), "P.DBF");
        std::string r = t->blank_record();
        set_field_value(t->fields()[0], r, Value("AA"));
        t->append(r, TableDate{1999, 1, 1});
    }
    areas_->use("P.DBF", {"X.NTX"});
    EXPECT_TRUE(areas_->seek(Value("AA")));
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"A", "AA", "B", "C"}));
    areas_->close();
    // an index left half written (a crash while open for update) is not trusted, even when
    // its table looks unchanged: opening rebuilds and rewrites it
    auto ix = IndexFile::load(path("X.NTX"), "X.NTX", 4);
    ASSERT_FALSE(ix->interrupted());
    // Leaves the mark of an unfinished update in the file. Nothing completes the update before the
    // object is released, so the next load still finds it.
    ix->mark_changing();
    ix.reset();
    ASSERT_TRUE(IndexFile::load(path("X.NTX"), "X.NTX", 4)->interrupted());
    areas_->use("P.DBF", {"X.NTX"});
    EXPECT_FALSE(IndexFile::load(path("X.NTX"), "X.NTX", 4)->interrupted());
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"A", "AA", "B", "C"}));
}

// Unlike an index that is merely out of step, which is rebuilt, one whose bytes are not a sound
// index is reported as Corrupt.
TEST_F(IndexTest, DamagedOrForeignIndexFilesAreRefused) {
    make_names({"C", "A", "B"});
    areas_->index_on("name", "X");
    areas_->close();
    const std::string good = slurp(path("X.NTX"));
    std::string flipped = good;
    // Flips one bit and leaves the length alone, so a size check would not notice it.
    flipped[flipped.size() - 3] ^= 0x40;  // an entry's bytes
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"foreign", std::string(600, 'x')},
        {"truncated", good.substr(0, good.size() - 1)},
        {"damaged entry", flipped},
    };
    for (const auto& [what, bytes] : cases) {
        write_file(path("X.NTX"), bytes);
        try {
            areas_->use("P.DBF", {"X.NTX"});
            ADD_FAILURE() << what << " accepted";
        } catch (const RuntimeFault& e) {
            EXPECT_EQ(e.error().kind, ErrorKind::Corrupt) << what;
        }
        // The table itself is sound, but a bad index makes the whole use fail and leaves no table
        // open in the area.
        EXPECT_FALSE(areas_->used()) << what;
    }
    // A named index that does not exist is an Open fault; it is not built on the fly.
    fs::remove(path("X.NTX"));
    try {
        areas_->use("P.DBF", {"X.NTX"});
        ADD_FAILURE();
    } catch (const RuntimeFault& e) {
        EXPECT_EQ(e.error().kind, ErrorKind::Open);
    }
}

TEST(IndexKeys, NumbersSortInNumericOrder) {
    const double values[] = {-1e9, -2.5, -1, -0.0, 0, 1e-3, 1, 2.5, 1e9};
    // The values ascend, so comparing neighbours is enough to prove the whole order.
    for (std::size_t i = 1; i < std::size(values); ++i) {
        auto a = index_key(Value(values[i - 1]), 'N', 8), b = index_key(Value(values[i]), 'N', 8);
        // Less-or-equal, because -0.0 and 0 are neighbours and share one key.
        EXPECT_LE(*a, *b) << values[i - 1] << " " << values[i];
    }
    EXPECT_EQ(*index_key(Value(-0.0), 'N', 8), *index_key(Value(0.0), 'N', 8));
    EXPECT_EQ(*index_key(Value(Date{}), 'D', 8), "        ");
    EXPECT_FALSE(index_key(Value("x"), 'D', 8));
}

}  // namespace
