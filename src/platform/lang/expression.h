// The run time's expression evaluator: expression texts (browser columns, filters such as
// "adate>=deldate.and.adate<=deldate2", index keys, validations such as "xsaver>0", the
// timeout expression "SCRNSAV()") are compiled once and then evaluated per record against
// the current work area's fields, the variables and the registered procedures.
//
// Names resolve to a field of the current record first, then to a variable; ALIAS->NAME reads
// a field of another work area (M->NAME is always a variable). "&name" and "&name." macros are
// expanded in the text before it is compiled (expand_macros). Malformed texts and type faults
// at run time are RuntimeFaults of kind Expression, never a crash.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pc/clock.h"
#include "platform/lang/error.h"
#include "platform/lang/value.h"

namespace tessaro::platform {

class Variables;
class Procedures;

// What an expression sees of the current work area. The table services implement it.
class FieldSource {
public:
    virtual ~FieldSource() = default;
    // The named field of the current record, or nullopt when the table has no such field.
    virtual std::optional<Value> field(std::string_view name) const = 0;
    // A field of the work area opened under `alias` (ZEL01->NAME); nullopt when there is no
    // such alias or field.
    virtual std::optional<Value> field(std::string_view alias, std::string_view name) const {
        (void)alias;
        (void)name;
        return std::nullopt;
    }
    virtual long recno() const = 0;
    virtual bool deleted() const = 0;
    virtual bool eof() const { return false; }
    virtual bool bof() const { return false; }
    virtual long reccount() const { return 0; }
    virtual bool found() const { return false; }
};

// Run-time settings that change what an expression means.
struct ExpressionOptions {
    bool exact = false;    // SET EXACT: off, "=" on texts matches when the left begins with the right
    bool century = false;  // SET CENTURY: dates as mm/dd/yyyy instead of mm/dd/yy
};

// Everything one evaluation may consult. Only `variables` is required; with no field source
// names are variables only and RECNO() and its kin give 0 / .F.; with no procedures every
// function that is not built in is an undefined function; with no clock DATE() and TIME()
// read the host's local time.
struct EvalContext {
    Variables* variables = nullptr;
    const Procedures* procedures = nullptr;
    const FieldSource* fields = nullptr;
    ExpressionOptions options{};
    std::function<pc::CivilTime()> now;  // the system clock (with the run's date/time offset)
};

class Expression {
public:
    // Compiles a text (macros already expanded). Throws RuntimeFault (kind Expression,
    // operation "EXPRESSION", cause e.g. "Syntax error", "Unbalanced parentheses").
    static Expression compile(std::string_view text);
    // The same without throwing: nullopt and the error in `error` (when given).
    static std::optional<Expression> try_compile(std::string_view text,
                                                 RuntimeError* error = nullptr);

    // Evaluates against a context; a type fault, an undefined name or function, a zero
    // divide... throws RuntimeFault of kind Expression.
    Value evaluate(const EvalContext& context) const;
    // Evaluates and requires a logical result (filters, validations).
    bool test(const EvalContext& context) const;

    const std::string& text() const { return text_; }

    struct Node;  // the compiled tree (expression_parser.h)
    const Node& tree() const { return *root_; }

private:
    Expression(std::string text, std::shared_ptr<const Node> root)
        : text_(std::move(text)), root_(std::move(root)) {}
    std::string text_;
    std::shared_ptr<const Node> root_;
};

// Replaces every "&name" or "&name." outside string literals by the contents of the character
// variable `name` (the "." ends the name and is dropped). A name that is not a character
// variable is left as it stands. The result is not expanded again.
std::string expand_macros(std::string_view text, const Variables& variables);

// expand_macros, compile and evaluate in one step (texts evaluated once).
Value evaluate_text(std::string_view text, const EvalContext& context);

}  // namespace tessaro::platform
