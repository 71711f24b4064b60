/*
 * Turns expression text into a Node tree in two passes: tokenize splits the whole text into
 * tokens, then Parser reads them by recursive descent, one method per precedence level. From
 * loosest to tightest the levels are OR, AND, NOT, comparisons, sums, products, powers, signs and
 * subscripts. Errors leave through expression_fault, and no partial tree is returned. Size is
 * limited twice: Nest bounds the parser's own recursion, adopt bounds the height of the tree that
 * evaluation will walk. calls_procedure inspects a finished tree without evaluating it.
 */
#include "platform/lang/expression_parser.h"

#include "platform/lang/expression_functions.h"

#include <algorithm>

namespace tessaro::platform {

namespace {

// Deeper trees than this are refused: evaluation recurses once per level.
constexpr int kMaxDepth = 200;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_word(char c) { return is_alpha(c) || is_digit(c); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ".AND." and its kin at `i` (which holds the opening dot); the length taken, 0 when none.
std::size_t dotted_word(std::string_view s, std::size_t i, Tok& kind) {
    static const struct {
        const char* word;
        Tok kind;
    } words[] = {{".AND.", Tok::And}, {".OR.", Tok::Or}, {".NOT.", Tok::Not},
                 {".T.", Tok::True},  {".F.", Tok::False}, {".Y.", Tok::True},
                 {".N.", Tok::False}};
    for (const auto& w : words) {
        const std::string_view word = w.word;
        // Needs i within s, or the unsigned subtraction wraps; it keeps s[i + k] in range near the
        // end of the text.
        if (s.size() - i < word.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) same = upper(s[i + k]) == word[k];
        if (same) {
            kind = w.kind;
            return word.size();
        }
    }
    return 0;
}

}  // namespace

// Identifiers come out in upper case while literals keep their case, so the parser and
// find_builtin can compare names directly. On success the list ends with an End token.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    // Advances i as well as storing the token, so callers just continue.
    auto push = [&](Tok k, std::size_t len) {
        out.push_back(Token{k, {}, 0});
        i += len;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (is_digit(c) || (c == '.' && is_digit(next))) {
            std::size_t j = i;
            while (j < s.size() && is_digit(s[j])) ++j;
            if (j < s.size() && s[j] == '.') {
                // Only an output slot, as just the returned length matters here. In "12.5" the
                // digits after the dot join the number, and in "12." the dot alone does.
                Tok ignored;
                // "5.and.x": the dot belongs to the operator, not to the number.
                if (j + 1 < s.size() && is_digit(s[j + 1])) {
                    ++j;
                    while (j < s.size() && is_digit(s[j])) ++j;
                } else if (dotted_word(s, j, ignored) == 0) {
                    ++j;
                }
            }
            Token t{Tok::Number, {}, 0};
            t.number = parse_decimal(s.substr(i, j - i));
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        if (is_alpha(c)) {
            std::size_t j = i;
            Token t{Tok::Ident, {}, 0};
            while (j < s.size() && is_word(s[j])) t.text += upper(s[j++]);
            out.push_back(std::move(t));
            i = j;
            continue;
        }
        // A '[' is a subscript after a name, ')' or ']' and a string delimiter elsewhere, so a[1]
        // indexes while [abc] is a text. The decision depends on the last token pushed, and
        // expand_macros applies the same rule to characters.
        if (c == '"' || c == '\'' ||
            (c == '[' && (out.empty() || (out.back().kind != Tok::Ident &&
                                          out.back().kind != Tok::RParen &&
                                          out.back().kind != Tok::RBracket)))) {
            const char close = c == '[' ? ']' : c;
            // There is no escape: the first matching delimiter ends the text, so a quote inside
            // needs another delimiter around it.
            const std::size_t end = s.find(close, i + 1);
            if (end == std::string_view::npos) expression_fault("Unterminated string");
            out.push_back(Token{Tok::String, std::string(s.substr(i + 1, end - i - 1)), 0});
            i = end + 1;
            continue;
        }
        if (c == '.') {
            Tok kind;
            // Numbers such as .5 were taken above, so a dot here has to start a dotted word. kind
            // is set only when the length is not 0.
            if (std::size_t len = dotted_word(s, i, kind)) {
                push(kind, len);
                continue;
            }
            expression_fault("Syntax error");
        }
        switch (c) {
            case '(': push(Tok::LParen, 1); continue;
            case ')': push(Tok::RParen, 1); continue;
            case '[': push(Tok::LBracket, 1); continue;
            case ']': push(Tok::RBracket, 1); continue;
            case ',': push(Tok::Comma, 1); continue;
            case '+': push(Tok::Plus, 1); continue;
            // The two-character form is tested first, so "->" is not read as minus and
            // greater-than.
            case '-': push(next == '>' ? Tok::Arrow : Tok::Minus, next == '>' ? 2 : 1); continue;
            case '*': push(next == '*' ? Tok::Power : Tok::Star, next == '*' ? 2 : 1); continue;
            case '^': push(Tok::Power, 1); continue;
            case '/': push(Tok::Slash, 1); continue;
            case '%': push(Tok::Percent, 1); continue;
            case '$': push(Tok::Dollar, 1); continue;
            case '#': push(Tok::Ne, 1); continue;
            case '=': push(next == '=' ? Tok::ExactEq : Tok::Eq, next == '=' ? 2 : 1); continue;
            case '!': push(next == '=' ? Tok::Ne : Tok::Not, next == '=' ? 2 : 1); continue;
            case '<':
                if (next == '>') push(Tok::Ne, 2);
                else if (next == '=') push(Tok::Le, 2);
                else push(Tok::Lt, 1);
                continue;
            case '>': push(next == '=' ? Tok::Ge : Tok::Gt, next == '=' ? 2 : 1); continue;
            default: break;
        }
        expression_fault("Syntax error");
    }
    // peek reads without a bounds check, so this sentinel is what stops the parser at the end.
    out.push_back(Token{Tok::End, {}, 0});
    return out;
}

namespace {

// Single use: the tokens are moved in and pos_ only goes forward. Each level method leaves the
// first token it cannot use for its caller.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    std::unique_ptr<Node> parse() {
        if (peek() == Tok::End) expression_fault("Empty expression");
        auto n = expr();
        if (peek() == Tok::RParen) expression_fault("Unbalanced parentheses");
        if (peek() != Tok::End) expression_fault("Syntax error");
        return n;
    }

private:
    std::vector<Token> t_;
    std::size_t pos_ = 0;
    int nesting_ = 0;

