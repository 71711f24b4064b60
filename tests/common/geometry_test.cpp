// A screen's list window refused for its geometry comes back at its default place once; any
// other refusal, or the same one again, ends the screen; a window that opened starts afresh.
#include "common/geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/lang/variables.h"
#include "ui/toolkit.h"

namespace {

using namespace tessaro;
using common::AfterWindow;
namespace result = ui::result;

constexpr int kSlot = 3;
constexpr common::GeometrySlot kMoved{20, 5, 40, 77};  // below a 25-row screen

TEST(WindowRefusals, AGeometryThatNoLongerFitsIsResetOnceThenTheScreenEnds) {
    struct Step {
        int result;
        AfterWindow next;
        bool reset;  // the slot is back at its default afterwards
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"opened", {{result::kEsc, AfterWindow::Go, false}}},
        {"an empty list is the screen's own matter",
         {{result::kEmptyList, AfterWindow::Go, false}}},
        {"outside the area: reset and opened again",
         {{result::kOutsideArea, AfterWindow::OpenAgain, true},
          {result::kChosen, AfterWindow::Go, true}}},
        {"outside the area twice running",
         {{result::kOutsideArea, AfterWindow::OpenAgain, true},
          {result::kOutsideArea, AfterWindow::Leave, true}}},
        {"a window that opened in between starts the count afresh",
         {{result::kOutsideArea, AfterWindow::OpenAgain, true},
          {result::kEsc, AfterWindow::Go, true},
          {result::kOutsideArea, AfterWindow::OpenAgain, true}}},
        {"a table that cannot be opened", {{result::kCannotOpen, AfterWindow::Leave, false}}},
        {"no table", {{result::kNoTable, AfterWindow::Leave, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Variables vars;
        common::assign_default_geometry(vars);
        common::set_geometry(vars, kSlot, kMoved);
        common::WindowRefusals refusals(kSlot);
        for (const Step& s : c.steps) {
            EXPECT_EQ(refusals.after(vars, s.result), s.next) << "result " << s.result;
            const common::GeometrySlot g = common::geometry(vars, kSlot);
            const common::GeometrySlot want = s.reset ? common::default_geometry(kSlot) : kMoved;
            EXPECT_EQ(g.top, want.top) << "result " << s.result;
            EXPECT_EQ(g.bottom, want.bottom) << "result " << s.result;
        }
        // The other slots are never touched.
        EXPECT_EQ(common::geometry(vars, 1).top, common::default_geometry(1).top);
    }
}

}  // namespace
