/*
 * Joins parser and evaluator: compile() stores the text with its shared tree, and evaluate() walks
 * that tree against a context, so one compiled expression serves many records and its copies share
 * the tree.
 */
#include "platform/lang/expression.h"

#include "platform/lang/expression_parser.h"
#include "platform/lang/variables.h"

namespace tessaro::platform {

void expression_fault(std::string cause) {
    RuntimeError e;
    e.kind = ErrorKind::Expression;
    e.operation = "EXPRESSION";
    e.cause = std::move(cause);
    throw RuntimeFault(std::move(e));
}

Expression Expression::compile(std::string_view text) {
    std::shared_ptr<const Node> root = parse_expression(text);
    return Expression(std::string(text), std::move(root));
}

std::optional<Expression> Expression::try_compile(std::string_view text, RuntimeError* error) {
    try {
        return compile(text);
    } catch (const RuntimeFault& f) {
        // Only a RuntimeFault is turned into nullopt; other exceptions, such as a failed
        // allocation, pass through.
        if (error) *error = f.error();
        return std::nullopt;
    }
}

Value Expression::evaluate(const EvalContext& context) const {
    return evaluate_node(*root_, context);
}

bool Expression::test(const EvalContext& context) const {
    const Value v = evaluate(context);
    if (!v.is_logical()) expression_fault("Type mismatch: logical expected");
    return v.logical();
}

Value evaluate_text(std::string_view text, const EvalContext& context) {
    // Taken before expansion and held until the value is returned, so a text that evaluates itself
    // reaches the nesting limit.
    NestedEvaluation nested;
    const Expression e = Expression::compile(
        context.variables ? expand_macros(text, *context.variables) : std::string(text));
    return e.evaluate(context);
}

}  // namespace tessaro::platform
