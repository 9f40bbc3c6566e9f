# End-to-end cases for the companion programs: rivlok-info and rivlok-split run
# on real files, compared byte for byte (exit status, standard output and
# error, every file in the folder); files rivlok-split writes are compared
# with what rivlok itself writes for the same step. See run_tool.cmake.

set(TOOLS_DATA "${E2E_DATA}/tools.tra")
# The words for a missing file (the same on every system).
set(no_such_file "No such file or directory")

# tool_e2e(NAME PROGRAM info|split [SOURCE file] [SOURCE_TEXT text] [ARGS words...] STATUS n
#          [STDOUT text | STDOUT_FILE file] [STDERR text] [PRESET entries] [FILES names...]
#          [SAME_AS_RIVLOK entries...] [CONTENT entries] [SHELL])
function(tool_e2e name)
  cmake_parse_arguments(PARSE_ARGV 1 E "SHELL"
                        "PROGRAM;SOURCE;SOURCE_TEXT;STATUS;STDOUT;STDOUT_FILE;STDERR;PRESET;CONTENT"
                        "ARGS;FILES;SAME_AS_RIVLOK")
  string(REPLACE ";" "^^" args "${E_ARGS}")
  string(REPLACE ";" "^^" files "${E_FILES}")
  string(REPLACE ";" "^^" references "${E_SAME_AS_RIVLOK}")
  set(program "$<TARGET_FILE:rivlok-${E_PROGRAM}>")
  if(E_SHELL)
    # ARGS is one shell command; @PROGRAM@ stands for the program.
    string(REPLACE "@PROGRAM@" "${program}" args "-c^^${args}")
    set(program sh)
  endif()
  set(defines
    "-DPROGRAM=${program}"
    "-DRIVLOK=$<TARGET_FILE:rivlok>"
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/e2e/${name}"
    "-DSOURCE=${E_SOURCE}"
    "-DARGS=${args}"
    "-DSTATUS=${E_STATUS}"
    "-DSTDOUT=${E_STDOUT}"
    "-DSTDERR=${E_STDERR}"
    "-DPRESET=${E_PRESET}"
    "-DSAME_AS_RIVLOK=${references}"
    "-DCONTENT=${E_CONTENT}"
    "-DCONSOLE_CRLF=${WIN32}")
  if(DEFINED E_SOURCE_TEXT)
    list(APPEND defines "-DSOURCE_TEXT=${E_SOURCE_TEXT}")
  endif()
  if(DEFINED E_STDOUT_FILE)
    list(APPEND defines "-DSTDOUT_FILE=${E2E_DIR}/expected/${E_STDOUT_FILE}")
  endif()
  if(DEFINED E_FILES)
    list(APPEND defines "-DFILES=${files}")
  endif()
  add_test(NAME "e2e.${name}" COMMAND "${CMAKE_COMMAND}" ${defines} -P "${E2E_DIR}/run_tool.cmake")
endfunction()

# rivlok-info: the listing as text and as JSON.
tool_e2e(info_sample PROGRAM info SOURCE "${E2E_SAMPLE}" ARGS sample.tra STATUS 0
         STDOUT_FILE sample_info.txt)
tool_e2e(info_sample_json PROGRAM info SOURCE "${E2E_SAMPLE}" ARGS --json sample.tra STATUS 0
         STDOUT_FILE sample_info.json)
# Shadowed steps and blocks, a label without a number, blank lines and lines of
# blanks as blocks, an infinite value, CR LF, a line cut into pieces, a NUL
# byte, Ctrl-Z inside a block.
tool_e2e(info_hard_cases PROGRAM info SOURCE "${TOOLS_DATA}" ARGS tools.tra STATUS 0
         STDOUT_FILE tools_info.txt)
tool_e2e(info_hard_cases_json PROGRAM info SOURCE "${TOOLS_DATA}" ARGS -- --json STATUS 1
         STDERR "rivlok-info: cannot open '--json': ${no_such_file}%n")
tool_e2e(info_hard_cases_json_option PROGRAM info SOURCE "${TOOLS_DATA}" ARGS tools.tra --json
         STATUS 0 STDOUT_FILE tools_info.json)
tool_e2e(info_empty_file PROGRAM info SOURCE_TEXT <empty> ARGS in.tra STATUS 0
         STDOUT "source: in.tra%nnode field width: 6 (default: no NUM on line 7)%n%n0 time steps, 0 data-type blocks%n")
tool_e2e(info_help PROGRAM info ARGS --help STATUS 0 STDOUT_FILE info_help.txt)
tool_e2e(info_version PROGRAM info ARGS --version STATUS 0
         STDOUT "rivlok-info ${PROJECT_VERSION}%n")
tool_e2e(info_no_source PROGRAM info STATUS 2
         STDERR "rivlok-info: no source named (see rivlok-info --help)%n")
tool_e2e(info_two_sources PROGRAM info ARGS a.tra b.tra STATUS 2
         STDERR "rivlok-info: one source only, not also 'b.tra' (see rivlok-info --help)%n")
