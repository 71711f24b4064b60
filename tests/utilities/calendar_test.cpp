// The month calendar and the appointments: the grid for any Gregorian year, paging, the
// headings, the day view's slots kept in ZEL04.DBF, its index rebuilt whatever became of it,
// a damaged table left alone, range deletes and printouts to the byte, and an unready printer.
#include "utilities/calendar.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "extlib/shared_variables.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/dbf.h"
#include "support/file_text.h"
#include "utility_fixture.h"

namespace tessaro::utilities {
namespace {

namespace fs = std::filesystem;
using platform::Date;
using platform::Value;
using test_support::slurp;
using test_support::write_file;

Date day(int y, int m, int d) { return platform::date_from_ymd(y, m, d); }

TEST(CalendarGrid, MonthsOfEveryCenturyStartOnTheirWeekdayAndHaveTheirLength) {
    struct Case {
        int year, month;
        int days;
        int first_col;  // 50 Sunday .. 74 Saturday
        int last_row;   // the week row of the last day
    } cases[] = {
        {1988, 2, 29, 54, 16},  // a Monday; leap year
        {1989, 2, 28, 62, 16},
        {1900, 2, 28, 66, 16},  // not a leap year
        {2000, 2, 29, 58, 16},  // a leap year
        {2100, 2, 28, 54, 16},  // not a leap year
        {2015, 2, 28, 50, 14},  // four full weeks
        {1989, 10, 31, 50, 16},  // starts on a Sunday
        {1990, 12, 31, 74, 18},  // starts on a Saturday: all six week rows
        {1, 1, 31, 54, 16},
        {9999, 12, 31, 62, 16},
    };
    for (const Case& c : cases) {
        const auto cells = month_cells({c.year, c.month});
        ASSERT_EQ(static_cast<int>(cells.size()), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(cells.front().row, 8) << c.year << "-" << c.month;
        EXPECT_EQ(cells.front().col, c.first_col) << c.year << "-" << c.month;
        EXPECT_EQ(cells.back().row, c.last_row) << c.year << "-" << c.month;
        for (std::size_t i = 1; i < cells.size(); ++i) {
            // Each day one cell on, a new week row after Saturday.
            const bool wrapped = cells[i - 1].col == 74;
            EXPECT_EQ(cells[i].col, wrapped ? 50 : cells[i - 1].col + 4);
            EXPECT_EQ(cells[i].row, cells[i - 1].row + (wrapped ? 2 : 0));
        }
    }
}

TEST(CalendarGrid, PagingByMonthAndYearStaysWithinTheYearsADateHolds) {
    struct Case {
        ShownMonth from;
        int months, years;
        ShownMonth to;
    } cases[] = {
        {{1989, 12}, 1, 0, {1990, 1}},  {{1990, 1}, -1, 0, {1989, 12}},
        {{1989, 12}, 0, 1, {1990, 12}}, {{1989, 12}, 0, -1, {1988, 12}},
        {{9999, 12}, 1, 0, {9999, 12}}, {{1, 1}, -1, 0, {1, 1}},
        {{9999, 5}, 0, 1, {9999, 5}},   {{1, 5}, 0, -1, {1, 5}},
        {{1999, 12}, 1, 0, {2000, 1}},
    };
    for (const Case& c : cases) {
        const ShownMonth got = c.months ? step_months(c.from, c.months) : step_years(c.from, c.years);
        EXPECT_EQ(got, c.to) << c.from.year << "-" << c.from.month << " by " << c.months << "/" << c.years;
    }
}

TEST(CalendarGrid, Headings) {
    EXPECT_EQ(month_heading({1989, 12}, 19), "December 19, 1989");
    EXPECT_EQ(month_heading({1988, 2}, 5), "February  5, 1988");
    EXPECT_EQ(month_heading({1990, 2}, 31), "February 1990");  // no such day: month and year
    EXPECT_EQ(month_heading({2100, 2}, 29), "February 2100");
    EXPECT_EQ(day_heading(day(1989, 12, 19)), "Tuesday  Dec 19,  1989");
    EXPECT_EQ(day_heading(day(2000, 2, 29)), "Tuesday  Feb 29,  2000");
    EXPECT_EQ(day_heading(day(1989, 12, 1)), "Friday  Dec 01,  1989");
}

class CalendarTest : public testing::UtilityTest {
protected:
    platform::WorkAreas& tables() { return runtime_->tables(); }

    // ZEL04.DBF holding these days (the 8:00 slot's text with each), without an index file.
    void make_days(const std::vector<std::pair<Date, std::string>>& days) {
        APP_CRE(*tk_);
        tables().use("ZEL04");
        for (const auto& [d, text] : days) {
            tables().append_blank();
            tables().replace("ADATE", Value(d));
            if (!text.empty()) tables().replace("A800", Value(text));
        }
        tables().close_all();
    }
    // The file's records in record order, "yyyymmdd|8:00 text|9:30 text" ("*" first when
    // marked deleted).
    std::vector<std::string> days_in_file() {
        tables().close_all();
        auto t = platform::DbfTable::open((dir_ / "ZEL04.DBF").string(), "ZEL04.DBF", true);
        std::vector<std::string> out;
        std::string raw;
        auto text_of = [&](const char* field) {
            std::string s = platform::field_value(t->fields()[static_cast<std::size_t>(t->field_index(field))], raw).str();
            return s.substr(0, s.find_last_not_of(' ') + 1);
        };
        for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
            t->read(r, raw);
            const Date d = platform::field_value(t->fields()[0], raw).date();
            out.push_back((raw[0] == '*' ? "*" : "") + platform::date_key(d) + "|" + text_of("A800") +
                          "|" + text_of("A930"));
        }
        return out;
    }
    // The day view's date field: today's date overtyped.
    void open_day(const std::string& mmddyy) {
        type(mmddyy);
        key("Enter");
    }
    int errors() const { return runtime_->errors().count(); }
};

TEST_F(CalendarTest, TheMonthPagesByYearAndMonthAndHighlightsOnlyToday) {
    const std::uint8_t today = colour_of(shared::kWindow), other = colour_of(shared::kMcalen);
    std::vector<std::string> seen;
    std::vector<std::uint8_t> attrs;
    auto snapshot = [&] {
        look([&] {
            seen.push_back(text(4, 54, 18));
            attrs.push_back(attr(14, 59));  // the cell of the 19th of December 1989
        });
    };
    snapshot();
    key("Down");  // December 1988: the 19th is a Monday, in another cell
    snapshot();
    for (int i = 0; i < 10; ++i) key("Left");  // February 1988
    snapshot();
    look([&] {
        seen.push_back(text(8, 54, 3) + "|" + text(16, 54, 3) + "|" + text(16, 58, 3));
        seen.push_back(text(3, 49, 29));
        seen.push_back(text(6, 49, 29));
        seen.push_back(text(19, 49, 29));
        seen.push_back(text(20, 49, 29) + "|" + text(21, 49, 29));
        attrs.push_back(attr(20, 49));
    });
    for (int i = 0; i < 12; ++i) key("Up");  // February 2000
    snapshot();
    look([&] { seen.push_back(text(16, 58, 3)); });
    for (int i = 0; i < 10; ++i) key("Right");
    for (int i = 0; i < 11; ++i) key("Down");  // December 1989 again
    snapshot();
    key("x");  // nothing
    key("Esc");
    CALENDAR(*tk_);
    ASSERT_EQ(seen.size(), 11u);
    EXPECT_EQ(seen[0], "December 19, 1989 ");
    EXPECT_EQ(attrs[0], today);
    EXPECT_EQ(seen[1], "December 19, 1988 ");
    EXPECT_EQ(attrs[1], other);
    EXPECT_EQ(seen[2], "February 19, 1988 ");
    EXPECT_EQ(seen[3], "  1| 29|   ");
    EXPECT_EQ(seen[4], "\xC9" + std::string(27, '\xCD') + "\xBB");
    EXPECT_EQ(seen[5], "\xBA" "Sun\xB3" "Mon\xB3" "Tue\xB3" "Wed\xB3" "Thu\xB3" "Fri\xB3" "Sat\xBA");
    EXPECT_EQ(seen[6], "\xC8\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD"
                       "\xCF\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xBC");
    EXPECT_EQ(seen[7], "ESC=Exit <\x18\x19>=Year <\x1B\x1A>=Month|ENTER=Enter Appointments     ");
    EXPECT_EQ(attrs[3], colour_of(shared::kStatus));
    EXPECT_EQ(seen[8], "February 19, 2000 ");
    EXPECT_EQ(seen[9], " 29");
    EXPECT_EQ(seen[10], "December 19, 1989 ");
    EXPECT_EQ(attrs[5], today);
}

TEST_F(CalendarTest, AHeadingForAMonthWithoutTodaysDayNamesTheMonthAndYear) {
    machine_->clock.set_now(pc::from_civil(1990, 1, 31, 10, 0, 0));
    std::string heading;
    key("Right");
    look([&] { heading = text(4, 49, 29); });
    key("Esc");
    CALENDAR(*tk_);
    EXPECT_EQ(heading, "\xBA    February 1990          \xBA");
}

TEST_F(CalendarTest, NothingTheDayViewLeavesBehindActsOnTheCalendar) {
    std::vector<std::string> seen;
    key("Enter");   // the day view
    key("Esc");     // leaves it at its date field
    look([&] { seen.push_back(text(4, 54, 17)); });
    key("Enter");
    key("Enter");   // today's date
    key("F6");      // the range question, then Esc: the handler leaves its Esc
    key("Esc");
    key("Left");
    look([&] { seen.push_back(text(4, 54, 17)); });
    key("Esc");
    CALENDAR(*tk_);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "December 19, 1989");
    EXPECT_EQ(seen[1], "November 19, 1989");
    EXPECT_EQ(days_in_file(), std::vector<std::string>({"19891219||"}));
}

TEST_F(CalendarTest, AnAppointmentIsKeptAndShownAgain) {
    open_day("121989");
    keys({"Down", "Down", "Down"});
    type("Dentist");
    key("PgDn");
    APPOINT(*tk_);
    EXPECT_TRUE(fs::exists(dir_ / "ZEL04.DBF"));
    EXPECT_TRUE(fs::exists(dir_ / "ZEL04.NTX"));
    EXPECT_FALSE(fs::exists(dir_ / "TEMPLATE.DBF"));
    tables().close_all();
    {
        auto t = platform::DbfTable::open((dir_ / "ZEL04.DBF").string(), "ZEL04.DBF", true);
        EXPECT_EQ(t->record_length(), 729u);
        EXPECT_EQ(t->fields().size(), 25u);
    }

    std::vector<std::string> seen;
    open_day("121989");
    look([&] {
        seen.push_back(text(6, 29, 22));
        seen.push_back(text(11, 2, 17));
        seen.push_back(text(0, 0, 28));
    });
    key("Esc");  // in the first slot: nothing changes
    APPOINT(*tk_);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "Tuesday  Dec 19,  1989");
    EXPECT_EQ(seen[1], " 9:30am Dentist  ");
    EXPECT_EQ(seen[2], "F1=Help  F2=Print  F6=Delete");
    EXPECT_EQ(errors(), 0);

