# Runs the converter once, the way a user would, and compares what it did
# byte for byte: the exit status, standard output, standard error (always
# empty) and the target file.
#
# Inputs (-D):
#   RIVLOK    the program; EMULATOR, if set, is put in front of it
#   WORK      a folder of this case's own, emptied first; the program runs there
#   SOURCE    a file copied into WORK under its own name (optional)
#   SOURCE_TEXT  text written to WORK/in.tra instead (optional)
#   LONG_LINE a size in bytes: WORK/long.tra is made of one line of digits
#             that long, without a line end (optional)
#   ARGS      the program's arguments, separated by ^^
#   STDIN     none (standard input at its end) or enter (a line feed)
#   STATUS    the expected exit status
#   STDOUT    the expected standard output
#   EXPECT_TEXT  the expected target, instead of EXPECT (optional)
# STDOUT, SOURCE_TEXT, EXPECT_TEXT and ARGS take the escapes of compare.cmake.
#   USAGE     a file holding the usage text, expected after STDOUT (optional)
#   TARGET    the target's name in WORK
#   EXPECT    absent (no target may exist), skip, source (the target must hold
#             the source's bytes), or a file from EXPECTED holding the bytes
#   EXPECTED  the folder of the expected target files
#   PRESET    text the target holds before the run (optional)
#   LINK      symbolic or hard: TARGET is made a link to SOURCE first

include("${CMAKE_CURRENT_LIST_DIR}/compare.cmake")

prepare_work()
if(LONG_LINE)
  math(EXPR repeats "${LONG_LINE} / 10")
  string(REPEAT "1234567890" ${repeats} text)
  file(WRITE "${WORK}/long.tra" "${text}")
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

# Each argument is passed quoted, so that an empty one or one with a line
# feed reaches the program as it is.
string(REPLACE "^^" ";" arguments "${ARGS}")
list(LENGTH arguments count)
foreach(i RANGE 0 5)
  set(a${i} "")
  if(i LESS count)
    list(GET arguments ${i} word)
    decode("${word}" a${i})
  endif()
endforeach()
set(run_options WORKING_DIRECTORY "${WORK}" INPUT_FILE "${WORK}/.stdin"
    OUTPUT_FILE "${WORK}/.stdout" ERROR_FILE "${WORK}/.stderr" RESULT_VARIABLE status)
if(count EQUAL 0)
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" ${run_options})
elseif(count EQUAL 3)
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" "${a0}" "${a1}" "${a2}" ${run_options})
elseif(count EQUAL 4)
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" "${a0}" "${a1}" "${a2}" "${a3}" ${run_options})
elseif(count EQUAL 5)
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" "${a0}" "${a1}" "${a2}" "${a3}" "${a4}"
                  ${run_options})
elseif(count EQUAL 6)
  execute_process(COMMAND ${EMULATOR} "${RIVLOK}" "${a0}" "${a1}" "${a2}" "${a3}" "${a4}" "${a5}"
                  ${run_options})
else()
  message(FATAL_ERROR "run_case.cmake takes 0 or 3 to 6 arguments, not ${count}")
endif()

expect_status("${status}" "${WORK}/.stdout")

decode("${STDOUT}" expected_stdout)
if(USAGE)
  file(READ "${USAGE}" usage)
  string(APPEND expected_stdout "${usage}")
endif()
console_text("${expected_stdout}" expected_stdout)
compare_text("standard output" "${expected_stdout}" "${WORK}/.stdout")
compare_text("standard error" "" "${WORK}/.stderr")

if(DEFINED EXPECT_TEXT)
  decode("${EXPECT_TEXT}" text)
  compare_text("target" "${text}" "${WORK}/${TARGET}")
elseif(EXPECT STREQUAL "absent")
  if(EXISTS "${WORK}/${TARGET}")
    message(FATAL_ERROR "the target ${TARGET} exists but must not")
  endif()
elseif(EXPECT STREQUAL "source")
  compare_files("target (must be the untouched source)" "${SOURCE}" "${WORK}/${TARGET}")
elseif(NOT EXPECT STREQUAL "skip")
  compare_files("target" "${EXPECTED}/${EXPECT}" "${WORK}/${TARGET}")
endif()
