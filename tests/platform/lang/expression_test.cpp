/*
 * Evaluates expression texts in a context that joins a variable store, a procedure registry, one
 * fake record and a fixed clock. Most tests run a table of texts through eval and compare the
 * result with a wanted value, or the fault raised with a wanted kind and cause. The context points
 * at the fixture's own members, so a test changes a field, a variable or an option in place and
 * the next evaluation sees it. Macro expansion and the procedure registry are also tested alone,
 * on stores built inside those tests.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/lang/expression.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "support/value_printing.h"

namespace tessaro::platform {
namespace {

// One record of a table with the fields NAME, MEMORY and ADATE; alias ZEL01.
class FakeRecord : public FieldSource {
public:
    std::map<std::string, Value> fields{{"NAME", Value("BASIC     ")},
                                        {"MEMORY", Value(256)},
                                        {"ADATE", Value(date_from_ymd(1989, 12, 19))}};
    std::optional<Value> field(std::string_view name) const override {
        // The map compares names exactly and its keys are in upper case. The tests write adate and
        // memory in lower case, so they rely on the name being folded before it gets here.
        auto it = fields.find(std::string(name));
        if (it == fields.end()) return std::nullopt;
        return it->second;
    }
    // An alias other than ZEL01 has no fields, which is what lets OTHER->NAME end in "Field not
    // found". FIELD is refused here as well, so FIELD->memory works only if the evaluator treats
    // that prefix itself.
    std::optional<Value> field(std::string_view alias, std::string_view name) const override {
        if (alias != "ZEL01") return std::nullopt;
        return field(name);
    }
    // These answers differ from the 0 and false that an evaluation without a record gives, so a
    // test can tell that the record was really asked. BOF() is not overridden and is expected to
    // be false.
    long recno() const override { return 7; }
    bool deleted() const override { return true; }
    bool eof() const override { return true; }
    long reccount() const override { return 12; }
    bool found() const override { return true; }
};

class ExpressionTest : public ::testing::Test {
protected:
    Variables vars;
    Procedures procs;
    FakeRecord record;
    // Holds plain pointers to the members above. GoogleTest builds a new fixture for each test, so
    // what one test changes here does not reach the next.
    EvalContext ctx;

    void SetUp() override {
        // The record has a NAME too. The clash is deliberate: a bare name must give the field, and
        // M->name this variable.
        vars.set("NAME", "variable");
        vars.set("DELDATE", date_from_ymd(1989, 12, 1));
        vars.set("DELDATE2", date_from_ymd(1989, 12, 31));
        vars.set("XSAVER", 0);
        vars.set("SCREEN", "w/b");
        // A text, not a number, because a macro pastes text into the expression: &n*2 becomes 5*2.
        vars.set("N", "5");
        // The value carries its own quotes, so &text expands to a quoted text, and the &screen
        // inside it must stay as it is.
        vars.set("TEXT", "'&screen'");
        // The handle shares the stored array, so the writes below reach the variable. C++ counts
        // elements from 0 and expressions from 1: the text "inner", at [2] and then [1] here, is
        // arr[3][2] or arr[3,2] in a test.
        ArrayRef a = vars.declare_array("ARR", 3);
        (*a)[0] = Value("one");
        (*a)[1] = Value(2);
        (*a)[2] = Value::array(2);
        (*(*a)[2].arr())[1] = Value("inner");
        procs.define("SCRNSAV", [](std::span<const Value>) { return Value(true); });
        // Reads its first argument without looking at the count, so tests must call it with at
        // least one.
        procs.define("TWICE", [](std::span<const Value> a) { return Value(a[0].num() * 2); });
        ctx.variables = &vars;
        ctx.procedures = &procs;
        ctx.fields = &record;
        // A fixed time makes DATE() and TIME() constant: 12/19/89, a Tuesday, at 09:05:07.
        ctx.now = [] { return pc::CivilTime{1989, 12, 19, 9, 5, 7, 0, 2}; };
    }

    Value eval(std::string_view text) { return evaluate_text(text, ctx); }
};

Value day(int y, int m, int d) { return Value(date_from_ymd(y, m, d)); }

struct Case {
    const char* text;
    // The C++ type of a literal in a table decides the type wanted: 7 is a number, true a logical
    // and "7" a text.
    Value want;
};

// Some neighbours differ on purpose. The sign of % follows the left operand, so -7%3 is -1, while
// MOD takes the sign of the divisor, so MOD(-5,3) is 1. SUBSTR counts a negative start from the
// end and takes a start of 0 as 1. TYPE reports a missing name as U, a text that does not parse as
// UE and a procedure call as UI, without raising a fault.
TEST_F(ExpressionTest, EvaluatesOperatorsFunctionsAndNames) {
    // Powers group from the left, so 2^3^2 is 8^2, or 64. With = a text is compared only as far as
    // the right-hand one goes: 'abc'='ab' holds and 'ab'='abc' does not, while == wants both the
    // same. Subtracting texts moves the trailing blanks of the left one to the end. .AND. and .OR.
    // skip the right side once the left decides, so nosuch is never looked up in those cases.
    const Case cases[] = {
        // arithmetic and precedence
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"2**3", 8}, {"2^3^2", 64}, {"10/4", 2.5},
        {"7%3", 1}, {"-7%3", -1}, {"-3+1", -2}, {"--2", 2}, {"+2", 2}, {"1.5+.5", 2},
        {"0.1+0.2=0.3", false}, {"5=5.and..t.", true},
        // texts
        {"\"ab\"+'cd'+[ef]", "abcdef"}, {"\"ab  \"-\"cd\"", "abcd  "},
        {"'abc'='ab'", true}, {"'ab'='abc'", false}, {"'abc'=''", true}, {"'abc'=='ab'", false},
        {"'abc'=='abc'", true}, {"'abc'!='ab'", false}, {"'abc'<>'abd'", true},
        {"'abc'#'abc'", false}, {"'ab'<'abc'", true}, {"'b'>'abc'", true}, {"'abc'<='ab'", true},
        {"'bc'$'abcd'", true}, {"'x'$'abcd'", false}, {"'a '='a'", true},
        // logic
        {"1<2.and.2<3", true}, {".t..and..not..f.", true}, {"!.T.", false}, {".Y..OR..N.", true},
        {"1=1.OR.nosuch", true}, {"1=2.AND.nosuch", false}, {"!1=2", true}, {".T.=.T.", true},
        // dates
        {"CTOD('12/19/89')+1", day(1989, 12, 20)}, {"1+CTOD('12/19/89')", day(1989, 12, 20)},
        {"CTOD('12/19/89')-19", day(1989, 11, 30)},
        {"CTOD('03/01/1900')-CTOD('02/28/1900')", 1}, {"CTOD('03/01/2000')-CTOD('02/28/2000')", 2},
        {"adate>=deldate.and.adate<=deldate2", true}, {"adate>deldate2", false},
        {"CTOD('')<deldate", true}, {"CTOD('')+1", Value(Date{})},
        {"DTOC(CTOD('12/19/89'))", "12/19/89"}, {"DTOC(CTOD(''))", "  /  /  "},
        {"DTOS(adate)", "19891219"}, {"DOW(adate)", 3}, {"CDOW(adate)", "Tuesday"},
        {"CMONTH(adate)", "December"}, {"YEAR(adate)", 1989}, {"MONTH(adate)", 12},
        {"DAY(adate)", 19}, {"EMPTY(CTOD('02/30/89'))", true}, {"CDOW(CTOD(''))", ""},
        {"DATE()", day(1989, 12, 19)}, {"TIME()", "09:05:07"},
        // functions
        {"STR(12)", "        12"}, {"STR(2.5,1)", "3"}, {"STR(3.14159,6,2)", "  3.14"},
        {"STR(memory)", "       256"}, {"STR(123456,3)", "***"},
        {"UPPER('aBc1')", "ABC1"}, {"LOWER('aBC1')", "abc1"}, {"TRIM('  ab  ')", "  ab"},
        {"RTRIM('ab  ')", "ab"}, {"LTRIM('  ab  ')", "ab  "}, {"ALLTRIM('  ab  ')", "ab"},
        {"SUBSTR('abcdef',2,3)", "bcd"}, {"SUBSTR('abcdef',4)", "def"}, {"SUBSTR('abc',5)", ""},
        {"SUBSTR('abcdef',-2)", "ef"}, {"SUBSTR('abc',2,0)", ""}, {"SUBSTR('abc',0,2)", "ab"},
        {"LEFT('abc',2)", "ab"}, {"LEFT('abc',10)", "abc"}, {"RIGHT('abc',2)", "bc"},
        {"RIGHT('abc',-1)", ""}, {"SPACE(3)", "   "}, {"SPACE(-1)", ""},
        {"REPLICATE('ab',3)", "ababab"}, {"AT('c','abcabc')", 3}, {"AT('z','abc')", 0},
        {"AT('','abc')", 0}, {"LEN('abc')", 3}, {"LEN(arr)", 3}, {"VAL(' 12.50xyz')", 12.5},
        {"VAL('-3')", -3}, {"VAL('abc')", 0}, {"INT(-3.7)", -3}, {"ABS(-2)", 2},
        {"ROUND(2.345,2)", 2.35}, {"ROUND(-2.5,0)", -3}, {"ROUND(1250,-2)", 1300},
        {"MAX(1,2)", 2}, {"MIN(CTOD('01/01/90'),CTOD('01/01/89'))", day(1989, 1, 1)},
        {"MAX('a','b')", "b"}, {"MOD(-5,3)", 1}, {"MOD(5,-3)", -1}, {"MOD(5,0)", 5},
        {"IIF(1>2,'a','b')", "b"}, {"IIF(.T.,1,nosuch)", 1}, {"CHR(65)", "A"},
        {"ASC('A')", 65}, {"ASC('')", 0}, {"TYPE('1')", "N"}, {"TYPE('nosuch')", "U"},
        {"TYPE('1+')", "UE"}, {"TYPE('SCRNSAV()')", "UI"}, {"TYPE('adate')", "D"},
        {"TYPE('arr')", "A"}, {"EMPTY('  ')", true}, {"EMPTY(0)", true}, {"EMPTY(.F.)", true},
        {"EMPTY('a')", false}, {"RECNO()", 7}, {"RECCOUNT()", 12}, {"DELETED()", true},
        {"EOF()", true}, {"BOF()", false}, {"FOUND()", true},
        // names: the record's field first, then the variable; aliases
        {"name", "BASIC     "}, {"M->name", "variable"}, {"ZEL01->NAME", "BASIC     "},
        {"FIELD->memory", 256}, {"trim(name)='BAS'", true}, {"screen", "w/b"},
        {"arr[1]", "one"}, {"arr[2]*2", 4}, {"arr[3][2]", "inner"}, {"arr[3,2]", "inner"},
        {"xsaver>0", false},
        // procedures
        {"SCRNSAV()", true}, {"twice(21)", 42}, {"Twice(twice(1))", 4},
        // macros
        {"&n*2", 10}, {"'&screen'", "&screen"}, {"&text", "&screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            EXPECT_EQ(eval(c.text), c.want);
        } catch (const RuntimeFault& f) {
            // An unexpected fault is turned into a failure of this one case, and the trace names
            // its text, so the rest of the table still runs.
            ADD_FAILURE() << f.what();
        }
    }
}

TEST_F(ExpressionTest, FaultsAreRuntimeErrorsOfKindExpression) {
    // Several rows fix which check comes first. f(1,) reports the missing operand and not the
    // undefined f, so the shape of a text is judged before its names. 10**400 is beyond the range
    // of a double, and (0-8)**(1/3) asks for a fractional power of a negative number.
    const struct {
        const char* text;
        const char* cause;
    } cases[] = {
        {"", "Empty expression"},         {"   ", "Empty expression"},
        {"1+", "Missing operand"},        {"(1+2", "Unbalanced parentheses"},
        {"1+2)", "Unbalanced parentheses"}, {"'abc", "Unterminated string"},
        {"[abc", "Unterminated string"},  {"1 2", "Syntax error"},
        {"@", "Syntax error"},            {".x.", "Syntax error"},
        {"&", "Syntax error"},            {"1+'a'", "Type mismatch"},
        {"'a'*2", "Type mismatch"},       {"adate+adate", "Type mismatch"},
        {"1/0", "Zero divide"},           {"5%0", "Zero divide"},
        {"nosuch", "Variable not found"}, {"M->memory", "Variable not found"},
        {"OTHER->NAME", "Field not found"}, {"NOFUNC(1)", "Undefined function"},
        {"STR()", "Wrong number of arguments"}, {"IIF(.T.,1)", "Wrong number of arguments"},
        {".NOT. 1", "Type mismatch"},     {"1 .AND. .T.", "Type mismatch"},
        {"IIF(1,2,3)", "Type mismatch"},  {"arr[9]", "Bound error"},
        {"arr[0]", "Bound error"},        {"name[1]", "Type mismatch"},
        {"REPLICATE('x',100000)", "String overflow"}, {"SPACE(70000)", "String overflow"},
        {"10**400", "Numeric overflow"},  {"SUBSTR(1,2)", "Type mismatch"},
        {"(0-8)**(1/3)", "Numeric error"},
        {"STR(1,0)", "Argument error"},   {"'a'<1", "Type mismatch"},
        {"CTOD('12/31/9999')+1", "Date overflow"}, {"arr[1", "Syntax error"},
        {"1,2", "Syntax error"},          {"f(1,)", "Missing operand"},
        {"2.5.and..f.", "Type mismatch"}, {"()", "Missing operand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            eval(c.text);
            // Reached only when eval returned normally. Without it a text that wrongly evaluates
            // would pass unnoticed.
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeFault& f) {
            EXPECT_EQ(f.error().kind, ErrorKind::Expression);
            // Looks for the wanted words anywhere in the cause, so the message may carry further
            // detail around them.
            EXPECT_NE(f.error().cause.find(c.cause), std::string::npos) << f.error().cause;
        }
    }
}

TEST_F(ExpressionTest, DeepOrRunawayTextsAreRefusedNotOverflowed) {
    const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    // Holds no parentheses at all: a flat run of 5000 additions has to be refused just like the
    // nested text above.
    const std::string chain = "1" + [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "+1";
        return s;
    }();
    const std::string minus = std::string(5000, '-') + "1";
    const std::string nots = std::string(5000, '!') + ".T.";
    const std::string index = "arr" + [] {
        std::string s;
        for (int i = 0; i < 5000; ++i) s += "[1]";
        return s;
    }();
    for (const std::string& t : {deep, chain, minus, nots, index}) {
        RuntimeError e;
        // This form reports through its result and fills e, where compile and eval throw.
        EXPECT_FALSE(Expression::try_compile(t, &e));
        EXPECT_EQ(e.kind, ErrorKind::Expression);
    }
    // A procedure that evaluates a text naming itself ends in a fault, not a stack overflow.
    procs.define("AGAIN", [this](std::span<const Value>) { return evaluate_text("AGAIN()", ctx); });
    EXPECT_THROW(eval("AGAIN()"), RuntimeFault);
    // TYPE judges the expression held in its argument's text. That text is TYPE(self) once more,
    // whose own result is a text, so the answer is C and not an endless descent.
    vars.set("SELF", "TYPE(self)");
    EXPECT_EQ(eval("TYPE(self)"), Value("C"));
    EXPECT_EQ(eval("1+1"), Value(2));  // nesting was unwound
}

TEST_F(ExpressionTest, CompiledOnceEvaluatedPerRecord) {
    // Compiled before the loop sets its dates, so the names must be looked up at each test call
    // and not fixed here.
    const Expression filter = Expression::compile("adate>=deldate.and.adate<=deldate2");
    int admitted = 0;
    for (int d = 1; d <= 31; ++d) {
        record.fields["ADATE"] = day(1989, 12, d);
        vars.set("DELDATE", day(1989, 12, 10));
        vars.set("DELDATE2", day(1989, 12, 20));
        // Each admitted record adds 1. Both bounds belong to the range, so days 10 to 20 make 11.
        admitted += filter.test(ctx);
    }
    EXPECT_EQ(admitted, 11);
    EXPECT_EQ(filter.text(), "adate>=deldate.and.adate<=deldate2");
    EXPECT_THROW(Expression::compile("1+1").test(ctx), RuntimeFault);  // not logical
}

TEST_F(ExpressionTest, WithoutFieldSourceNamesAreVariables) {
    // With no record to ask, a bare name goes straight to the variables, and the record functions
    // give neutral answers without a fault.
    ctx.fields = nullptr;
    EXPECT_EQ(eval("name"), Value("variable"));
    EXPECT_EQ(eval("RECNO()"), Value(0));
    EXPECT_EQ(eval("EOF()"), Value(false));
    // A missing registry must end in a fault the caller can catch, not in a read through the null
    // pointer.
    ctx.procedures = nullptr;
    EXPECT_THROW(eval("SCRNSAV()"), RuntimeFault);
}

TEST_F(ExpressionTest, ExactAndCenturySettings) {
    // Exact mode makes = compare whole texts but still pass over trailing blanks, so 'abc'='abc  '
    // holds. == counts the blanks in either mode.
    ctx.options.exact = true;
    const Case cases[] = {
        {"'abc'='ab'", false}, {"'abc'='abc  '", true}, {"'abc  '=='abc'", false},
        {"'ab'<'abc'", true},  {"'abc'>='ab'", true},   {"''='abc'", false},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.want) << c.text;
    ctx.options.century = true;
    EXPECT_EQ(eval("DTOC(adate)"), Value("12/19/1989"));
    // The empty date widens along with the others, to ten characters, so columns stay aligned.
    EXPECT_EQ(eval("DTOC(CTOD(''))"), Value("  /  /    "));
}

TEST(Macros, ExpandedOutsideTextsOnly) {
    Variables v;
    v.set("SCREEN", "w/b,n/w");
    v.set("N", "5");
    // A number is never pasted in: &num stays as written, just like the name of a variable that
    // does not exist.
    v.set("NUM", 5);
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"&screen", "w/b,n/w"},  {"&SCREEN.", "w/b,n/w"}, {"&screen.x", "w/b,n/wx"},
        {"'&screen'", "'&screen'"}, {"\"&n\"+&n", "\"&n\"+5"}, {"&nosuch", "&nosuch"},
        {"&num", "&num"},        {"a[&n]", "a[5]"},       {"x+[&n]", "x+[&n]"},
        {"&n+&n", "5+5"},         {"& n", "& n"},          {"&n.&n.", "55"},
        {"'unclosed &n", "'unclosed &n"}, {"", ""},
    };
    // A period ends the name and is swallowed, so &screen.x gives the value followed directly by
    // x. A bracket after a name is an index and its inside is expanded, but after an operator it
    // opens a text and is left alone. An unclosed text runs to the end.
    for (const auto& c : cases) EXPECT_EQ(expand_macros(c.text, v), c.want) << c.text;
    v.set("LOOP", "&loop");
    EXPECT_EQ(expand_macros("&loop", v), "&loop");  // one pass: no endless expansion
}

TEST(Procedures, RegistryByNameWithoutRegardToCase) {
    Procedures p;
    EXPECT_FALSE(p.exists("SCRNSAV"));
    EXPECT_TRUE(p.call("SCRNSAV").is_undefined());  // bound before it exists: no fault
    int calls = 0;
    p.define("ScrnSav", [&](std::span<const Value> a) {
        ++calls;
        return Value(static_cast<long>(a.size()));
    });
    const Value args[] = {Value(1), Value("x")};
    EXPECT_TRUE(p.exists("scrnsav"));
    // The procedure returns its argument count, so the 2 shows that both arguments arrived.
    EXPECT_EQ(p.call("SCRNSAV", args), Value(2));
    EXPECT_EQ(calls, 1);
    p.define("PRINT_ERROR_HANDLER", [](std::span<const Value>) { return Value("ten"); });
    EXPECT_EQ(p.call("print_erro"), Value("ten"));  // ten significant characters
    EXPECT_EQ(p.call("PRINT_ERROR"), Value("ten"));
    EXPECT_TRUE(p.remove("PRINT_ERRO"));
    // What remains is listed in upper case, although it was defined as ScrnSav.
    EXPECT_EQ(p.names(), std::vector<std::string>{"SCRNSAV"});
    EXPECT_TRUE(p.remove("scrnsav"));
    EXPECT_FALSE(p.remove("scrnsav"));
    EXPECT_TRUE(p.call("SCRNSAV").is_undefined());
}

TEST(Procedures, ARunningProcedureMayReplaceItself) {
    Procedures p;
    std::string trace;
    // Removing the entry while its body runs means the registry has to keep the running function
    // alive until it returns. Otherwise the later write through the captured trace would use a
    // destroyed closure.
    p.define("F2_KEY", [&](std::span<const Value>) {
        const std::string captured = "first";
        p.remove("F2_KEY");  // the opener unbinds its own key while it runs
        // Outlives the call that defines it, so it must not use the local captured text, despite
        // the capture by reference.
        p.define("F2_KEY", [&](std::span<const Value>) { return Value("second"); });
        trace = captured;  // still safe to use what the first definition holds
        return Value(captured);
    });
    EXPECT_EQ(p.call("F2_KEY"), Value("first"));
    EXPECT_EQ(trace, "first");
    EXPECT_EQ(p.call("F2_KEY"), Value("second"));
}

}  // namespace
}  // namespace tessaro::platform
