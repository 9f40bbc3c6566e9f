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
         STDOUT "source: \"in.tra\"%n${no_steps_listing}"
         STDERR "rivlok-info: 'in.tra': no time step found: not a transient result file%n")
tool_e2e(info_gzip_compressed PROGRAM info SOURCE "${E2E_DATA}/sample.tra.gz" ARGS sample.tra.gz
         STATUS 1 STDOUT "source: \"sample.tra.gz\"%n${no_steps_listing}"
         STDERR "rivlok-info: 'sample.tra.gz': no time step found: it looks gzip-compressed%s decompress it first%n")
# A time-step header on the last line has no label: it is no time step
# (rivlok cannot pick it, and it holds nothing). Here it is the only one.
tool_e2e(info_labelless_last_header PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT" ARGS in.tra
         STATUS 1 STDOUT "source: \"in.tra\"%n${no_steps_listing}"
         STDERR "rivlok-info: 'in.tra': no time step found: not a transient result file%n")
tool_e2e(info_labelless_header_after_step PROGRAM info
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%nPOTE%n     1       1.0%nDATUM%n" ARGS --brief in.tra
         STATUS 0
         STDOUT "source: \"in.tra\"%nnode field width: 6 (default: no NUM on line 7)%ntime steps: 1 (1 ZEIT, 0 DATUM)%ntimes: first 1, last 1%ndates: none%ndata types: \"POTE\" in 1 step%nnodes: 1 to 1%nrecords: 1 in 1 data-type block%n%n     1  ZEIT   \"1\"  argument \"1\"  types: \"POTE\"%n%n1 time step, 1 data-type block%n")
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
# DATUM labels whose arguments hold quotes, backslashes, tabs and a carriage
# return: each escaped as typed in the text listing, and in JSON.
tool_e2e(info_escaped_arguments PROGRAM info SOURCE "${E2E_DATA}/escaped_arguments.tra"
         ARGS escaped_arguments.tra STATUS 0 STDOUT_FILE escaped_arguments_info.txt)
tool_e2e(info_escaped_arguments_brief PROGRAM info SOURCE "${E2E_DATA}/escaped_arguments.tra"
         ARGS --brief escaped_arguments.tra STATUS 0 STDOUT_FILE escaped_arguments_info_brief.txt)
tool_e2e(info_escaped_arguments_json PROGRAM info SOURCE "${E2E_DATA}/escaped_arguments.tra"
         ARGS --json escaped_arguments.tra STATUS 0 STDOUT_FILE escaped_arguments_info.json)
tool_e2e(info_help PROGRAM info ARGS --help STATUS 0 STDOUT_FILE info_help.txt)
tool_e2e(info_version PROGRAM info ARGS --version STATUS 0
         STDOUT "rivlok-info (rivlok) ${PROJECT_VERSION}%n")
tool_e2e(info_option_forms PROGRAM info SOURCE "${E2E_SAMPLE}" ARGS -bq -- sample.tra STATUS 0
         STDOUT_FILE sample_info_brief.txt)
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
         STDERR "rivlok-split: wrote 'p_000001.net' (12 records)%nrivlok-split: wrote 'p_000002.net' (12 records)%nrivlok-split: wrote 'p_000003.net' (12 records)%n"
         FILES sample.tra p_000001.net p_000002.net p_000003.net
         SAME_AS_RIVLOK p_000001.net|POTE|0 p_000002.net|POTE|12.5 p_000003.net|POTE|01.01.2000)
tool_e2e(split_labels_and_numtarget PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra FLUSS f_{label}.net 8 --verbose STATUS 0
         STDERR "rivlok-split: wrote 'f_0.0.net' (12 records)%nrivlok-split: wrote 'f_12.5.net' (12 records)%nrivlok-split: step 3 (\"01.01.2000\") holds no 'FLUSS'%s passed over%n"
         FILES sample.tra f_0.0.net f_12.5.net
         SAME_AS_RIVLOK f_0.0.net|FLUSS|0|8 f_12.5.net|FLUSS|12.5|8)
