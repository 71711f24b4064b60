/*
 * Computes the value of a compiled expression by recursion: evaluate_node() evaluates a node's
 * kids, takes names from the context's fields and variables, and passes the two values of an
 * ordinary operator to binary(), which checks their types and calculates. Faults are thrown
 * through expression_fault() or mismatch(), so no partial result is returned. NestedEvaluation
 * counts, per thread, the evaluations started from inside others.
 */
#include <cmath>

#include "platform/lang/expression_functions.h"
#include "platform/lang/expression_parser.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {

namespace {

// Texts evaluated from inside an evaluation (TYPE, a procedure that evaluates a text) may
// nest this deep; a text that names itself through a variable ends here instead of the stack.
constexpr int kMaxNesting = 32;
// Changed only by NestedEvaluation, so that each increase is matched by a decrease.
thread_local int g_nesting = 0;

// Being noreturn, it can end a switch case or a function without a return value after it.
[[noreturn]] void mismatch(const char* op) { expression_fault(std::string("Type mismatch: ") + op); }

// NaN is tested first because isfinite() is false for it as well, and it would be reported as an
// overflow.
double finite(double d) {
    if (std::isnan(d)) expression_fault("Numeric error");  // (-8)**(1/3) and the like
    if (!std::isfinite(d)) expression_fault("Numeric overflow");
    return d;
}

Date date_plus(Date d, double days) {
    // An empty date stays empty whatever is added to it.
    if (d.empty()) return d;
    // Part days are cut toward zero: 1.9 adds one day and -1.9 takes one off. The sum stays a
    // double until its range is known, since casting one that does not fit an int32 is undefined;
    // NaN fails the negated test too.
    const double j = static_cast<double>(d.jdn) + std::trunc(days);
    // 0001-01-01 .. 9999-12-31
    if (!(j >= 1721426 && j <= 5373484)) expression_fault("Date overflow");
    return Date{static_cast<std::int32_t>(j)};
}

std::string concat(const std::string& a, const std::string& b) {
    // Tested before joining, so an oversized text is never built.
    if (a.size() + b.size() > kMaxStringLength) expression_fault("String overflow");
    return a + b;
}

// For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an
// empty text.
std::string rtrimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

// Text order as the run time compares: with exact off a left text that begins with the
// right one is equal to it; with exact on trailing blanks do not count.
int compare_text(const std::string& a, const std::string& b, bool exact) {
    // The sides are not interchangeable: "Smith" against "Smi" gives 0, but "Smi" against "Smith"
    // gives -1. An empty right text equals any left one.
    if (!exact) {
        if (a.size() >= b.size() && a.compare(0, b.size(), b) == 0) return 0;
        return sign(a.compare(b));
    }
    return sign(rtrimmed(a).compare(rtrimmed(b)));
}

// -1, 0, 1 for ordered operands of the same type.
int compare(const Value& a, const Value& b, bool exact, const char* op) {
    // Nothing is converted: operands of different types are a fault.
    if (a.type() != b.type()) mismatch(op);
    switch (a.type()) {
        case Type::Character: return compare_text(a.str(), b.str(), exact);
        case Type::Numeric: return a.num() < b.num() ? -1 : a.num() > b.num() ? 1 : 0;
        case Type::Date: return a.date() < b.date() ? -1 : a.date() > b.date() ? 1 : 0;
        // False sorts before true.
        case Type::Logical: return static_cast<int>(a.logical()) - static_cast<int>(b.logical());
        default: mismatch(op);
    }
}

bool equal(const Value& a, const Value& b, bool exact, const char* op) {
    // An undefined value equals only another undefined one; against any other type the answer is
    // false, not a fault.
    if (a.is_undefined() || b.is_undefined()) return a.is_undefined() && b.is_undefined();
    // Compares the pointers the values hold, so two separate arrays with the same elements are not
    // equal.
    if (a.is_array() && b.is_array()) return a.arr() == b.arr();
    return compare(a, b, exact, op) == 0;
}

Value binary(BinaryOp op, const Value& a, const Value& b, const EvalContext& c) {
    const bool exact = c.options.exact;
    switch (op) {
        case BinaryOp::Add:
            if (a.is_number() && b.is_number()) return finite(a.num() + b.num());
            if (a.is_string() && b.is_string()) return concat(a.str(), b.str());
            if (a.is_date() && b.is_number()) return date_plus(a.date(), b.num());
            if (a.is_number() && b.is_date()) return date_plus(b.date(), a.num());
            // Does not return, so control cannot run on into the next case.
            mismatch("+");
        case BinaryOp::Sub:
            if (a.is_number() && b.is_number()) return finite(a.num() - b.num());
            if (a.is_string() && b.is_string()) {
                // The left text's trailing blanks move to the end of the result.
                const std::string head = rtrimmed(a.str());
                // "AB  " - "CD" has the head "AB" and two blanks cut, giving "ABCD  "; the length
                // is the same as with +.
                return concat(head, b.str() + std::string(a.str().size() - head.size(), ' '));
            }
            if (a.is_date() && b.is_date())
                return static_cast<double>(a.date().jdn) - static_cast<double>(b.date().jdn);
            // Only a date on the left is accepted; a number minus a date ends in the mismatch
            // below.
            if (a.is_date() && b.is_number()) return date_plus(a.date(), -b.num());
            mismatch("-");
        case BinaryOp::Mul:
            if (a.is_number() && b.is_number()) return finite(a.num() * b.num());
            mismatch("*");
        case BinaryOp::Div:
            if (!a.is_number() || !b.is_number()) mismatch("/");
            // Tested before dividing, otherwise finite() would report an overflow or a numeric
            // error instead.
            if (b.num() == 0) expression_fault("Zero divide");
            return finite(a.num() / b.num());
        case BinaryOp::Mod:
            if (!a.is_number() || !b.is_number()) mismatch("%");
            if (b.num() == 0) expression_fault("Zero divide");
            // fmod keeps the sign of the left operand: -7 % 3 is -1.
            return finite(std::fmod(a.num(), b.num()));
        case BinaryOp::Pow:
            if (!a.is_number() || !b.is_number()) mismatch("**");
            return finite(std::pow(a.num(), b.num()));
        case BinaryOp::Eq: return equal(a, b, exact, "=");
        case BinaryOp::Ne: return !equal(a, b, exact, "<>");
        case BinaryOp::ExactEq:
            // Compares texts byte for byte whatever the exact setting, trailing blanks included;
            // equal() with exact on would ignore them.
            if (a.is_string() && b.is_string()) return a.str() == b.str();
            return equal(a, b, true, "==");
        case BinaryOp::Lt: return compare(a, b, exact, "<") < 0;
        // With exact off a matching beginning counts as equal here too: "Smith" <= "Smi" is true
        // and "Smith" > "Smi" is false.
        case BinaryOp::Le: return compare(a, b, exact, "<=") <= 0;
        case BinaryOp::Gt: return compare(a, b, exact, ">") > 0;
        case BinaryOp::Ge: return compare(a, b, exact, ">=") >= 0;
        case BinaryOp::Contains:
            if (!a.is_string() || !b.is_string()) mismatch("$");
            // The left text is looked for inside the right one, so "B" $ "ABC" is true.
            return b.str().find(a.str()) != std::string::npos;
    }
    mismatch("operator");
}

bool logical(const Value& v, const char* op) {
    if (!v.is_logical()) mismatch(op);
    return v.logical();
}

Value name_value(const Node& n, const EvalContext& c) {
    if (c.fields) {
        if (std::optional<Value> f = c.fields->field(n.name)) return std::move(*f);
    }
    if (c.variables) {
        if (const Value* v = c.variables->find(n.name)) return *v;
    }
    expression_fault("Variable not found: " + n.name);
}

}  // namespace

