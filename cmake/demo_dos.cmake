# Assembles SOURCE into OUTPUT with nasm when nasm is on PATH now and OUTPUT
# is missing or older than SOURCE; without nasm it does nothing, and the demo
# says that its DOS program is left out.
find_program(nasm nasm NO_CACHE)
if(NOT nasm)
  return()
endif()
if(EXISTS "${OUTPUT}" AND NOT "${SOURCE}" IS_NEWER_THAN "${OUTPUT}")
  return()
endif()
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
execute_process(COMMAND "${nasm}" -f bin -o "${OUTPUT}" "${SOURCE}" RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "nasm could not assemble ${SOURCE}")
endif()
message(STATUS "Assembled the demo's DOS program: ${OUTPUT}")
