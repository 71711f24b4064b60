// Fuzz target: any text given to the expression evaluator (macro expansion, compilation and
// evaluation against variables, procedures and a record) ends in a value or a RuntimeFault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lang/expression.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"

namespace {

using namespace tessaro::platform;

class Record : public FieldSource {
public:
    std::optional<Value> field(std::string_view name) const override {
        if (name == "NAME") return Value("BASIC     ");
        if (name == "MEMORY") return Value(256);
        if (name == "ADATE") return Value(date_from_ymd(1989, 12, 19));
        return std::nullopt;
    }
    std::optional<Value> field(std::string_view alias, std::string_view name) const override {
        return alias == "ZEL01" ? field(name) : std::nullopt;
    }
    long recno() const override { return 1; }
    bool deleted() const override { return false; }
};

struct World {
    Variables vars;
    Procedures procs;
    Record record;
    EvalContext ctx;
    World() {
        vars.set("SCREEN", "w/b");
        vars.set("N", "5");
        vars.set("X", 3.5);
        vars.set("D", date_from_ymd(2000, 2, 29));
        vars.set("SELF", "TYPE(self)+&self");
        ArrayRef a = vars.declare_array("ARR", 4);
        (*a)[3] = Value::array(2);
        procs.define("ECHO", [](std::span<const Value> a) { return a.empty() ? Value() : a[0]; });
        procs.define("EVAL", [this](std::span<const Value> a) {
            return a.empty() ? Value() : evaluate_text(a[0].str(), ctx);
        });
        ctx.variables = &vars;
        ctx.procedures = &procs;
        ctx.fields = &record;
        ctx.now = [] { return tessaro::pc::CivilTime{1989, 12, 19, 9, 5, 0, 0, 2}; };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    world.ctx.options.exact = size % 2 == 1;
    world.ctx.options.century = size % 3 == 1;
    try {
        const Expression e = Expression::compile(expand_macros(text, world.vars));
        e.evaluate(world.ctx);
    } catch (const RuntimeFault& f) {
        if (f.error().kind != ErrorKind::Expression) __builtin_trap();
    }
    return 0;
}
