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
tool_e2e(info_hard_cases_brief PROGRAM info SOURCE "${TOOLS_DATA}" ARGS --brief tools.tra STATUS 0
         STDOUT_FILE tools_info_brief.txt)
tool_e2e(info_hard_cases_json PROGRAM info SOURCE "${TOOLS_DATA}" ARGS -- --json STATUS 1
         STDERR "rivlok-info: cannot open '--json': ${no_such_file}%n")
tool_e2e(info_hard_cases_json_option PROGRAM info SOURCE "${TOOLS_DATA}" ARGS tools.tra --json
         STATUS 0 STDOUT_FILE tools_info.json)
# No time step: the listing, then status 1 and a message that says why.
set(no_steps_listing
    "node field width: 6 (default: no NUM on line 7)%ntime steps: 0 (0 ZEIT, 0 DATUM)%ntimes: none%ndates: none%ndata types: none%nnodes: none%nrecords: 0 in 0 data-type blocks%n%n0 time steps, 0 data-type blocks%n")
tool_e2e(info_empty_file PROGRAM info SOURCE_TEXT <empty> ARGS in.tra STATUS 1
         STDOUT "source: in.tra%n${no_steps_listing}"
         STDERR "rivlok-info: 'in.tra': no time step found: not a transient result file%n")
tool_e2e(info_gzip_compressed PROGRAM info SOURCE "${E2E_DATA}/sample.tra.gz" ARGS sample.tra.gz
         STATUS 1 STDOUT "source: sample.tra.gz%n${no_steps_listing}"
         STDERR "rivlok-info: 'sample.tra.gz': no time step found: it looks gzip-compressed%s decompress it first%n")
# A time-step header on the last line has no label: it is no time step
# (rivlok cannot pick it, and it holds nothing). Here it is the only one.
tool_e2e(info_labelless_last_header PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT" ARGS in.tra
         STATUS 1 STDOUT "source: in.tra%n${no_steps_listing}"
         STDERR "rivlok-info: 'in.tra': no time step found: not a transient result file%n")
tool_e2e(info_labelless_header_after_step PROGRAM info
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%nPOTE%n     1       1.0%nDATUM%n" ARGS --brief in.tra
         STATUS 0
         STDOUT "source: in.tra%nnode field width: 6 (default: no NUM on line 7)%ntime steps: 1 (1 ZEIT, 0 DATUM)%ntimes: first 1, last 1%ndates: none%ndata types: \"POTE\" in 1 step%nnodes: 1 to 1%nrecords: 1 in 1 data-type block%n%n     1  ZEIT   \"1\"  argument \"1\"  types: \"POTE\"%n%n1 time step, 1 data-type block%n")
# One line per step; JSON without the blocks.
tool_e2e(info_brief PROGRAM info SOURCE "${E2E_SAMPLE}" ARGS --brief sample.tra STATUS 0
         STDOUT_FILE sample_info_brief.txt)
tool_e2e(info_brief_json PROGRAM info SOURCE "${E2E_SAMPLE}" ARGS --json --brief sample.tra
         STATUS 0 STDOUT_FILE sample_info_brief.json)
# A step whose natural argument an earlier step takes, reached with another
# spelling: DATUM "0.5" (a NUL after it) takes "0.5", so ZEIT 0.5 gets "0.50";
# ZEIT 1234567890 takes the text "1234567890", so the DATUM step after it
# gets "12345678901" (its first ten characters, another number).
tool_e2e(info_shadow_other_spelling PROGRAM info SOURCE "${E2E_DATA}/shadow_nul.tra"
         ARGS --brief shadow_nul.tra STATUS 0 STDOUT_FILE shadow_nul_info_brief.txt)
tool_e2e(info_shadow_other_spelling_json PROGRAM info SOURCE "${E2E_DATA}/shadow_nul.tra"
         ARGS --json shadow_nul.tra STATUS 0 STDOUT_FILE shadow_nul_info.json)
tool_e2e(info_shadow_more_digits PROGRAM info SOURCE "${E2E_DATA}/shadow_digits.tra"
         ARGS --brief shadow_digits.tra STATUS 0 STDOUT_FILE shadow_digits_info_brief.txt)