    // A day opened and left at once stays as an empty day; Esc at the date opens none.
    open_day("122089");
    key("Esc");
    APPOINT(*tk_);
    key("Esc");
    APPOINT(*tk_);
    EXPECT_EQ(days_in_file(), std::vector<std::string>({"19891219||Dentist", "19891220||"}));
}

TEST_F(CalendarTest, AnIndexThatIsMissingDamagedOrOutOfDateIsBuiltAnewWithoutAWord) {
    struct Case {
        const char* name;
        std::function<void()> fault;
    } cases[] = {
        {"missing", [this] { fs::remove(dir_ / "ZEL04.NTX"); }},
        {"damaged", [this] { write_file(dir_ / "ZEL04.NTX", std::string(300, '\x5A')); }},
        {"of another key", [this] {
             tables().use("ZEL04");
             tables().index_on("a800", "ZEL04");
             tables().close_all();
         }},
        {"out of date", [this] {
             // A day added by something that did not keep the index.
             tables().use("ZEL04");
             tables().append_blank();
             tables().replace("ADATE", Value(day(1989, 12, 25)));
             tables().replace("A800", Value("Presents"));
             tables().close_all();
         }},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "ZEL04.DBF");
        fs::remove(dir_ / "ZEL04.NTX");
        make_days({{day(1989, 12, 1), "first"}, {day(1989, 12, 25), "Xmas"}});
        open_day("121989");  // builds the index
        key("Esc");
        APPOINT(*tk_);
        tables().close_all();
        c.fault();
        std::string shown;
        open_day("122589");
        look([&] { shown = text(8, 10, 10); });
        key("Esc");
        APPOINT(*tk_);
        EXPECT_EQ(shown, "Xmas      ") << c.name;
        EXPECT_EQ(errors(), 0) << c.name;
        EXPECT_EQ(days_in_file().size(), std::string(c.name) == "out of date" ? 4u : 3u) << c.name;
    }
}

