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

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(source_name "")
if(SOURCE)
  file(COPY "${SOURCE}" DESTINATION "${WORK}")
  get_filename_component(source_name "${SOURCE}" NAME)
endif()
if(DEFINED SOURCE_TEXT)
  decode("${SOURCE_TEXT}" text)
  file(WRITE "${WORK}/in.tra" "${text}")
  set(source_name in.tra)
endif()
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
if(NOT status STREQUAL STATUS)
  show("${WORK}/.stderr" err)
  fail("exit status" "${STATUS}" "${status}\n(standard error: ${err})")
endif()

# The console keeps the system's line ends: Windows text mode writes CR LF.
if(CONSOLE_CRLF)
  set(NEWLINE "\r\n")
else()
  set(NEWLINE "\n")
endif()
if(DEFINED STDOUT_FILE)
  file(READ "${STDOUT_FILE}" expected_stdout)
else()
  decode("${STDOUT}" expected_stdout)
endif()
decode("${STDERR}" expected_stderr)
foreach(stream stdout stderr)
  string(REPLACE "\n" "${NEWLINE}" expected "${expected_${stream}}")
  file(WRITE "${WORK}/.expected_${stream}" "${expected}")
  compare_files("standard ${stream}" "${WORK}/.expected_${stream}" "${WORK}/.${stream}")
endforeach()

entries("${CONTENT}" contents)
foreach(entry IN LISTS contents)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${entry}" ${bar} -1 text)
  decode("${text}" text)
  file(WRITE "${WORK}/.expected_content" "${text}")
  compare_files("file ${name}" "${WORK}/.expected_content" "${WORK}/${name}")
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
  list(FILTER present EXCLUDE REGEX "^\\.(stdin|stdout|stderr|expected_.*|rivlok)$")
  list(SORT present)
  if(NOT present STREQUAL expected_files)
    fail("files in the folder" "${expected_files}" "${present}")
  endif()
endif()