NestedEvaluation::NestedEvaluation() {
    // Thrown before the count is raised: a destructor does not run for an object whose constructor
    // threw, so the count stays balanced.
    if (g_nesting >= kMaxNesting) expression_fault("Expression nested too deeply");
    ++g_nesting;
}

// Runs during unwinding as well, so a fault inside an evaluation gives its level back.
NestedEvaluation::~NestedEvaluation() { --g_nesting; }

Value evaluate_node(const Node& n, const EvalContext& c) {
    switch (n.kind) {
        case NodeKind::Literal: return n.literal;
        case NodeKind::Name: return name_value(n, c);
        case NodeKind::MemVar:
            // Skips the field source, which makes a variable reachable even when a field has its
            // name.
            if (c.variables) {
                if (const Value* v = c.variables->find(n.name)) return *v;
            }
            expression_fault("Variable not found: " + n.name);
        case NodeKind::Field:
            if (c.fields) {
                if (std::optional<Value> f = c.fields->field(n.alias, n.name)) return std::move(*f);
            }
            expression_fault("Field not found: " + n.alias + "->" + n.name);
        case NodeKind::Builtin: {
            Value args[3];  // no built-in takes more (the parser checks the count)
            const std::size_t count = n.kids.size();
            for (std::size_t i = 0; i < count; ++i) args[i] = evaluate_node(*n.kids[i], c);
            // The span points into the local array, so it is valid only until run() returns.
            return n.builtin->run(std::span<const Value>(args, count), c);
        }
        case NodeKind::Call: {
            // Holding the shared pointer keeps the procedure alive until its call ends. An unknown
            // name is reported before any argument is evaluated.
            std::shared_ptr<const Procedure> p = c.procedures ? c.procedures->find(n.name) : nullptr;
            if (!p) expression_fault("Undefined function: " + n.name);
            std::vector<Value> args;
            args.reserve(n.kids.size());
            for (const auto& k : n.kids) args.push_back(evaluate_node(*k, c));
            // Taken after the arguments are evaluated, so calls within arguments, as in F(F(1)),
            // do not add up; only calls made while the procedure runs do.
            NestedEvaluation nested;
            return (*p)(args);
        }
        case NodeKind::Iif:
            // Only the chosen branch is evaluated, so IIF(n=0, 0, 1/n) does not divide by zero.
            return logical(evaluate_node(*n.kids[0], c), "IIF") ? evaluate_node(*n.kids[1], c)
                                                                 : evaluate_node(*n.kids[2], c);
        case NodeKind::Index: {
            const Value a = evaluate_node(*n.kids[0], c);
            const Value i = evaluate_node(*n.kids[1], c);
            if (!a.is_array() || !a.arr()) mismatch("[]");
            if (!i.is_number()) mismatch("[]");
            const double k = std::trunc(i.num());
            // Subscripts start at 1 and lose their fraction, so 1.9 picks the first element. The
            // range is tested on the double, before the cast, and NaN fails it.
            if (!(k >= 1 && k <= static_cast<double>(a.arr()->size())))
                expression_fault("Bound error: array subscript");
            return (*a.arr())[static_cast<std::size_t>(k) - 1];
        }
        case NodeKind::Negate: {
            const Value v = evaluate_node(*n.kids[0], c);
            if (!v.is_number()) mismatch("-");
            return -v.num();
        }
        case NodeKind::UnaryPlus: {
            Value v = evaluate_node(*n.kids[0], c);
            if (!v.is_number()) mismatch("+");
            return v;
        }
        case NodeKind::Not: return !logical(evaluate_node(*n.kids[0], c), ".NOT.");
        case NodeKind::And:
            // When the left side is false the right one is neither evaluated nor checked for its
            // type.
            return logical(evaluate_node(*n.kids[0], c), ".AND.") &&
                   logical(evaluate_node(*n.kids[1], c), ".AND.");
        case NodeKind::Or:
            // Likewise, a true left side leaves the right one untouched.
            return logical(evaluate_node(*n.kids[0], c), ".OR.") ||
                   logical(evaluate_node(*n.kids[1], c), ".OR.");
        case NodeKind::Binary:
            // Both sides are evaluated before the operator is looked at, unlike with .AND. and
            // .OR.
            return binary(n.op, evaluate_node(*n.kids[0], c), evaluate_node(*n.kids[1], c), c);
    }
    // Each case above returns or throws, so only a kind without a case gets here.
    expression_fault("Syntax error");
}

}  // namespace tessaro::platform