# Shadowed steps get the block rivlok would take if they came first; a label
# without a number, or one with characters no file name may hold, still names
# a file; {n:1} pads to one digit.
tool_e2e(split_hard_cases PROGRAM split SOURCE "${TOOLS_DATA}" ARGS tools.tra POTE {n:1}_{label}.net
         STATUS 0
         FILES tools.tra 1_12.5.net 2_01.01.2000.net 3_1.25E+01.net 7_0.30000000000000004.net
               8_02.01.2000.net
         SAME_AS_RIVLOK 1_12.5.net|POTE|12.5 2_01.01.2000.net|POTE|01.01.2000
                        7_0.30000000000000004.net|POTE|0.30000000000000004
                        8_02.01.2000.net|POTE|02.01.2000
         CONTENT "3_1.25E+01.net|POTE%r%n      6.000000       6,%r%n")
# Several types in one pass.
tool_e2e(split_types_in_one_file_each PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS --verbose sample.tra POTE {type}_{n:1}.net -t FLUSS 8 STATUS 0
         STDERR "rivlok-split: wrote 'POTE_1.net' (12 records)%nrivlok-split: wrote 'FLUSS_1.net' (12 records)%nrivlok-split: wrote 'POTE_2.net' (12 records)%nrivlok-split: wrote 'FLUSS_2.net' (12 records)%nrivlok-split: wrote 'POTE_3.net' (12 records)%nrivlok-split: step 3 (\"01.01.2000\") holds no 'FLUSS'%s passed over%n"
         FILES sample.tra POTE_1.net POTE_2.net POTE_3.net FLUSS_1.net FLUSS_2.net
         SAME_AS_RIVLOK POTE_1.net|POTE|0|8 POTE_2.net|POTE|12.5|8 POTE_3.net|POTE|01.01.2000|8
                        FLUSS_1.net|FLUSS|0|8 FLUSS_2.net|FLUSS|12.5|8)
tool_e2e(split_types_one_missing PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE {type}_{n}.net -t NOPE STATUS 1
         STDERR "rivlok-split: no selected step holds 'NOPE' (the steps hold \"FLUS\" \"POTE\")%n"
         FILES sample.tra)
tool_e2e(split_types_without_field PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE p{n} -t FLUS STATUS 2
         STDERR "rivlok-split: the pattern 'p{n}' needs {type} to tell the types' files apart (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_types_same_blocks PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE {type}{n} -t POTENTIAL STATUS 2
         STDERR "rivlok-split: the types 'POTE' and 'POTENTIAL' select the same blocks (their first four characters) (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_types_record_like PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE {type}{n} -t " 1" STATUS 2
         STDERR "rivlok-split: the type ' 1' can begin a record line, so it can only be split alone (see rivlok-split --help)%n"
         FILES sample.tra)

# Names that sort by date and time.
tool_e2e(split_dates_and_times PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE {time}_{date}
         STATUS 0 FILES sample.tra 0_0.0 12.5_12.5 01.01.2000_2000-01-01
         SAME_AS_RIVLOK 0_0.0|POTE|0 12.5_12.5|POTE|12.5 01.01.2000_2000-01-01|POTE|01.01.2000)
tool_e2e(split_steps PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --steps 2-3 sample.tra POTE p{n:2}
         STATUS 0 FILES sample.tra p02 p03 SAME_AS_RIVLOK p02|POTE|12.5 p03|POTE|01.01.2000)
tool_e2e(split_numtarget_not_a_number PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE w_{n}.net abc STATUS 2
         STDERR "rivlok-split: numtarget 'abc' is not a whole number (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_bad_number_width PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS sample.tra POTE w_{n:0}.net STATUS 2
         STDERR "rivlok-split: the pattern 'w_{n:0}.net' holds a {n:digits} whose digits are not 1 to 20 (see rivlok-split --help)%n"
         FILES sample.tra)

# Nothing to write is a failure, told as such.
tool_e2e(split_type_missing PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra NOPE p_{n}.net
         STATUS 1
         STDERR "rivlok-split: no selected step holds 'NOPE' (the steps hold \"FLUS\" \"POTE\")%n"
         FILES sample.tra)
tool_e2e(split_source_twice PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra sample.tra s_{n}.net
         STATUS 1
         STDERR "rivlok-split: no selected step holds 'sample.tra' (the steps hold \"FLUS\" \"POTE\")%n"
         FILES sample.tra)
tool_e2e(split_steps_beyond_the_last PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS --steps 7,9-12 sample.tra POTE p{n} STATUS 1
         STDERR "rivlok-split: --steps names step 9, but 'sample.tra' has 3 time steps%n"
         FILES sample.tra)
tool_e2e(split_some_steps_beyond_the_last PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS --steps 2-3,9 sample.tra POTE p{n} STATUS 1
         STDERR "rivlok-split: --steps names step 9, but 'sample.tra' has 3 time steps%n"
         FILES sample.tra)
