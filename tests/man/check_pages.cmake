# Every man page as the build configured it: mandoc finds nothing to warn
# about, and every paragraph of the text ends as a sentence or a list item
# does (. : ; ! or ?, perhaps before a closing bracket or quote), so that a
# paragraph cut short shows. A paragraph that leads into an indented block
# (an example, a list) may end without. The sections that hold no sentences
# (NAME, SYNOPSIS, EXAMPLES, SEE ALSO) are not looked at.
#
#   cmake -DMANDOC=mandoc -DPAGES=page.1^^page.1... -P check_pages.cmake

string(REPLACE "^^" ";" pages "${PAGES}")
if(NOT pages)
  message(FATAL_ERROR "no man page given")
endif()
string(ASCII 8 backspace)
set(failures "")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${MANDOC}" -T lint -W warning "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE lint ERROR_VARIABLE lint_errors)
  if(NOT status EQUAL 0 OR NOT lint STREQUAL "" OR NOT lint_errors STREQUAL "")
    string(APPEND failures "${page}: mandoc -T lint -W warning (status ${status}):\n${lint}${lint_errors}")
  endif()
  execute_process(COMMAND "${MANDOC}" -T ascii "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE render_errors)
  if(NOT status EQUAL 0)
    string(APPEND failures "${page}: mandoc -T ascii ended with ${status}: ${render_errors}\n")
    continue()
  endif()
  # Bold and underlined characters are overstruck: keep the last of each.
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(section "")
  set(last "")  # the last line of the paragraph before, while it is open
  set(last_indent 0)
  set(ended FALSE)  # the paragraph before has ended (a blank line followed)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[^ ]")
      set(heading TRUE)
    elseif(line MATCHES "^   [^ ]")
      set(heading TRUE)  # a subsection
    else()
      set(heading FALSE)
    endif()
    string(REGEX REPLACE "[^ ].*$" "" indent "${line}")
    string(LENGTH "${indent}" indent)
    if(NOT last STREQUAL "" AND ended AND (heading OR NOT line STREQUAL ""))
      # The paragraph before ended; does the next one lead on from it?
      if((heading OR indent LESS_EQUAL last_indent) AND
         NOT last MATCHES "[.:;!?][])\"']*$" AND
         NOT section MATCHES "^(NAME|SYNOPSIS|EXAMPLES|SEE ALSO)$")
        string(STRIP "${last}" shown)
        string(APPEND failures "${page}: in ${section}, a paragraph ends without a sentence's end: \"${shown}\"\n")
      endif()
      set(last "")
    endif()
    if(line MATCHES "^[^ ]")
      set(section "${line}")
      set(last "")
    elseif(heading)
      set(last "")
    elseif(line STREQUAL "")
      set(ended TRUE)
    else()
      set(last "${line}")
      set(last_indent ${indent})
      set(ended FALSE)
    endif()
  endforeach()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
