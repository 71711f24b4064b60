// The inside of the expression evaluator: tokens, the compiled tree and the parser that
// builds it. Only the evaluator's own files include this.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/expression.h"

namespace tessaro::platform {

struct Builtin;  // expression_functions.h

// Throws the RuntimeFault of kind Expression that every evaluator fault is.
[[noreturn]] void expression_fault(std::string cause);

enum class Tok {
    End, Number, String, True, False, Ident,
    LParen, RParen, LBracket, RBracket, Comma, Arrow,
    Plus, Minus, Star, Slash, Percent, Power,
    Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Dollar,
    And, Or, Not,
};

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifiers upper-cased; string literal contents
    double number = 0;
};

// Splits a text into tokens; a stray character or an unterminated string is a fault.
std::vector<Token> tokenize(std::string_view text);

enum class NodeKind {
    Literal,
    Name,      // field of the current record, else variable
    Field,     // alias->name
    MemVar,    // M->name
    Builtin,   // built-in function
    Call,      // registered procedure
    Iif,       // IIF(cond, a, b): only the chosen branch is evaluated
    Index,     // array[subscript]
    Negate, UnaryPlus, Not,
    Binary, And, Or,
};

enum class BinaryOp { Add, Sub, Mul, Div, Mod, Pow, Eq, ExactEq, Ne, Lt, Le, Gt, Ge, Contains };

struct Expression::Node {
    NodeKind kind = NodeKind::Literal;
    BinaryOp op = BinaryOp::Add;
    Value literal;
    std::string name;   // upper case
    std::string alias;  // upper case, Field only
    const Builtin* builtin = nullptr;
    std::vector<std::unique_ptr<Node>> kids;
    int depth = 1;
};
using Node = Expression::Node;

// Parses a whole text into its tree.
std::unique_ptr<Node> parse_expression(std::string_view text);

// Whether evaluating the tree would run a registered procedure.
bool calls_procedure(const Node& node);

// Evaluates one node.
Value evaluate_node(const Node& node, const EvalContext& context);

// Evaluating an expression may evaluate another text (TYPE, procedures); this bounds how deep.
class NestedEvaluation {
public:
    NestedEvaluation();
    ~NestedEvaluation();
    NestedEvaluation(const NestedEvaluation&) = delete;
    NestedEvaluation& operator=(const NestedEvaluation&) = delete;
};

}  // namespace tessaro::platform