tool_e2e(split_gzip_source PROGRAM split SOURCE "${E2E_DATA}/sample.tra.gz"
         ARGS sample.tra.gz POTE p{n} STATUS 1
         STDERR "rivlok-split: 'sample.tra.gz': no time step found: it looks gzip-compressed%s decompress it first%n"
         FILES sample.tra.gz)
tool_e2e(split_no_time_step PROGRAM split SOURCE_TEXT "just%ntext%n" ARGS in.tra POTE p{n} STATUS 1
         STDERR "rivlok-split: 'in.tra': no time step found: not a transient result file%n"
         FILES in.tra)

# Existing files are kept, unless --force; then only regular files are
# replaced. Every name is checked before anything is written.
tool_e2e(split_existing_file PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE p{n}
         PRESET "p000002|keep me" STATUS 2
         STDERR "rivlok-split: 'p000002' exists (--force replaces it)%n"
         FILES sample.tra p000002 CONTENT "p000002|keep me")
tool_e2e(split_force PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --force sample.tra POTE p{n}
         PRESET "p000002|replace me" STATUS 0 FILES sample.tra p000001 p000002 p000003
         SAME_AS_RIVLOK p000001|POTE|0 p000002|POTE|12.5 p000003|POTE|01.01.2000)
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
# A label ending in digits and a number past its width: one name for two steps.
tool_e2e(split_number_runs_into_label PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nx1%nPOTE%nZEIT%n2%nZEIT%n3%nZEIT%n4%nZEIT%n5%nZEIT%n6%nZEIT%n7%nZEIT%n8%nZEIT%n9%nZEIT%n10%nDATUM%nx%nPOTE%n"
         ARGS in.tra POTE {label}{n:1} STATUS 2
         STDERR "rivlok-split: steps 1 and 11 would both be written to 'x11' (add {n} to the pattern, or choose steps with --steps)%n"
         FILES in.tra)
# Windows' trailing points and blanks: one file there, so one name here too.
tool_e2e(split_names_alike_on_windows PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%na%nPOTE%nDATUM%nA%nPOTE%n"
         ARGS in.tra POTE {label}. STATUS 2
         STDERR "rivlok-split: steps 1 and 2 would both be written to 'A.' (add {n} to the pattern, or choose steps with --steps)%n"
         FILES in.tra)
tool_e2e(split_name_is_source PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%n     1       1.0%nDATUM%nin.tra%nPOTE%n     1       1.0%n"
         ARGS --force in.tra POTE {label} STATUS 2
         STDERR "rivlok-split: 'in.tra' is the source%s nothing written to it%n" FILES in.tra
         CONTENT "in.tra|1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%n     1       1.0%nDATUM%nin.tra%nPOTE%n     1       1.0%n")
string(REPEAT "l" 300 long_label)
tool_e2e(split_name_too_long PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%nDATUM%n${long_label}%nPOTE%n"
         ARGS in.tra POTE {label} STATUS 2
         STDERR "rivlok-split: '${long_label}' is too long for a file name%n" FILES in.tra)
tool_e2e(split_existing_file_later PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%nDATUM%nsecond%nPOTE%n"
         ARGS in.tra POTE {label} PRESET "second|keep me" STATUS 2
         STDERR "rivlok-split: 'second' exists (--force replaces it)%n"
         FILES in.tra second CONTENT "second|keep me")

# The same names on every system: no label becomes one of Windows' devices
# or a short name there (under Wine these would write to the device, or two
# steps to one file).
tool_e2e(split_device_labels PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nNUL%nPOTE%n     1       1.0%nDATUM%ncom1%nPOTE%n     2       2.0%nDATUM%nCONIN$%nPOTE%nDATUM%nLpt1.txt%nPOTE%nDATUM%nAUX%nPOTE%n"
         ARGS --force in.tra POTE {label}.net STATUS 0
         FILES in.tra NUL_.net com1_.net CONIN$_.net Lpt1_.txt.net AUX_.net
         CONTENT "NUL_.net|POTE%r%n      1.000000       1,%r%n^^com1_.net|POTE%r%n      2.000000       2,%r%n")