TEST_F(CalendarTest, ADamagedTableGetsTheErrorScreenAndIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"not a table", [this] { write_file(dir_ / "ZEL04.DBF", "\x03\x59garbage"); }},
        {"another table", [this] {
             tables().create("ZEL04", {{"NAME", 'C', 30, 0, 0}});
         }},
    };
    tables().create("PROGS", {{"NAME", 'C', 20, 0, 0}});
    for (const Case& c : cases) {
        fs::remove(dir_ / "ZEL04.DBF");
        c.make();
        tables().use("PROGS");  // what the list window the calendar came from shows
        const std::string before = slurp(dir_ / "ZEL04.DBF");
        const int errors_before = errors();
        std::string screen;
        look([&] { screen = text(12, 11, 10); });
        key("Esc");  // answers the error screen
        APPOINT(*tk_);
        EXPECT_EQ(screen, "Cause:    ") << c.name;
        EXPECT_EQ(errors(), errors_before + 1) << c.name;
        EXPECT_EQ(slurp(dir_ / "ZEL04.DBF"), before) << c.name;
        EXPECT_FALSE(fs::exists(dir_ / "ZEL04.NTX")) << c.name;
        EXPECT_EQ(tables().alias(), "PROGS") << c.name;
    }
}

// The days of the range tests: the end of November, three days of December, New Year's Day.
const std::vector<std::pair<Date, std::string>> kDays{
    {day(1989, 11, 30), "a"}, {day(1989, 12, 1), "b"}, {day(1989, 12, 15), "c"},
    {day(1989, 12, 31), "d"}, {day(1990, 1, 1), "e"}};