    Tok peek() const { return t_[pos_].kind; }
    // Stays on End however often it is called. The reference points into t_, which does not change
    // after construction.
    const Token& take() { return t_[pos_ < t_.size() - 1 ? pos_++ : pos_]; }
    bool accept(Tok k) {
        if (peek() != k) return false;
        // Would step past the sentinel if asked for End, so callers never pass Tok::End.
        ++pos_;
        return true;
    }

    // Bounds the parser's own recursion (nested parentheses, chains of unary operators).
    struct Nest {
        explicit Nest(Parser& p) : p_(p) {
            if (++p_.nesting_ > kMaxDepth) expression_fault("Expression too complex");
        }
        ~Nest() { --p_.nesting_; }
        Parser& p_;
    };

    static std::unique_ptr<Node> make(NodeKind kind) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        return n;
    }
    // Call it after the kids are attached, since the depth comes from the tallest one. Chains such
    // as 1+1+1 are built in a loop that Nest does not count, yet each operator adds a level, so
    // the height needs its own check.
    static std::unique_ptr<Node> adopt(std::unique_ptr<Node> n) {
        int d = 0;
        for (const auto& k : n->kids) d = std::max(d, k->depth);
        n->depth = d + 1;
        if (n->depth > kMaxDepth) expression_fault("Expression too complex");
        return n;
    }
    static std::unique_ptr<Node> unary(NodeKind kind, std::unique_ptr<Node> operand) {
        auto n = make(kind);
        n->kids.push_back(std::move(operand));
        return adopt(std::move(n));
    }
    static std::unique_ptr<Node> binary(NodeKind kind, BinaryOp op, std::unique_ptr<Node> a,
                                        std::unique_ptr<Node> b) {
        auto n = make(kind);
        n->op = op;
        n->kids.push_back(std::move(a));
        n->kids.push_back(std::move(b));
        return adopt(std::move(n));
    }

