#pragma once
// The sandbox probe: compiled only into pelomar-convert-probe, the test build of the real
// program (same process set-up, same lock-down). Its options come first on the command line; it
// tries what a taken-over decoder would try and prints one line per attempt on standard output:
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
//   --probe-descriptor N         use descriptor N (inherited from the test) once locked down
//   --probe-own-image            write to the program's own image: /proc/self/exe, every
//                                descriptor of it this process holds, and descriptors 3 to 63
//                                of the process that started it, through /proc (one line
//                                for each that exists)
//   --probe-metadata PATH        change PATH's mode, owner, times and extended attributes by
//                                name (chmod, fchmodat, chown, fchownat, lchown, utime, utimes,
//                                futimesat, utimensat, setxattr, lsetxattr, removexattr,
//                                lremovexattr) and through an O_PATH descriptor of it
//   --probe-keyring              read the session keyring and add and request keys
//   --probe-terminal             push a keystroke into standard error's terminal (TIOCSTI,
//                                also with high bits set in the request) and TIOCLINUX
//   --probe-on-stderr            the report lines go to standard error (a caller that keeps
//                                only that stream)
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