tool_e2e(info_unknown_option PROGRAM info ARGS --jsn a.tra STATUS 2
         STDERR "rivlok-info: unknown option '--jsn' (see rivlok-info --help)%n")
tool_e2e(info_source_missing PROGRAM info ARGS x.tra STATUS 1
         STDERR "rivlok-info: cannot open 'x.tra': ${no_such_file}%n")

# rivlok-split: every file is what rivlok writes for its step.
tool_e2e(split_sample PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --verbose sample.tra POTE p_{n}.net
         STATUS 0
         STDERR "rivlok-split: wrote 'p_1.net' (12 records)%nrivlok-split: wrote 'p_2.net' (12 records)%nrivlok-split: wrote 'p_3.net' (12 records)%n"
         FILES sample.tra p_1.net p_2.net p_3.net
         SAME_AS_RIVLOK p_1.net|POTE|0 p_2.net|POTE|12.5 p_3.net|POTE|01.01.2000)
tool_e2e(split_labels_and_numtarget PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra FLUSS f_{label}.net 8 --verbose STATUS 0
         STDERR "rivlok-split: wrote 'f_0.0.net' (12 records)%nrivlok-split: wrote 'f_12.5.net' (12 records)%nrivlok-split: step 3 (01.01.2000) holds no 'FLUSS'%s passed over%n"
         FILES sample.tra f_0.0.net f_12.5.net
         SAME_AS_RIVLOK f_0.0.net|FLUSS|0|8 f_12.5.net|FLUSS|12.5|8)
# Shadowed steps get the block rivlok would take if they came first; a label
# without a number, or one with characters no file name may hold, still names
# a file; {n} has the digits of the step count.
tool_e2e(split_hard_cases PROGRAM split SOURCE "${TOOLS_DATA}" ARGS tools.tra POTE {n}_{label}.net
         STATUS 0
         FILES tools.tra 1_12.5.net 2_01.01.2000.net 3_1.25E+01.net 7_0.30000000000000004.net
               8_02.01.2000.net
         SAME_AS_RIVLOK 1_12.5.net|POTE|12.5 2_01.01.2000.net|POTE|01.01.2000
                        7_0.30000000000000004.net|POTE|0.30000000000000004
                        8_02.01.2000.net|POTE|02.01.2000
         CONTENT "3_1.25E+01.net|POTE%r%n      6.000000       6,%r%n")
tool_e2e(split_steps PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --steps 2-3,9 sample.tra POTE p{n}
         STATUS 0 FILES sample.tra p2 p3 SAME_AS_RIVLOK p2|POTE|12.5 p3|POTE|01.01.2000)
# Existing files are kept, unless --force.
tool_e2e(split_existing_file PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE p{n}
         PRESET "p2|keep me" STATUS 1
         STDERR "rivlok-split: 'p2' exists (--force replaces it)%n"
         FILES sample.tra p1 p2 SAME_AS_RIVLOK p1|POTE|0 CONTENT "p2|keep me")
tool_e2e(split_force PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --force sample.tra POTE p{n}
         PRESET "p2|replace me" STATUS 0 FILES sample.tra p1 p2 p3
         SAME_AS_RIVLOK p1|POTE|0 p2|POTE|12.5 p3|POTE|01.01.2000)
# Names that cannot all be written: refused before anything is written.
tool_e2e(split_shared_label PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%n01.01.2000%nPOTE%nZEIT%n1%nDATUM%n 01.01.2000%nPOTE%n"
         ARGS in.tra POTE {label}.net STATUS 2
         STDERR "rivlok-split: steps 1 and 3 would both be written to '01.01.2000.net' (add {n} to the pattern, or choose steps with --steps)%n"
         FILES in.tra)
tool_e2e(split_label_case_apart PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nab%nPOTE%nDATUM%nAB%nPOTE%n"
         ARGS in.tra POTE {label} STATUS 2
         STDERR "rivlok-split: steps 1 and 2 would both be written to 'AB' (add {n} to the pattern, or choose steps with --steps)%n"
         FILES in.tra)
tool_e2e(split_name_is_source PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nin.tra%nPOTE%n     1       1.0%n"
         ARGS --force in.tra POTE {label} STATUS 2
         STDERR "rivlok-split: 'in.tra' is the source%s nothing written to it%n" FILES in.tra
         CONTENT "in.tra|1%n2%n3%n4%n5%n6%n7%nDATUM%nin.tra%nPOTE%n     1       1.0%n")
tool_e2e(split_pattern_without_field PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE p.net
         STATUS 2
         STDERR "rivlok-split: the pattern 'p.net' holds neither {n} nor {label}: every step would get the same name (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_bad_steps PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --steps 3-1 sample.tra POTE p{n}
         STATUS 2
         STDERR "rivlok-split: --steps needs a list of step numbers and ranges such as 1,5,10-20 (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_too_few_arguments PROGRAM split ARGS sample.tra POTE STATUS 2
         STDERR "rivlok-split: source, type and pattern are needed (see rivlok-split --help)%n")
