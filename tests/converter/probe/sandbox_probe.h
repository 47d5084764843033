#pragma once
// The sandbox probe: compiled only into pelomar-convert-probe, the test build of the real
// program (same main, same lock-down). Its options come first on the command line; it tries
// what a taken-over decoder would try and prints one line per attempt on standard output:
// "probe: WHAT: allowed" or "probe: WHAT: refused (REASON)".
//
//   --probe-read PATH            open PATH for reading once locked down
//   --probe-write PATH           create PATH and write to it once locked down
//   --probe-socket               create an internet socket once locked down
//   --probe-connect PORT         connect to 127.0.0.1:PORT once locked down, with a socket
//                                made before the lock-down
//   --probe-exec PATH            start PATH -c "echo probe: shell started" once locked down
//   --probe-spawn PATH           the same through posix_spawn
//   --probe-fork                 start a child process once locked down
//   --probe-thread               start and join a thread once locked down
//   --probe-socket-while-converting NAME
//                                create a socket on the converting thread while converting
//                                each file whose name ends with NAME

#include <string>
#include <vector>

#include "converter/command_line.h"

namespace pelomar::probe {

std::vector<std::string> takeProbeOptions(std::vector<std::string> args,
                                          converter::Startup& startup);

}  // namespace pelomar::probe