TEST_F(CalendarTest, ARangeDeleteAsksFirstAndRemovesTheDaysOfTheRangeOnly) {
    const std::vector<std::string> all{"19891130|a|", "19891201|b|", "19891215|c|", "19891231|d|",
                                       "19900101|e|"};
    struct Case {
        const char* name;
        std::vector<std::string> keys;  // after F6, in the range fields
        const char* answer;             // to the question; nullptr: none must be asked
        const char* question;
        std::vector<std::string> left;
    } cases[] = {
        {"both dates", {"120189", "Enter", "123189", "Enter"}, "Y",
         "Delete 3 days of appointments? (Y/N)", {"19891130|a|", "19900101|e|"}},
        {"both dates, answered N", {"120189", "Enter", "123189", "Enter"}, "N",
         "Delete 3 days of appointments? (Y/N)", all},
        {"only the to-date", {"Enter", "121589", "Enter"}, "Y",
         "Delete 3 days of appointments? (Y/N)", {"19891231|d|", "19900101|e|"}},
        {"one day", {"010190", "Enter", "010190", "Enter"}, "Y",
         "Delete 1 day of appointments? (Y/N)", {"19891130|a|", "19891201|b|", "19891215|c|",
                                                 "19891231|d|"}},
        {"only the from-date", {"120189", "Enter", "Enter"}, nullptr, "", all},
        {"a range without days", {"020190", "Enter", "022890", "Enter"}, nullptr, "", all},
        {"neither", {"Enter", "Enter"}, nullptr, "", all},
        {"left with Esc", {"120189", "Enter", "123189", "Esc"}, nullptr, "", all},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "ZEL04.DBF");
        fs::remove(dir_ / "ZEL04.NTX");
        make_days(kDays);
        open_day("113089");
        key("F6");
        for (const std::string& k : c.keys) {
            if (k.size() > 1 && !std::isdigit(static_cast<unsigned char>(k[0]))) key(k);
            else type(k);
        }
        std::string asked;
        if (c.answer) {
            nothing(3);  // the question waits for the mouse button to be up first
            look([&] {
                asked = text(11, 23, 36);
                asked.erase(asked.find_last_not_of(' ') + 1);
            });
            key(c.answer);
        }
        APPOINT(*tk_);
        EXPECT_EQ(asked, c.question) << c.name;
        EXPECT_EQ(days_in_file(), c.left) << c.name;
        EXPECT_EQ(runtime_->keyboard().nextkey(), ui::key::kEsc) << c.name;  // the day view ended
        runtime_->keyboard().clear();
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string n = entry.path().filename().string();
            EXPECT_TRUE(n == "ZEL04.DBF" || n == "ZEL04.NTX") << c.name << ": " << n;
        }
    }
}

TEST_F(CalendarTest, TheDeleteQuestionCountsOnlyTheDaysThatHoldAppointments) {
    make_days(kDays);
    open_day("121689");  // opened and left empty
    key("PgDn");
    APPOINT(*tk_);
    open_day("113089");
    key("F6");
    type("120189");
    key("Enter");
    type("123189");
    key("Enter");
    std::string asked;
    nothing(3);
    look([&] { asked = text(11, 23, 36); });
    key("Y");
    APPOINT(*tk_);
    EXPECT_EQ(asked, "Delete 3 days of appointments? (Y/N)");
    EXPECT_EQ(days_in_file(), std::vector<std::string>({"19891130|a|", "19900101|e|"}));
}

