# Runs a companion program (rivlok-info, rivlok-split) once and compares what
# it did byte for byte: exit status, standard output, standard error, and the
# files in its folder.
#
# Inputs (-D):
#   PROGRAM   the program; EMULATOR, if set, is put in front of it
#   RIVLOK    the converter, for files that must be what it writes
#   WORK      a folder of this case's own, emptied first; the program runs there
#   SOURCE    a file copied into WORK under its own name (optional)
#   SOURCE_TEXT  text written to WORK/in.tra instead (optional)
#   ARGS      the program's arguments, separated by ^^
#   STATUS    the expected exit status
#   STDOUT    the expected standard output, or STDOUT_FILE a file holding it
#   STDERR    the expected standard error
#   PRESET    name|text entries separated by ^^: files made before the run
#   FILES     the names of all files WORK must hold afterwards, separated by
#             ^^ (the source and preset files included); unset: not checked
#   SAME_AS_RIVLOK  entries file|type|timestep[|numtarget] separated by ^^:
#             file must hold exactly what rivlok writes for these arguments
#             on the source
#   CONTENT   name|text entries separated by ^^: file name must hold text
# Texts take the escapes of compare.cmake.

include("${CMAKE_CURRENT_LIST_DIR}/compare.cmake")

# Splits "a^^b" into the list variable out.
function(entries text out)
  if(text STREQUAL "")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "^^" ";" list "${text}")
  set(${out} "${list}" PARENT_SCOPE)
endfunction()

prepare_work()
entries("${PRESET}" presets)
foreach(entry IN LISTS presets)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 text)
  decode("${text}" text)
  file(WRITE "${WORK}/${name}" "${text}")
endforeach()
file(WRITE "${WORK}/.stdin" "")

entries("${ARGS}" words)
set(arguments "")
foreach(word IN LISTS words)
  decode("${word}" word)
  list(APPEND arguments "${word}")
endforeach()
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" ${arguments} WORKING_DIRECTORY "${WORK}"
                INPUT_FILE "${WORK}/.stdin" OUTPUT_FILE "${WORK}/.stdout" ERROR_FILE "${WORK}/.stderr"
                RESULT_VARIABLE status)
expect_status("${status}" "${WORK}/.stderr")

if(DEFINED STDOUT_FILE)
  file(READ "${STDOUT_FILE}" expected_stdout)
else()
  decode("${STDOUT}" expected_stdout)
endif()
decode("${STDERR}" expected_stderr)
foreach(stream stdout stderr)
  console_text("${expected_${stream}}" expected)
  compare_text("standard ${stream}" "${expected}" "${WORK}/.${stream}")
endforeach()

entries("${CONTENT}" contents)
foreach(entry IN LISTS contents)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 text)
  decode("${text}" text)
  compare_text("file ${name}" "${text}" "${WORK}/${name}")
endforeach()

entries("${SAME_AS_RIVLOK}" references)
foreach(entry IN LISTS references)
  string(REPLACE "|" ";" fields "${entry}")
  list(POP_FRONT fields name type timestep)
  file(MAKE_DIRECTORY "${WORK}/.rivlok")
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" "../${source_name}" "${type}" "${timestep}"
                          reference.net ${fields}
                  WORKING_DIRECTORY "${WORK}/.rivlok" INPUT_FILE "${WORK}/.stdin"
                  OUTPUT_QUIET RESULT_VARIABLE rivlok_status)
  if(NOT rivlok_status EQUAL 0)
    message(FATAL_ERROR "rivlok ${type} ${timestep} ended with ${rivlok_status}")
  endif()
  compare_files("${name} against rivlok ${type} ${timestep} ${fields}"
                "${WORK}/.rivlok/reference.net" "${WORK}/${name}")
  file(REMOVE_RECURSE "${WORK}/.rivlok")
endforeach()

if(DEFINED FILES)
  entries("${FILES}" expected_files)
  list(SORT expected_files)
  file(GLOB present RELATIVE "${WORK}" "${WORK}/*")
  # The runner's own files; anything else, a program's leftover temporary
  # file included, must be expected.
  list(FILTER present EXCLUDE REGEX "^\\.(stdin|stdout|stderr|expected.*|rivlok)$")
  list(SORT present)
  if(NOT present STREQUAL expected_files)
    fail("files in the folder" "${expected_files}" "${present}")
  endif()
endif()
