// The record a headless run keeps of every program the system runs, one plain-text record per
// run appended to the child-log file:
//
//   run <n>
//   command: <command line, empty for an interactive command processor; a DOS program's
//            command as DOS gets it>
//   directory: <DOS directory, e.g. C:\TMP>
//   host-directory: <host directory>
//   memory: <kilobytes asked for>
//   environment: <NAME=value>          (one line per addition, in order)
//   program: <program and arguments>   (only for a program started directly: DOSBox)
//   drive: <letter>: <host directory>  (one line per drive a DOS program sees)
//   exit: <status> | signal <n> | not run
//   output: <byte count>
//   <exactly that many bytes of captured output and errors>
//   end
//
// Values stand as they are, except that control characters are written as \xNN.
#pragma once
#include <string>

#include "pc/process.h"

namespace tessaro::console {

std::string format_child_record(int number, const pc::ChildRequest& request,
                                const std::string& dos_directory, const pc::ChildResult& result);

// Appends the record to the file; false when it cannot be written.
bool append_child_record(const std::string& path, const std::string& record);

}  // namespace tessaro::console
