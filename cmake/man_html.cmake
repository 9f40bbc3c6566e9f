# Makes a man page into HTML for the Windows package, where there is no man:
#   cmake -DMANDOC=<mandoc> -DPAGE=<page.1> -DHTML=<page.html> -P man_html.cmake
execute_process(COMMAND "${MANDOC}" -Thtml -Werror "${PAGE}" OUTPUT_FILE "${HTML}.part"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE "${HTML}.part")
  message(FATAL_ERROR "mandoc could not make ${PAGE} into HTML (${status}): ${errors}")
endif()
file(RENAME "${HTML}.part" "${HTML}")
