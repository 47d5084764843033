# Fails when PROGRAM needs a shared library other than those named in ALLOWED (base names such
# as "libc" or "ld-linux-x86-64"), as ldd resolves them on this machine.
# usage: cmake -DPROGRAM=path "-DALLOWED=libc;libm" -P runtime_libraries.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listing ERROR_VARIABLE problems
                RESULT_VARIABLE status)
if(listing MATCHES "not a dynamic executable" OR problems MATCHES "not a dynamic executable")
  message(STATUS "${PROGRAM} is linked statically")
  return()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${problems}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(unexpected)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  # "libm.so.6 => /lib/...", "/lib64/ld-linux-x86-64.so.2 (0x...)", "linux-vdso.so.1 (0x...)"
  string(REGEX REPLACE "[ \t].*" "" name "${line}")
  get_filename_component(name "${name}" NAME)
  string(REGEX REPLACE "\\.so.*" "" base "${name}")
  if(NOT base IN_LIST ALLOWED)
    list(APPEND unexpected "${line}")
  endif()
endforeach()

if(unexpected)
  list(JOIN unexpected "\n  " shown)
  message(FATAL_ERROR "${PROGRAM} needs more than the C and C++ run-times:\n  ${shown}")
endif()
message(STATUS "${PROGRAM} needs only: ${ALLOWED}")