TEST_F(CalendarTest, WhatWasBeingTypedWhenTheRangeWasDeletedStaysWithItsOwnDay) {
    make_days(kDays);
    open_day("121589");
    type("Lunch");  // the 8:00 slot, not yet left
    key("F6");
    type("010190");
    key("Enter");
    type("013190");
    key("Enter");
    nothing(3);
    key("Y");
    APPOINT(*tk_);
    EXPECT_EQ(days_in_file(), std::vector<std::string>({"19891130|a|", "19891201|b|",
                                                        "19891215|Lunch|", "19891231|d|"}));
}

// A printed day as the printer receives it.
std::string printed_page(const std::string& heading, const std::vector<std::string>& slots) {
    static const char* const labels[] = {
        " 8:00am  ", " 8:30am  ", " 9:00am  ", " 9:30am  ", "10:00am  ", "10:30am  ",
        "11:00am  ", "11:30am  ", "12:00pm  ", "12:30pm  ", " 1:00pm  ", " 1:30pm  ",
        " 2:00pm  ", " 2:30pm  ", " 3:00pm  ", " 3:30pm  ", " 4:00pm  ", " 4:30pm  ",
        " 5:00pm  ", " 5:30pm  ", " 6:00pm  ", " 6:30pm  ", " 7:00pm  ", " 7:30pm  "};
    std::string page = "\r\n\r\n\r\n\r\n\r\n";
    page += std::string((80 - heading.size()) / 2, ' ') + heading + "\r\n";
    for (int i = 0; i < 24; ++i) {
        std::string text = i < static_cast<int>(slots.size()) ? slots[static_cast<std::size_t>(i)] : "";
        text.resize(30, ' ');
        page += "\r\n" + std::string(15, ' ') + labels[i] + text;
    }
    page += "\r\n\r\n" + std::string(15, ' ') + "________________________NOTES________________________\f";
    return page;
}

TEST_F(CalendarTest, ARangePrintsOnePagePerDayInDateOrder) {
    // Added out of order: the printout follows the dates.
    make_days({kDays[3], kDays[0], kDays[1], kDays[4], kDays[2]});
    machine_->printer.set_destination((dir_ / "PRINTER.TXT").string());
    open_day("121589");
    keys({"Down", "Down", "Down"});
    type("Dentist");  // left before printing: it is on the page
    key("Enter");
    key("F2");
    type("120189");
    key("Enter");
    type("123189");
    key("Enter");
    APPOINT(*tk_);
    const std::string want = printed_page("Friday  Dec 01,  1989", {"b"}) +
                             printed_page("Friday  Dec 15,  1989", {"c", "", "", "Dentist"}) +
                             printed_page("Sunday  Dec 31,  1989", {"d"});
    EXPECT_EQ(slurp(dir_ / "PRINTER.TXT"), want);

    // A range without days prints nothing.
    fs::remove(dir_ / "PRINTER.TXT");
    open_day("121589");
    key("F2");
    type("020190");
    key("Enter");
    type("022890");
    key("Enter");
    APPOINT(*tk_);
    EXPECT_EQ(slurp(dir_ / "PRINTER.TXT"), "");
}

TEST_F(CalendarTest, AnUnreadyPrinterCostsOneMessageAPageAndTheUserIsToldWhatWasLost) {
    make_days(kDays);
    watch_printer_errors();
    machine_->printer.set_destination((dir_ / "offline" / "PRINTER.TXT").string());
    std::vector<std::string> seen;
    open_day("121589");
    key("F2");
    type("113089");
    key("Enter");
    type("120189");
    key("Enter");
    look([&] { seen.push_back(text(11, 30, 21)); });  // the first page's message
    key("Space");
    key("Space");  // the second page's
    look([&] { seen.push_back(text(11, 16, 49)); });
    key("Esc");
    APPOINT(*tk_);
    EXPECT_EQ(printer_errors_, 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "COM Port is not Ready");
    EXPECT_NE(seen[1].find("Printer not ready: 2 of 2 pages not printed"), std::string::npos) << seen[1];
    EXPECT_EQ(days_in_file().size(), kDays.size());
}

}  // namespace
}  // namespace tessaro::utilities