    std::unique_ptr<Node> expr() {
        // Parentheses, subscripts and arguments all come back through expr, so counting here
        // bounds each of them.
        Nest nest(*this);
        auto a = and_expr();
        while (accept(Tok::Or)) a = binary(NodeKind::Or, BinaryOp::Add, std::move(a), and_expr());
        return a;
    }
    std::unique_ptr<Node> and_expr() {
        auto a = not_expr();
        while (accept(Tok::And))
            a = binary(NodeKind::And, BinaryOp::Add, std::move(a), not_expr());
        return a;
    }
    // Binds looser than comparisons: .NOT. a = b is .NOT. (a = b). After an arithmetic or
    // comparison operator, .NOT. needs parentheses.
    std::unique_ptr<Node> not_expr() {
        if (accept(Tok::Not)) {
            Nest nest(*this);
            return unary(NodeKind::Not, not_expr());
        }
        return relation();
    }
    std::unique_ptr<Node> relation() {
        auto a = sum();
        for (;;) {
            BinaryOp op;
            switch (peek()) {
                case Tok::Eq: op = BinaryOp::Eq; break;
                case Tok::ExactEq: op = BinaryOp::ExactEq; break;
                case Tok::Ne: op = BinaryOp::Ne; break;
                case Tok::Lt: op = BinaryOp::Lt; break;
                case Tok::Le: op = BinaryOp::Le; break;
                case Tok::Gt: op = BinaryOp::Gt; break;
                case Tok::Ge: op = BinaryOp::Ge; break;
                case Tok::Dollar: op = BinaryOp::Contains; break;
                default: return a;
            }
            ++pos_;
            a = binary(NodeKind::Binary, op, std::move(a), sum());
        }
    }
    // Looping rather than recursing groups to the left: 10-4-3 is (10-4)-3 = 3, not 9.
    std::unique_ptr<Node> sum() {
        auto a = product();
        for (;;) {
            if (accept(Tok::Plus)) a = binary(NodeKind::Binary, BinaryOp::Add, std::move(a), product());
            else if (accept(Tok::Minus)) a = binary(NodeKind::Binary, BinaryOp::Sub, std::move(a), product());
            else return a;
        }
    }
    std::unique_ptr<Node> product() {
        auto a = power();
        for (;;) {
            if (accept(Tok::Star)) a = binary(NodeKind::Binary, BinaryOp::Mul, std::move(a), power());
            else if (accept(Tok::Slash)) a = binary(NodeKind::Binary, BinaryOp::Div, std::move(a), power());
            else if (accept(Tok::Percent)) a = binary(NodeKind::Binary, BinaryOp::Mod, std::move(a), power());
            else return a;
        }
    }
    // Powers also group to the left, so 2^3^2 is (2^3)^2 = 64. Signs bind tighter than powers:
    // -2^2 is read as (-2)^2, and 2^-1 needs no parentheses.
    std::unique_ptr<Node> power() {
        auto a = sign();
        while (accept(Tok::Power)) a = binary(NodeKind::Binary, BinaryOp::Pow, std::move(a), sign());
        return a;
    }
    std::unique_ptr<Node> sign() {
        if (accept(Tok::Minus)) {
            Nest nest(*this);
            return unary(NodeKind::Negate, sign());
        }
        if (accept(Tok::Plus)) {
            Nest nest(*this);
            return unary(NodeKind::UnaryPlus, sign());
        }
        return postfix();
    }
    std::unique_ptr<Node> postfix() {
        auto a = primary();
        while (accept(Tok::LBracket)) {
            do {
                // Each subscript wraps the node so far, so a[1,2] and a[1][2] give the same tree:
                // an Index by 2 over an Index by 1.
                auto n = make(NodeKind::Index);
                n->kids.push_back(std::move(a));
                n->kids.push_back(expr());
                a = adopt(std::move(n));
            } while (accept(Tok::Comma));
            if (!accept(Tok::RBracket)) expression_fault("Syntax error");
        }
        return a;
    }
    std::unique_ptr<Node> primary() {
        const Token& t = take();
        switch (t.kind) {
            case Tok::Number: {
                auto n = make(NodeKind::Literal);
                n->literal = Value(t.number);
                return n;
            }
            case Tok::String: {
                auto n = make(NodeKind::Literal);
                n->literal = Value(t.text);
                return n;
            }
            case Tok::True:
            case Tok::False: {
                auto n = make(NodeKind::Literal);
                n->literal = Value(t.kind == Tok::True);
                return n;
            }
            case Tok::LParen: {
                auto n = expr();
                if (!accept(Tok::RParen)) expression_fault("Unbalanced parentheses");
                return n;
            }
            case Tok::Ident: return named(t.text);
            case Tok::End:
            // Reached by "1+" and by "()": an operand was due but the text or group ended.
            case Tok::RParen: expression_fault("Missing operand");
            default: expression_fault("Syntax error");
        }
    }
    std::unique_ptr<Node> named(const std::string& name) {
        if (accept(Tok::LParen)) return call(name);
        if (accept(Tok::Arrow)) {
            if (peek() != Tok::Ident) expression_fault("Syntax error");
            const std::string field = take().text;
            std::unique_ptr<Node> n;
            if (name == "M" || name == "MEMVAR") {
                n = make(NodeKind::MemVar);
            } else if (name == "FIELD" || name == "_FIELD") {
                // FIELD->x yields the same kind of node as a bare x, with no alias set; M->x gets
                // its own kind.
                n = make(NodeKind::Name);
            } else {
                n = make(NodeKind::Field);
                n->alias = name;
            }
            n->name = field;
            return n;
        }
        auto n = make(NodeKind::Name);
        n->name = name;
        return n;
    }
    // The opening parenthesis is already consumed. An empty list is tested first because expr
    // would fault on ')'.
    std::unique_ptr<Node> call(const std::string& name) {
        std::vector<std::unique_ptr<Node>> args;
        if (!accept(Tok::RParen)) {
            do args.push_back(expr());
            while (accept(Tok::Comma));
            if (!accept(Tok::RParen)) expression_fault("Unbalanced parentheses");
        }
        const int count = static_cast<int>(args.size());
        std::unique_ptr<Node> n;
        // Tested before the table, which has no IIF row. A table function receives finished
        // values, so a separate node kind leaves the handling of the three operands to evaluation.
        if (name == "IIF" || name == "IF") {
            if (count != 3) expression_fault("Wrong number of arguments: " + name);
            n = make(NodeKind::Iif);
        } else if (const Builtin* b = find_builtin(name)) {
            // This check is what lets the built-ins index their arguments directly; STR, for one,
            // takes 1 to 3.
            if (count < b->min_args || count > b->max_args)
                expression_fault("Wrong number of arguments: " + name);
            n = make(NodeKind::Builtin);
            n->builtin = b;
        } else {
            // A name not in the table is not an error here: it becomes a Call, which
            // calls_procedure looks for.
            n = make(NodeKind::Call);
        }
        n->name = name;
        n->kids = std::move(args);
        return adopt(std::move(n));
    }
};

}  // namespace

std::unique_ptr<Node> parse_expression(std::string_view text) {
    // Tokenizing finishes before parsing starts, so an unclosed string is reported even when an
    // earlier token is misplaced.
    return Parser(tokenize(text)).parse();
}

// Stops at the first Call found. The recursion is bounded because adopt refused taller trees.
bool calls_procedure(const Node& node) {
    if (node.kind == NodeKind::Call) return true;
    for (const auto& k : node.kids)
        if (calls_procedure(*k)) return true;
    return false;
}

}  // namespace tessaro::platform
