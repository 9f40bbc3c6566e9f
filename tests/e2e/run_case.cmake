# Runs the converter once, the way a user would, and compares what it did
# byte for byte: the exit status, standard output, standard error (always
# empty) and the target file.
#
# Inputs (-D):
#   RIVLOK    the program; EMULATOR, if set, is put in front of it
#   WORK      a folder of this case's own, emptied first; the program runs there
#   SOURCE    a file copied into WORK under its own name (optional)
#   ARGS      the program's arguments, separated by ^^
#   STDIN     none (standard input at its end) or enter (a line feed)
#   STATUS    the expected exit status
#   STDOUT    the expected standard output; %n stands for a line end
#   USAGE     a file holding the usage text, expected after STDOUT (optional)
#   TARGET    the target's name in WORK
#   EXPECT    absent (no target may exist), skip, source (the target must hold
#             the source's bytes), or a file from EXPECTED holding the bytes
#   EXPECTED  the folder of the expected target files
#   PRESET    text the target holds before the run (optional)
#   LINK      symbolic or hard: TARGET is made a link to SOURCE first

function(fail what expected actual)
  message(FATAL_ERROR "${what} differs\n--- expected\n${expected}\n--- actual\n${actual}")
endfunction()

# The bytes of a file as readable text, for messages.
function(show file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  file(READ "${file}" text LIMIT 2000)
  set(${out} "${text}\n[hex: ${hex}]" PARENT_SCOPE)
endfunction()

function(compare_files what expected_file actual_file)
  file(READ "${expected_file}" expected HEX)
  file(READ "${actual_file}" actual HEX)
  if(NOT expected STREQUAL actual)
    show("${expected_file}" e)
    show("${actual_file}" a)
    fail("${what}" "${e}" "${a}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(SOURCE)
  file(COPY "${SOURCE}" DESTINATION "${WORK}")
  get_filename_component(source_name "${SOURCE}" NAME)
endif()
if(DEFINED PRESET)
  file(WRITE "${WORK}/${TARGET}" "${PRESET}")
endif()
if(LINK STREQUAL "symbolic")
  file(CREATE_LINK "${source_name}" "${WORK}/${TARGET}" SYMBOLIC)
elseif(LINK STREQUAL "hard")
  file(CREATE_LINK "${WORK}/${source_name}" "${WORK}/${TARGET}")
endif()

if(STDIN STREQUAL "enter")
  file(WRITE "${WORK}/.stdin" "\n")
else()
  file(WRITE "${WORK}/.stdin" "")
endif()

string(REPLACE "^^" ";" arguments "${ARGS}")
execute_process(
  COMMAND ${EMULATOR} "${RIVLOK}" ${arguments}
  WORKING_DIRECTORY "${WORK}"
  INPUT_FILE "${WORK}/.stdin"
  OUTPUT_FILE "${WORK}/.stdout"
  ERROR_FILE "${WORK}/.stderr"
  RESULT_VARIABLE status)

if(NOT status STREQUAL STATUS)
  show("${WORK}/.stdout" out)
  fail("exit status" "${STATUS}" "${status}\n(standard output: ${out})")
endif()

if(NOT DEFINED NEWLINE)
  set(NEWLINE "\n")
endif()
string(REPLACE "%n" "${NEWLINE}" expected_stdout "${STDOUT}")
if(USAGE)
  file(READ "${USAGE}" usage)
  string(APPEND expected_stdout "${usage}")
endif()
file(WRITE "${WORK}/.expected_stdout" "${expected_stdout}")
compare_files("standard output" "${WORK}/.expected_stdout" "${WORK}/.stdout")
file(WRITE "${WORK}/.empty" "")
compare_files("standard error" "${WORK}/.empty" "${WORK}/.stderr")

if(EXPECT STREQUAL "absent")
  if(EXISTS "${WORK}/${TARGET}")
    message(FATAL_ERROR "the target ${TARGET} exists but must not")
  endif()
elseif(EXPECT STREQUAL "source")
  compare_files("target (must be the untouched source)" "${SOURCE}" "${WORK}/${TARGET}")
elseif(NOT EXPECT STREQUAL "skip")
  compare_files("target" "${EXPECTED}/${EXPECT}" "${WORK}/${TARGET}")
endif()
