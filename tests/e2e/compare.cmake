# What the end-to-end runners (run_case.cmake, run_tool.cmake) share: the
# work folder, byte-for-byte comparison of files and texts with readable
# messages, the exit status, the console's line ends, and the escapes of the
# texts given on their command lines.
# In a text, %n stands for a line feed, %r for a carriage return, %z for a
# Ctrl-Z byte, %e for an escape byte (1B hex), %a for a bell (07 hex), %b for
# a backslash and %s for a semicolon; <empty> alone for an empty text.

function(fail what expected actual)
  message(FATAL_ERROR "${what} differs\n--- expected\n${expected}\n--- actual\n${actual}")
endfunction()

# The bytes of a file as readable text, for messages.
function(show file out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  file(READ "${file}" text LIMIT 3000)
  set(${out} "${text}\n[hex: ${hex}]" PARENT_SCOPE)
endfunction()

function(compare_files what expected_file actual_file)
  if(NOT EXISTS "${actual_file}")
    message(FATAL_ERROR "${what}: ${actual_file} does not exist")
  endif()
  file(READ "${expected_file}" expected HEX)
  file(READ "${actual_file}" actual HEX)
  if(NOT expected STREQUAL actual)
    show("${expected_file}" e)
    show("${actual_file}" a)
    fail("${what}" "${e}" "${a}")
  endif()
endfunction()

function(decode text out)
  if(text STREQUAL "<empty>")
    set(text "")
  endif()
  string(ASCII 26 ctrl_z)
  string(REPLACE "%n" "\n" text "${text}")
  string(REPLACE "%r" "\r" text "${text}")
  string(REPLACE "%z" "${ctrl_z}" text "${text}")
  string(ASCII 27 escape)
  string(REPLACE "%e" "${escape}" text "${text}")
  string(ASCII 7 bell)
  string(REPLACE "%a" "${bell}" text "${text}")
  string(REPLACE "%b" "\\" text "${text}")
  string(ASCII 59 semicolon)
  string(REPLACE "%s" "${semicolon}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Empties WORK and puts the source there: SOURCE copied under its own name,
# or SOURCE_TEXT written to in.tra. source_name: the source's name in WORK.
macro(prepare_work)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  set(source_name "")
  if(SOURCE)
    file(COPY "${SOURCE}" DESTINATION "${WORK}")
    get_filename_component(source_name "${SOURCE}" NAME)
  endif()
  if(DEFINED SOURCE_TEXT)
    decode("${SOURCE_TEXT}" prepared_text)
    file(WRITE "${WORK}/in.tra" "${prepared_text}")
    set(source_name in.tra)
  endif()
endmacro()

# The exit status must be STATUS; shown_file, the output that tells why not.
function(expect_status status shown_file)
  if(NOT status STREQUAL STATUS)
    show("${shown_file}" shown)
    fail("exit status" "${STATUS}" "${status}\n(${shown_file}: ${shown})")
  endif()
endfunction()

# text with the console's line ends: the console keeps the system's own,
# and Windows text mode writes CR LF (CONSOLE_CRLF).
function(console_text text out)
  if(CONSOLE_CRLF)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The file must hold exactly text.
function(compare_text what text actual_file)
  file(WRITE "${WORK}/.expected" "${text}")
  compare_files("${what}" "${WORK}/.expected" "${actual_file}")
endfunction()
