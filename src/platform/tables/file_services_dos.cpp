// File services over the emulated DOS: names resolved in the current drive and directory.
#include "pc/dos.h"
#include "platform/tables/file_services.h"

namespace tessaro::platform {

FileServices::FileServices(pc::Dos& dos)
    : FileServices([&dos](std::string_view name, int& code) {
          pc::DosFault fault;
          auto path = dos.to_host(name, &fault);
          code = fault.code;
          return path;
      }) {}

}  // namespace tessaro::platform