tool_e2e(split_short_name_labels PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%npote_longlabel_one.net%nPOTE%n     1       1.0%nDATUM%nPOTE~VBF.NET%nPOTE%n     2       2.0%nDATUM%nPOTE_L~1.NET%nPOTE%n     3       3.0%n"
         ARGS --force in.tra POTE {label} STATUS 0
         FILES in.tra pote_longlabel_one.net POTE_VBF.NET POTE_L_1.NET
         CONTENT "pote_longlabel_one.net|POTE%r%n      1.000000       1,%r%n^^POTE_VBF.NET|POTE%r%n      2.000000       2,%r%n^^POTE_L_1.NET|POTE%r%n      3.000000       3,%r%n")
tool_e2e(split_device_in_pattern PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE out/nul.{n}
         STATUS 2
         STDERR "rivlok-split: 'out/nul.000001' names a device on Windows%s nothing written to it%n"
         FILES sample.tra)
# Text from the file reaches the terminal escaped.
tool_e2e(split_label_escaped PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%nDATUM%n%e]0%sPWNED%a%e[2J%nFLUS%n"
         ARGS --verbose in.tra POTE {n} STATUS 0
         STDERR "rivlok-split: wrote '000001' (0 records)%nrivlok-split: step 2 (\"%bu001b]0%sPWNED%bu0007%bu001b[2J\") holds no 'POTE'%s passed over%n"
         FILES in.tra 000001)

tool_e2e(split_pattern_without_field PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE p.net
         STATUS 2
         STDERR "rivlok-split: the pattern 'p.net' holds none of {n}, {label}, {date} and {time}: every step would get the same name (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_bad_steps PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS --steps 3-1 sample.tra POTE p{n}
         STATUS 2
         STDERR "rivlok-split: --steps needs a list of step numbers and ranges such as 1,5,10-20 (see rivlok-split --help)%n"
         FILES sample.tra)
tool_e2e(split_too_few_arguments PROGRAM split ARGS sample.tra POTE STATUS 2
         STDERR "rivlok-split: source, type and pattern are needed (see rivlok-split --help)%n")
tool_e2e(split_too_many_arguments PROGRAM split ARGS sample.tra POTE p{n} 8 9 STATUS 2
         STDERR "rivlok-split: too many arguments: '9' (see rivlok-split --help)%n")
set(types "")
foreach(number RANGE 1 64)
  list(APPEND types --type "T${number}")
endforeach()
tool_e2e(split_too_many_types PROGRAM split ARGS ${types} sample.tra POTE p{type}{n} STATUS 2
         STDERR "rivlok-split: at most 64 types in one run (see rivlok-split --help)%n")
tool_e2e(split_source_missing PROGRAM split ARGS x.tra POTE p{n} STATUS 1
         STDERR "rivlok-split: cannot open 'x.tra': ${no_such_file}%n")
tool_e2e(split_help PROGRAM split ARGS --help STATUS 0 STDOUT_FILE split_help.txt)
tool_e2e(split_version PROGRAM split ARGS --version STATUS 0
         STDOUT "rivlok-split (rivlok) ${PROJECT_VERSION}%n")
# The option forms of GNU's tools.
tool_e2e(split_short_options PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS -fv -s 2 sample.tra POTE p{n}
         STATUS 0 STDERR "rivlok-split: wrote 'p000002' (12 records)%n"
         FILES sample.tra p000002 SAME_AS_RIVLOK p000002|POTE|12.5)
tool_e2e(split_option_values PROGRAM split SOURCE "${E2E_SAMPLE}"
         ARGS --steps=3 sample.tra POTE p{n} -8 --verbose -s1
         STATUS 0 STDERR "rivlok-split: wrote 'p000001' (12 records)%n"
         FILES sample.tra p000001 SAME_AS_RIVLOK p000001|POTE|0|-8)
tool_e2e(split_option_ends PROGRAM split
         SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%n----%n     1       1.0%n"
         ARGS -- in.tra ---- -{n} STATUS 0 FILES in.tra -000001
         CONTENT "-000001|----%r%n      1.000000       1,%r%n")
tool_e2e(split_help_short PROGRAM split ARGS -h STATUS 0 STDOUT_FILE split_help.txt)
tool_e2e(split_version_short PROGRAM split ARGS x -V STATUS 0
         STDOUT "rivlok-split (rivlok) ${PROJECT_VERSION}%n")
tool_e2e(split_unknown_option PROGRAM split ARGS --forc a b c STATUS 2
         STDERR "rivlok-split: unknown option '--forc' (see rivlok-split --help)%n")