tool_e2e(info_shadow_more_digits_json PROGRAM info SOURCE "${E2E_DATA}/shadow_digits.tra"
         ARGS --json shadow_digits.tra STATUS 0 STDOUT_FILE shadow_digits_info.json)
# Infinite and negative-zero times and an infinite value: null in JSON, with
# their texts beside them.
tool_e2e(info_json_not_numbers PROGRAM info
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1e999%nPOTE%n     1     1e999%n     2      -0.0%nZEIT%n-0%nZEIT%n-1e999%n"
         ARGS --json in.tra STATUS 0 STDOUT_FILE not_numbers_info.json)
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
  # A source path that is not UTF-8: escaped in JSON as the labels are.
  tool_e2e(info_json_path_not_utf8 PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%n" SHELL
           ARGS "cp in.tra \"$(printf 'bad-\\377.tra')\" && @PROGRAM@ --json --brief \"$(printf 'bad-\\377.tra')\" | sed -n 3p"
           STATUS 0 STDOUT "  \"source\": \"bad-\\u00ff.tra\",%n")
  # Every document valid JSON for programs; pandas gives numbers as numbers.
  add_test(NAME e2e.info_json_for_programs
           COMMAND sh "${E2E_DIR}/info_json.sh" "$<TARGET_FILE:rivlok-info>"
                   "${CMAKE_CURRENT_BINARY_DIR}/e2e/info_json_for_programs" "${E2E_SAMPLE}"
                   "${TOOLS_DATA}" "${E2E_DATA}/edge.tra" "${E2E_DATA}/nul_bytes.tra"
                   "${E2E_DATA}/po_last.tra" "${E2E_DATA}/garbage.bin" "${E2E_DATA}/sample.tra.gz"
                   "${E2E_DATA}/shadow_nul.tra" "${E2E_DATA}/shadow_digits.tra")
  set_tests_properties(e2e.info_json_for_programs PROPERTIES SKIP_RETURN_CODE 77)
  # A read error (reading /proc/self/mem from its start fails) and a full
  # standard output: status 1 and a message.
  tool_e2e(info_read_error PROGRAM info ARGS /proc/self/mem STATUS 1
           STDERR "rivlok-info: cannot read '/proc/self/mem'%n")
  tool_e2e(info_write_error PROGRAM info SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ sample.tra > /dev/full" STATUS 1
           STDERR "rivlok-info: cannot write the listing to standard output: No space left on device%n")
  # A listing beyond the memory it is held in (16 MiB) goes to a temporary
  # file; where none can be made (no file descriptor left), that is said.
  set(many_steps
      "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bn' && yes 'ZEIT%n1%nPOTE%n     1       1.0' | head -n 400000 ) > many.tra")
  tool_e2e(info_held_in_temporary_file PROGRAM info SHELL
           ARGS "${many_steps} && @PROGRAM@ many.tra | tail -n 2 && @PROGRAM@ --brief many.tra | wc -l"
           STATUS 0 STDOUT "%n100000 time steps, 100000 data-type blocks%n100011%n")
  tool_e2e(info_no_temporary_file PROGRAM info SHELL
           ARGS "${many_steps} && exec > /dev/null 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- && ulimit -n 4 && @PROGRAM@ many.tra" STATUS 1
           STDERR "rivlok-info: cannot hold the listing in a temporary file: Too many open files%n")
  # The amount read on a terminal (every 65,536 lines), none on a pipe.
  find_program(SCRIPT_PROGRAM script)
  if(SCRIPT_PROGRAM)
    tool_e2e(info_progress PROGRAM info SHELL
             ARGS "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bnZEIT%bn1%bnPOTE%bn' && yes '     1       1.0' | head -n 70000 ) > long.tra && echo $(script -qec '@PROGRAM@ long.tra > /dev/null' /dev/null | grep -c 'rivlok-info: 1 MB of 1 MB read') $(@PROGRAM@ long.tra 2>&1 > /dev/null | wc -c)"
             STATUS 0 STDOUT "1 0%n")
  endif()
  # A full disk: the file being written is named.
  tool_e2e(split_write_error PROGRAM split SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nl%nPOTE%n"
           ARGS --force in.tra POTE /dev/ful{label} STATUS 1
           STDERR "rivlok-split: cannot write '/dev/full': No space left on device%n")
endif()
