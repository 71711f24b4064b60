#include "utilities_fixture.h"

#include "common/data_files.h"
#include "common/shared_settings.h"
#include "extlib/shared_variables.h"
#include "platform/lang/error_handler.h"
#include "platform/lang/settings.h"
#include "platform/tables/dbf.h"
#include "platform/tables/work_areas.h"
#include "support/file_text.h"
#include "utilities/procedures.h"

namespace tessaro::utilities::testing {

UtilitiesTest::UtilitiesTest() {
    platform::Runtime& rt = *runtime_;
    // The run-time settings of the whole run, as start-up leaves them.
    rt.settings().set_scoreboard(false);
    rt.settings().set_bell(false);
    rt.settings().set_wrap(true);
    rt.settings().set_deleted(true);
    rt.settings().set_confirm(true);
    common::CREAT_IT(rt);
    rt.tables().use("ZEL02");
    common::load_shared_settings(rt);
    rt.tables().use("ZEL01");
    set_var(shared::kLline, 24);
    set_var(shared::kReturning, true);
    set_var(shared::kEdit, false);
    define_procedures(*tk_);
}

platform::Value UtilitiesTest::stored(const std::string& field) const {
    auto table = platform::DbfTable::open((dir_ / "ZEL02.DBF").string(), "ZEL02.DBF", true);
    std::string raw;
    table->read(1, raw);
    const int i = table->field_index(field);
    if (i < 0) return {};
    return platform::field_value(table->fields()[static_cast<std::size_t>(i)], raw);
}

std::string UtilitiesTest::bytes(const std::string& name) const {
    return test_support::slurp(dir_ / name);
}

void UtilitiesTest::record_faults() {
    runtime_->errors().set_presenter([this](const platform::RuntimeError& e) {
        faults.push_back(e);
        return platform::ErrorAnswer::GiveUp;
    });
}

bool UtilitiesTest::program_list_intact() const {
    platform::WorkAreas& t = runtime_->tables();
    return t.selected() == 1 && t.used() && t.alias() == "ZEL01";
}

}  // namespace tessaro::utilities::testing
