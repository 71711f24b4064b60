// The work areas over the emulated DOS: names resolved as DOS resolves them (current drive and
// directory, without regard to case), header dates from the PC clock.
#include "pc/dos.h"
#include "platform/tables/work_areas.h"

namespace tessaro::platform {

WorkAreas::WorkAreas(pc::Dos& dos, ErrorHandler& errors)
    : WorkAreas(
          [&dos](std::string_view name, int& code) {
              pc::DosFault fault;
              auto path = dos.to_host(name, &fault);
              code = fault.code;
              return path;
          },
          [&dos] {
              pc::CivilTime t = dos.now();
              return TableDate{t.year, t.month, t.day};
          },
          errors) {}

}  // namespace tessaro::platform