tool_e2e(split_unknown_short_option PROGRAM split ARGS -fx a b c STATUS 2
         STDERR "rivlok-split: unknown option '-x' (see rivlok-split --help)%n")
tool_e2e(split_option_without_value PROGRAM split ARGS a b c --steps STATUS 2
         STDERR "rivlok-split: --steps needs a value (see rivlok-split --help)%n")
tool_e2e(split_value_not_taken PROGRAM split ARGS --force=yes a b c STATUS 2
         STDERR "rivlok-split: --force takes no value (see rivlok-split --help)%n")
tool_e2e(split_quiet PROGRAM split SOURCE "${E2E_SAMPLE}" ARGS -q --verbose sample.tra FLUS p{n}
         STATUS 0 FILES sample.tra p000001 p000002)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  # From a pipe: the same names as from a file.
  tool_e2e(split_from_pipe PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin POTE q{n}" STATUS 0
           FILES sample.tra q000001 q000002 q000003
           SAME_AS_RIVLOK q000001|POTE|0 q000002|POTE|12.5 q000003|POTE|01.01.2000)
  tool_e2e(split_from_standard_input PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ - POTE q{n} <sample.tra" STATUS 0
           FILES sample.tra q000001 q000002 q000003
           SAME_AS_RIVLOK q000001|POTE|0 q000002|POTE|12.5 q000003|POTE|01.01.2000)
  tool_e2e(split_from_pipe_type_missing PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin NOPE q{n}" STATUS 1
           STDERR "rivlok-split: no selected step holds 'NOPE'%n" FILES sample.tra)
  tool_e2e(split_from_pipe_gzip PROGRAM split SOURCE "${E2E_DATA}/sample.tra.gz" SHELL
           ARGS "cat sample.tra.gz | @PROGRAM@ /dev/stdin POTE q{n}" STATUS 1
           STDERR "rivlok-split: '/dev/stdin': no time step found: it looks gzip-compressed%s decompress it first%n"
           FILES sample.tra.gz)
  # From a pipe, names are checked as their steps come: the files written
  # before are complete.
  tool_e2e(split_from_pipe_existing_file PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin POTE q{n}" PRESET "q000002|keep me" STATUS 2
           STDERR "rivlok-split: 'q000002' exists (--force replaces it)%n"
           FILES sample.tra q000001 q000002 SAME_AS_RIVLOK q000001|POTE|0 CONTENT "q000002|keep me")
  # A device is never written in place of a file, also with --force.
  tool_e2e(split_device_refused PROGRAM split SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nl%nPOTE%n"
           ARGS --force in.tra POTE /dev/ful{label} STATUS 2
           STDERR "rivlok-split: '/dev/full' is not a regular file (a link, folder or device)%s nothing written to it%n")
  # Links under a final name: refused, also with --force; a hard link keeps
  # its old content under its other name.
  tool_e2e(split_symbolic_link_refused PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "ln -s p000001 p000002 && ln -s ../victim p000003 && @PROGRAM@ --force sample.tra POTE p{n}"
           STATUS 2
           STDERR "rivlok-split: 'p000002' is not a regular file (a link, folder or device)%s nothing written to it%n"
           FILES sample.tra p000002 p000003)
  tool_e2e(split_hard_link_replaced PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "echo old >keep && ln keep p000001 && ln keep p000002 && @PROGRAM@ --force sample.tra POTE p{n}"
           STATUS 0 FILES sample.tra keep p000001 p000002 p000003
           SAME_AS_RIVLOK p000001|POTE|0 p000002|POTE|12.5 p000003|POTE|01.01.2000
           CONTENT "keep|old%n")
  # --force keeps the permissions of the files it replaces; a new file has
  # what the umask gives.
  tool_e2e(split_force_keeps_permissions PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "umask 022 && echo a >p000001 && echo b >p000002 && chmod 600 p000001 && chmod 640 p000002 && @PROGRAM@ --force sample.tra POTE p{n} && ls -l p000001 p000002 p000003 | cut -c1-10"
           STATUS 0 STDOUT "-rw-------%n-rw-r-----%n-rw-r--r--%n" FILES sample.tra p000001 p000002 p000003
           SAME_AS_RIVLOK p000001|POTE|0 p000002|POTE|12.5 p000003|POTE|01.01.2000)
  # Names whose folder is not one: refused before anything is written.
  tool_e2e(split_name_through_a_file PROGRAM split SOURCE "${E2E_SAMPLE}"
           ARGS sample.tra POTE sample.tra/p{n} STATUS 2
           STDERR "rivlok-split: cannot write 'sample.tra/p000001': 'sample.tra' is not a folder%n"
           FILES sample.tra)
  tool_e2e(split_folder_missing PROGRAM split SOURCE "${E2E_SAMPLE}"
           ARGS sample.tra POTE missing/p{n} STATUS 2
           STDERR "rivlok-split: cannot write 'missing/p000001': the folder 'missing' does not exist%n"
           FILES sample.tra)
  # Only some steps' folders exist: the first step's file is not written
  # (the folders are left empty, and removed).
  tool_e2e(split_some_folders_missing PROGRAM split SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "mkdir missing_000001 missing_000003 && @PROGRAM@ sample.tra POTE missing_{n}/p.net || (status=$? && rmdir missing_000001 missing_000003 && exit $status)"
           STATUS 2
           STDERR "rivlok-split: cannot write 'missing_000002/p.net': the folder 'missing_000002' does not exist%n"
           FILES sample.tra)
  # Read errors before the first file and from standard input (a folder).
  tool_e2e(split_read_error PROGRAM split ARGS /proc/self/mem POTE p{n} STATUS 1
           STDERR "rivlok-split: cannot read '/proc/self/mem': Input/output error%n")
  tool_e2e(split_read_error_standard_input PROGRAM split SHELL ARGS "@PROGRAM@ - POTE p{n} < ."
           STATUS 1 STDERR "rivlok-split: cannot read '-': Is a directory%n")
  # A file size limit (ulimit -f, 512 KiB) the first file outgrows (1.4 MB;
  # a limit the coverage build's counts fit in): the write fails,
  # the run says why and stops, and no file is left, not even in part.
  tool_e2e(split_file_size_limit PROGRAM split SHELL
           ARGS "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bnZEIT%bn1%bnPOTE%bn' && yes '     1       1.0' | head -n 60000 ) > big.tra && ulimit -f 1024 && @PROGRAM@ big.tra POTE p{n}"
           STATUS 1 STDERR "rivlok-split: cannot write 'p000001': File too large%n" FILES big.tra)
  tool_e2e(split_folder_in_the_way PROGRAM split
           SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nDATUM%nfirst%nPOTE%nDATUM%nsecond%nPOTE%n" SHELL
           ARGS "mkdir second && @PROGRAM@ --force in.tra POTE {label}" STATUS 2
           STDERR "rivlok-split: 'second' is not a regular file (a link, folder or device)%s nothing written to it%n"
           FILES in.tra second)
  # A source path that is not UTF-8: escaped in JSON as the labels are.
  tool_e2e(info_json_path_not_utf8 PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%n" SHELL
           ARGS "cp in.tra \"$(printf 'bad-\\377.tra')\" && @PROGRAM@ --json --brief \"$(printf 'bad-\\377.tra')\" | sed -n 3p"
           STATUS 0 STDOUT "  \"source\": \"bad-ÿ.tra\",%n")
  # The same in rivlok-series' JSON; UTF-8 in the type kept as it is, every
  # other byte beyond ASCII escaped: a lone continuation byte, an overlong
  # form, a surrogate, a character beyond U+10FFFF, a cut sequence.
  tool_e2e(series_json_arguments_not_utf8 PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cp sample.tra \"$(printf 'bad-\\377.tra')\" && @PROGRAM@ --json \"$(printf 'bad-\\377.tra')\" \"$(printf 'POTE\\303\\244\\200\\300\\200\\355\\240\\200\\360\\237\\230\\200\\364\\220\\200\\200\\342\\202')\" 12 | sed -n 2,3p"
           STATUS 0
           STDOUT "  \"source\": \"bad-ÿ.tra\",%n  \"type\": \"POTEä€À€í €😀ô\\u0090€€â‚\",%n")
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
           STDERR "rivlok-info: cannot read '/proc/self/mem': Input/output error%n")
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
             ARGS "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bnZEIT%bn1%bnPOTE%bn' && yes '     1       1.0' | head -n 70000 ) > long.tra && echo $(script -qec '@PROGRAM@ long.tra > /dev/null' /dev/null | grep -c 'rivlok-info: [0-9]*%, [01] of 1 MB') $(@PROGRAM@ long.tra 2>&1 > /dev/null | wc -c)"
             STATUS 0 STDOUT "1 0%n")
  endif()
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
tool_e2e(series_version PROGRAM series ARGS -V STATUS 0 STDOUT "rivlok-series (rivlok) ${PROJECT_VERSION}%n")
tool_e2e(series_option_forms PROGRAM series SOURCE "${E2E_SAMPLE}" ARGS --steps=2 -q sample.tra POTE -- 1
         STATUS 0 STDOUT "step,kind,label,time,1%n2,ZEIT,\"  12.5\",12.5,124.000000%n")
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
tool_e2e(series_no_type PROGRAM series ARGS sample.tra STATUS 2
         STDERR "rivlok-series: no data type named (see rivlok-series --help)%n")