tool_e2e(split_source_missing PROGRAM split ARGS x.tra POTE p{n} STATUS 1
         STDERR "rivlok-split: cannot open 'x.tra': ${no_such_file}%n")
tool_e2e(split_help PROGRAM split ARGS --help STATUS 0 STDOUT_FILE split_help.txt)
tool_e2e(split_version PROGRAM split ARGS --version STATUS 0 STDOUT "rivlok-split ${PROJECT_VERSION}%n")
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  # From a pipe: {n} has six digits, as the step count is not known ahead.
  tool_e2e(split_from_pipe PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin POTE q{n}" STATUS 0
           FILES sample.tra q000001 q000002 q000003
           SAME_AS_RIVLOK q000001|POTE|0 q000002|POTE|12.5 q000003|POTE|01.01.2000)
  # A full disk: the file being written is named.
  tool_e2e(split_write_error PROGRAM split SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nl%nPOTE%n"
           ARGS --force in.tra POTE /dev/ful{label} STATUS 1
           STDERR "rivlok-split: cannot write '/dev/full': No space left on device%n")
endif()

# rivlok-series: the values as the net file writes them, one row per step that
# holds the type; CSV and JSON.
tool_e2e(series_sample PROGRAM series SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 1 5 12 STATUS 0
         STDOUT_FILE series_sample.csv)
# Values that only the careful rounding writes right (0.1234565, -0.0000004,
# 1.6549565, 1.5E+25), an infinity, a value field left empty, CR LF and a
# record after a NUL byte; a node in no block is named, and fails the run.
tool_e2e(series_hard_cases_json PROGRAM series SOURCE "${E2E_DATA}/edge.tra"
         ARGS --json edge.tra POTE 1 2 3 4 5 6 7 12 14 99 STATUS 1 STDOUT_FILE series_edge.json
         STDERR "rivlok-series: node 99 is in no block of data type 'POTE'%n")
tool_e2e(series_steps_and_shadowed PROGRAM series SOURCE "${TOOLS_DATA}" ARGS --steps 1-3,8 tools.tra POTE 1 13 -- -2
         STATUS 1
         STDOUT "step,kind,label,time,1,13,-2%n1,ZEIT,12.5,12.5,1.500000,,%n2,DATUM,01.01.2000,,,,%n3,ZEIT,1.25E+01,12.5,,,%n8,DATUM,02.01.2000,,,13.000000,%n"
         STDERR "rivlok-series: node -2 is in no block of data type 'POTE'%n")
# Labels: quoted as RFC 4180 asks; control bytes never reach the console.
tool_e2e(series_labels PROGRAM series
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%n01.01.2000, \"a\" %nPOTE%n     1       1.0%nZEIT%n%zx%nPOTE%n"
         ARGS in.tra POTE 1 STATUS 0
         STDOUT "step,kind,label,time,1%n1,DATUM,\"01.01.2000, \"\"a\"\" \",,1.000000%n")
tool_e2e(series_type_missing PROGRAM series SOURCE "${E2E_SAMPLE}" ARGS sample.tra TEMP 1 STATUS 1
         STDOUT "step,kind,label,time,1%n"
         STDERR "rivlok-series: no time step holds data type 'TEMP'%n")
tool_e2e(series_help PROGRAM series ARGS --help STATUS 0 STDOUT_FILE series_help.txt)
tool_e2e(series_version PROGRAM series ARGS --version STATUS 0 STDOUT "rivlok-series ${PROJECT_VERSION}%n")
tool_e2e(series_no_node PROGRAM series ARGS sample.tra POTE STATUS 2
         STDERR "rivlok-series: no node named (see rivlok-series --help)%n")
tool_e2e(series_no_source PROGRAM series STATUS 2
         STDERR "rivlok-series: no source named (see rivlok-series --help)%n")
tool_e2e(series_bad_node PROGRAM series ARGS sample.tra POTE 12x STATUS 2
         STDERR "rivlok-series: not a node number: '12x' (see rivlok-series --help)%n")
tool_e2e(series_unknown_option PROGRAM series ARGS --cvs sample.tra POTE 1 STATUS 2
         STDERR "rivlok-series: unknown option '--cvs' (see rivlok-series --help)%n")
tool_e2e(series_bad_steps PROGRAM series ARGS --steps 0 sample.tra POTE 1 STATUS 2
         STDERR "rivlok-series: --steps needs a list of step numbers and ranges such as 1,5,10-20 (see rivlok-series --help)%n")
tool_e2e(series_source_missing PROGRAM series ARGS x.tra POTE 1 STATUS 1
         STDERR "rivlok-series: cannot open 'x.tra': ${no_such_file}%n")
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  tool_e2e(series_from_pipe PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin POTE 12" STATUS 0
           STDOUT "step,kind,label,time,12%n1,ZEIT,\"   0.0\",0,1.234568%n2,ZEIT,\"  12.5\",12.5,1.234600%n3,DATUM,01.01.2000,,1.234700%n")
  tool_e2e(series_write_error PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ sample.tra POTE 1 >/dev/full" STATUS 1
           STDERR "rivlok-series: cannot write the series to standard output%n")
endif()
