// Scoped guards: what each one changes comes back when its scope ends, whether the scope
// returns or throws, and nested guards unwind in order.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/io/key_codes.h"
#include "platform/io/scoped.h"
#include "screen_test_support.h"

namespace tessaro::platform::testing {
namespace {

// Runs `body` inside a scope that ends normally or by an exception.
void in_scope(bool throws, const std::function<void()>& body) {
    try {
        body();
        if (throws) throw std::runtime_error("scope left by an exception");
    } catch (const std::runtime_error&) {
    }
}

class ScopedGuards : public ::testing::TestWithParam<bool> {
protected:
    Pc pc;
    bool throws() const { return GetParam(); }
};

TEST_P(ScopedGuards, KeyBindingsComeBack) {
    Keyboard& kb = *pc.keyboard;
    kb.set_key(key::kF4, "EARLIER");
    in_scope(throws(), [&] {
        // The guards cover three starting points: a key bound to something else, a free key given
        // a procedure, and, without a name, a key left unbound for the scope.
        ScopedKey bound(kb, key::kF4, "M_F4_KEY");  // rebinds a bound key
        ScopedKey fresh(kb, key::kF5, "M_F5_KEY");  // binds a free one
        ScopedKey off(kb, key::kF1);                // unbinds for the scope
        EXPECT_EQ(kb.key_procedure(key::kF4), "M_F4_KEY");
        EXPECT_EQ(kb.key_procedure(key::kF5), "M_F5_KEY");
        EXPECT_FALSE(kb.bound(key::kF1));
        // Changed behind the guard's back. On exit the guard puts back the state it found, free,
        // so this binding must vanish too.
        kb.set_key(key::kF1, "HELPTXT");
    });
    EXPECT_EQ(kb.key_procedure(key::kF4), "EARLIER");
    EXPECT_FALSE(kb.bound(key::kF5));
    EXPECT_FALSE(kb.bound(key::kF1));  // it was free before the scope
}

TEST_P(ScopedGuards, VariablesComeBackOrGo) {
    Variables& vars = pc.variables;
    vars.set("MOU_LOOP", 1);
    in_scope(throws(), [&] {
        ScopedVariable legend(vars, "MOU_LOOP", Value(3));
        ScopedVariable fresh(vars, "MAINT_RET", Value(true));
        // Without a value the guard sets nothing. Since the variable was absent, the 106 assigned
        // below is removed at the end rather than reset to some default.
        ScopedVariable kept(vars, "HELPST");  // only remembered: did not exist
        EXPECT_EQ(vars.get_number("MOU_LOOP"), 3);
        vars.set("MOU_LOOP", 4);
        vars.set("HELPST", 106);
    });
    // The guard returns to the 1 it saw when built, not to its own 3 or the later 4.
    EXPECT_EQ(vars.get_number("MOU_LOOP"), 1);
    EXPECT_FALSE(vars.exists("MAINT_RET"));
    EXPECT_FALSE(vars.exists("HELPST"));
}

TEST_P(ScopedGuards, ColourAndScreenComeBack) {
    Screen& screen = *pc.screen;
    screen.set_colour_string("gr+/b");
    screen.say(3, 7, "still here");
    const std::string before = screen.save();
    const std::string colour_before = screen.colour_string();
    in_scope(throws(), [&] {
        ScopedScreen saved(screen);
        ScopedColour colour(screen, "w/r");
        // "w/r" is white (7) on red (4), giving 0x47; the "gr+/b" set before is yellow (14) on
        // blue (1), giving 0x1E.
        EXPECT_EQ(screen.current(), 0x47);
        screen.clear();
        screen.say(3, 7, "a window");
    });
    // The saved image holds attributes as well as characters, so this also catches a colour left
    // behind by clear.
    EXPECT_EQ(screen.save(), before);
    EXPECT_EQ(screen.colour_string(), colour_before);
    EXPECT_EQ(screen.current(), 0x1E);
}

// Every TEST_P above runs once per value, and the lambda supplies the name suffix, Return or
// Exception.
INSTANTIATE_TEST_SUITE_P(EndedBy, ScopedGuards, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exception" : "Return"; });

TEST(ScopedGuardsOrder, NestedGuardsOfOneKeyUnwindInReverse) {
    Pc pc;
    Keyboard& kb = *pc.keyboard;
    {
        ScopedKey outer(kb, key::kF10, "F10_KEY");
        {
            // The inner guard remembers F10_KEY and the outer one remembers a free key. Undone in
            // reverse, they leave the key first bound and then free; any other order would leave
            // it bound.
            ScopedKey inner(kb, key::kF10);
            EXPECT_FALSE(kb.bound(key::kF10));
        }
        EXPECT_EQ(kb.key_procedure(key::kF10), "F10_KEY");
    }
    EXPECT_FALSE(kb.bound(key::kF10));
}

TEST(ScopedGuardsOrder, ReleaseKeepsTheChange) {
    Pc pc;
    {
        ScopedVariable v(pc.variables, "RETURNING", Value(true));
        // After release the destructor restores nothing, so the value outlives the scope.
        v.release();
    }
    EXPECT_TRUE(pc.variables.get_logical("RETURNING"));
    {
        // This form guards a region, row 0 from column 0 to 9, and the text is written inside it
        // so that a restore would wipe it.
        ScopedScreen s(*pc.screen, 0, 0, 0, 9);
        pc.screen->say(0, 0, "kept");
        s.release();
    }
    EXPECT_EQ(pc.row_text(0, 0, 4), "kept");
}

}  // namespace
}  // namespace tessaro::platform::testing