# The last of --csv and --json counts.
tool_e2e(series_csv_after_json PROGRAM series SOURCE "${E2E_SAMPLE}" ARGS --json --csv sample.tra POTE 12
         STATUS 0
         STDOUT "step,kind,label,time,12%n1,ZEIT,\"   0.0\",0,1.234568%n2,ZEIT,\"  12.5\",12.5,1.234600%n3,DATUM,01.01.2000,,1.234700%n")
# Quote, backslash, an escape sequence and bytes beyond ASCII in a label and
# in the type typed: escaped in CSV and JSON alike, never raw on the console.
set(escaped_label_source
    "1%n2%n3%n4%n5%n6%n7%nDATUM%nq\"b%b%ecä%nPOTE%n     1       1.0%nZEIT%n 2.5 %nPOTE%n     1       2.0%n")
tool_e2e(series_labels_escaped PROGRAM series SOURCE_TEXT "${escaped_label_source}"
         ARGS in.tra POTE 1 STATUS 0 STDOUT_FILE series_labels_escaped.csv)
tool_e2e(series_labels_escaped_json PROGRAM series SOURCE_TEXT "${escaped_label_source}"
         ARGS --json in.tra "POTE\"%b%e" 1 STATUS 0 STDOUT_FILE series_labels_escaped.json)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  tool_e2e(series_from_pipe PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "cat sample.tra | @PROGRAM@ /dev/stdin POTE 12" STATUS 0
           STDOUT "step,kind,label,time,12%n1,ZEIT,\"   0.0\",0,1.234568%n2,ZEIT,\"  12.5\",12.5,1.234600%n3,DATUM,01.01.2000,,1.234700%n")
  tool_e2e(series_write_error PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ sample.tra POTE 1 >/dev/full" STATUS 1
           STDERR "rivlok-series: cannot write the series to standard output: No space left on device%n")
  # Read errors, of a file (reading /proc/self/mem from its start fails) and
  # of standard input (a folder): what was read is written, and the reason said.
  tool_e2e(series_read_error PROGRAM series ARGS /proc/self/mem POTE 1 STATUS 1
           STDOUT "step,kind,label,time,1%n"
           STDERR "rivlok-series: cannot read '/proc/self/mem': Input/output error%n")
  tool_e2e(series_read_error_standard_input PROGRAM series SHELL ARGS "@PROGRAM@ - POTE 1 < ."
           STATUS 1 STDOUT "step,kind,label,time,1%n"
           STDERR "rivlok-series: cannot read '-': Is a directory%n")
  # An output many times the size of the program's buffer, byte for byte.
  tool_e2e(series_long_output PROGRAM series SHELL
           ARGS "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bn' && yes 'ZEIT%n7%nPOTE%n     1       1.5%n     2     -2.25' | head -n 150000 ) > many.tra && ( echo step,kind,label,time,2,1 && seq 30000 | sed 's/$/,ZEIT,7,7,-2.250000,1.500000/' ) > expected.csv && @PROGRAM@ many.tra POTE 2 1 | cmp - expected.csv && wc -c < expected.csv"
           STATUS 0 STDOUT "1008919%n")
endif()

if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  # The source path in the text listing: escaped as the file's texts are.
  tool_e2e(info_path_escaped PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%n" SHELL
           ARGS "cp in.tra \"$(printf 'a\\033\\tb.tra')\" && @PROGRAM@ --brief \"$(printf 'a\\033\\tb.tra')\" | head -n 1"
           STATUS 0 STDOUT "source: \"a\\u001b\\tb.tra\"%n")
endif()

# Out of memory (ulimit -v, not for the sanitizers' build, whose shadow memory
# needs more): said, status 1, not an abort. The limit is the least (in steps
# of 1 MiB) under which the program handles a small case, and 8 MiB more:
# rivlok-info's table of a million steps' labels needs several times that, and
# so do rivlok-series' tables of 100,000 nodes.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT RIVLOK_SANITIZE)
  set(least_limit
      "limit=4096 && until ( ulimit -v $limit && exec @PROGRAM@ @SMALL@ >/dev/null 2>&1 )%n do limit=$((limit + 1024))%n done && ulimit -v $((limit + 8192))")
  string(REPLACE "@SMALL@" "in.tra" info_limit "${least_limit}")
  tool_e2e(info_out_of_memory PROGRAM info SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n1%n" SHELL
           ARGS "( printf 'h%bnh%bnh%bnh%bnh%bnh%bnNUM 6%bn' && seq 1000000 | sed 's/^/ZEIT%bn/' ) > many.tra && ${info_limit} && @PROGRAM@ --brief many.tra >/dev/null"
           STATUS 1 STDERR "rivlok-info: out of memory%n")
  string(REPLACE "@SMALL@" "sample.tra POTE 1" series_limit "${least_limit}")
  tool_e2e(series_out_of_memory PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "${series_limit} && @PROGRAM@ sample.tra POTE $(seq 100000) >/dev/null"
           STATUS 1 STDERR "rivlok-series: out of memory%n")
endif()

# Standard output closed: said, status 1 (nothing written into the /dev/null
# that takes its number).
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  tool_e2e(info_output_closed PROGRAM info SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ sample.tra >&-" STATUS 1
           STDERR "rivlok-info: cannot write the listing to standard output: Bad file descriptor%n")
  tool_e2e(series_output_closed PROGRAM series SOURCE "${E2E_SAMPLE}" SHELL
           ARGS "@PROGRAM@ sample.tra POTE 1 >&-" STATUS 1
           STDERR "rivlok-series: cannot write the series to standard output: Bad file descriptor%n")
endif()

# --steps beyond the file's last step: said as rivlok-split says it. A type
# that no selected step holds fails.
tool_e2e(series_steps_beyond_the_last PROGRAM series SOURCE "${E2E_SAMPLE}"
         ARGS --steps 99 sample.tra POTE 1 STATUS 1 STDOUT "step,kind,label,time,1%n"
         STDERR "rivlok-series: --steps names step 99, but 'sample.tra' has 3 time steps%n")
tool_e2e(series_some_steps_beyond_the_last PROGRAM series SOURCE "${E2E_SAMPLE}"
         ARGS --steps 3,9-12 sample.tra POTE 1 STATUS 1
         STDOUT "step,kind,label,time,1%n3,DATUM,01.01.2000,,125.000000%n"
         STDERR "rivlok-series: --steps names step 9, but 'sample.tra' has 3 time steps%n")
tool_e2e(series_steps_type_missing PROGRAM series SOURCE "${E2E_SAMPLE}"
         ARGS --steps 3 sample.tra FLUS 1 STATUS 1 STDOUT "step,kind,label,time,1%n"
         STDERR "rivlok-series: no time step holds data type 'FLUS'%n")

# Labels a spreadsheet would take for formulas (=, +, -, @, a tab or a CR
# first, blanks before them aside): quoted with an apostrophe in front; plain
# numbers (-12.5, +3, " -1.0E+02") as they are.
tool_e2e(series_formula_labels PROGRAM series SOURCE "${E2E_DATA}/formulas.tra"
         ARGS formulas.tra POTE 1 STATUS 0 STDOUT_FILE series_formulas.csv)

# One rule for text from a file in every output: labels in code page 1252
# and in UTF-8, with controls; infinite values and times (an argument stays
# the bytes to type).
set(TEXT_RULE_DATA "${E2E_DATA}/text_rule.tra")
tool_e2e(info_text_rule PROGRAM info SOURCE "${TEXT_RULE_DATA}" ARGS text_rule.tra STATUS 0
         STDOUT_FILE text_rule_info.txt)
tool_e2e(info_text_rule_json PROGRAM info SOURCE "${TEXT_RULE_DATA}" ARGS --json text_rule.tra
         STATUS 0 STDOUT_FILE text_rule_info.json)
tool_e2e(series_text_rule PROGRAM series SOURCE "${TEXT_RULE_DATA}" ARGS text_rule.tra POTE 1 2
         STATUS 0 STDOUT_FILE text_rule_series.csv)
tool_e2e(series_text_rule_json PROGRAM series SOURCE "${TEXT_RULE_DATA}"
         ARGS --json text_rule.tra POTE 1 2 STATUS 0 STDOUT_FILE text_rule_series.json)
