# End-to-end cases: the built program on real files, compared byte for byte
# (exit status, console output, target file). Each case runs in a folder of
# its own under the build tree; see run_case.cmake for the parameters.

set(E2E_DIR "${CMAKE_CURRENT_SOURCE_DIR}/e2e")
set(E2E_DATA "${E2E_DIR}/data")
set(E2E_SAMPLE "${PROJECT_SOURCE_DIR}/samples/sample.tra")
set(E2E_USAGE "${CMAKE_CURRENT_BINARY_DIR}/e2e/usage.txt")
configure_file("${E2E_DIR}/usage.txt.in" "${E2E_USAGE}" @ONLY NEWLINE_STYLE UNIX)

# rivlok_e2e(NAME [USAGE] [SOURCE file | SOURCE_TEXT text | LONG_LINE bytes]
#            [ARGS words...] [STDIN none|enter] STATUS n [STDOUT text]
#            [TARGET name] EXPECT absent|skip|source|file | EXPECT_TEXT text
#            [PRESET text] [LINK symbolic|hard])
# SOURCE_TEXT is written to in.tra; LONG_LINE makes long.tra, one line of that
# many digits without a line end; EXPECT_TEXT is the target's whole text. In
# texts, %n, %r and %z stand for a line feed, a carriage return and Ctrl-Z,
# and <empty> alone for an empty text.
function(rivlok_e2e name)
  cmake_parse_arguments(PARSE_ARGV 1 E "USAGE"
                        "SOURCE;SOURCE_TEXT;LONG_LINE;STDIN;STATUS;STDOUT;TARGET;EXPECT;EXPECT_TEXT;PRESET;LINK"
                        "ARGS")
  string(REPLACE ";" "^^" joined "${E_ARGS}")
  if(NOT E_TARGET)
    set(E_TARGET "out.net")
  endif()
  set(defines
    "-DRIVLOK=$<TARGET_FILE:rivlok>"
    "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
    "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/e2e/${name}"
    "-DSOURCE=${E_SOURCE}"
    "-DARGS=${joined}"
    "-DSTDIN=${E_STDIN}"
    "-DSTATUS=${E_STATUS}"
    "-DSTDOUT=${E_STDOUT}"
    "-DTARGET=${E_TARGET}"
    "-DEXPECT=${E_EXPECT}"
    "-DEXPECTED=${E2E_DIR}/expected"
    "-DLINK=${E_LINK}"
    "-DCONSOLE_CRLF=${WIN32}")
  if(E_USAGE)
    list(APPEND defines "-DUSAGE=${E2E_USAGE}")
  endif()
  foreach(optional SOURCE_TEXT LONG_LINE EXPECT_TEXT)
    if(DEFINED E_${optional})
      list(APPEND defines "-D${optional}=${E_${optional}}")
    endif()
  endforeach()
  if(DEFINED E_PRESET)
    list(APPEND defines "-DPRESET=${E_PRESET}")
  endif()
  add_test(NAME "e2e.${name}" COMMAND "${CMAKE_COMMAND}" ${defines} -P "${E2E_DIR}/run_case.cmake")
  # The same case on the optimised program that ships, when there is one.
  if(RIVLOK_E2E_RELEASE)
    list(TRANSFORM defines REPLACE "^-DRIVLOK=.*" "-DRIVLOK=${RIVLOK_E2E_RELEASE}")
    list(TRANSFORM defines REPLACE "^-DWORK=.*" "-DWORK=${CMAKE_CURRENT_BINARY_DIR}/e2e_release/${name}")
    add_test(NAME "e2e_release.${name}" COMMAND "${CMAKE_COMMAND}" ${defines}
             -P "${E2E_DIR}/run_case.cmake")
    set_tests_properties("e2e_release.${name}" PROPERTIES FIXTURES_REQUIRED release_program)
  endif()
endfunction()

# The command line and the usage text.
rivlok_e2e(usage_without_arguments USAGE STATUS 255 EXPECT absent)
rivlok_e2e(usage_three_arguments_enter USAGE ARGS a b c STDIN enter STATUS 10 EXPECT absent)
rivlok_e2e(usage_three_arguments USAGE SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 STATUS 255
           EXPECT absent)

# Conversions.
rivlok_e2e(sample_zeit SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 out.net STATUS 0
           EXPECT sample_pote_12.5.net PRESET "an older target, emptied by the run\n")
rivlok_e2e(sample_zeit_as_exponent SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTENTIAL 1.25D1 out.net
           STATUS 0 EXPECT sample_potential_12.5.net)
rivlok_e2e(sample_numtarget_8 SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 out.net 8 STATUS 0
           EXPECT sample_pote_12.5_width8.net)
rivlok_e2e(sample_sixth_argument_drops_numtarget SOURCE "${E2E_SAMPLE}"
           ARGS sample.tra POTE 12.5 out.net 8 extra STATUS 0 EXPECT sample_pote_12.5.net)
rivlok_e2e(sample_numtarget_not_a_number SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 out.net abc
           STATUS 0 EXPECT sample_pote_12.5_width0.net)
rivlok_e2e(edge_values_and_columns SOURCE "${E2E_DATA}/edge.tra" ARGS edge.tra POTE 1.5 out.net
           STATUS 0 EXPECT edge_pote_1.5.net)
rivlok_e2e(edge_d_exponent_argument SOURCE "${E2E_DATA}/edge.tra" ARGS edge.tra POTE 1.5D+01 out.net 3
           STATUS 0 EXPECT edge_pote_15_width3.net)
rivlok_e2e(edge_left_aligned_nodes SOURCE "${E2E_DATA}/edge.tra" ARGS edge.tra FLUS 1.5 out.net -4
           STATUS 0 EXPECT edge_flus_width-4.net)
rivlok_e2e(short_type_on_last_line SOURCE "${E2E_DATA}/po_last.tra" ARGS po_last.tra PO 0 out.net
           STATUS 0 EXPECT po_header_only.net)

# Not found: the message, status 1, the target holds its header line.
rivlok_e2e(time_step_not_found SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 99 out.net STATUS 1
           STDOUT "%nUnable to find time step <99>?!%n" EXPECT pote_header_only.net
           PRESET "older content")
rivlok_e2e(time_step_after_ctrl_z SOURCE "${E2E_DATA}/edge.tra" ARGS edge.tra POTE 99 out.net STATUS 1
           STDOUT "%nUnable to find time step <99>?!%n" EXPECT pote_header_only.net)
rivlok_e2e(data_type_not_found SOURCE "${E2E_DATA}/edge.tra" ARGS edge.tra TEMP 1.5 out.net STATUS 1
           STDOUT "%nUnable to find data type <TEMP> in time step <1.5>?!%n"
           EXPECT temp_header_only.net)
rivlok_e2e(data_type_only_in_later_step SOURCE "${E2E_SAMPLE}" ARGS sample.tra FLUS 01.01.2000 out.net
           STATUS 1 STDOUT "%nUnable to find data type <FLUS> in time step <01.01.2000>?!%n"
           EXPECT_TEXT "FLUS%r%n")

# Files that cannot be opened: the message, the usage text, nothing written.
rivlok_e2e(source_missing USAGE ARGS missing.tra POTE 12.5 out.net STATUS 255
           STDOUT "%nUnable to open file <missing.tra>?!%n" EXPECT absent)
rivlok_e2e(source_is_a_directory USAGE ARGS . POTE 12.5 out.net STATUS 255
           STDOUT "%nUnable to open file <.>?!%n" EXPECT absent)
rivlok_e2e(target_folder_missing USAGE SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 no/out.net
           STDIN enter STATUS 10
           STDOUT "%nUnable to open file <no/out.net>. Maybe it's locked by another program?!%n"
           TARGET no/out.net EXPECT absent)
rivlok_e2e(target_is_a_directory USAGE SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 . STATUS 255
           STDOUT "%nUnable to open file <.>. Maybe it's locked by another program?!%n" EXPECT skip)

# The target names the source: it must survive untouched.
rivlok_e2e(target_is_source SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 ./sample.tra
           STATUS 255 STDOUT "%nTarget file <./sample.tra> is the source file?!%n" USAGE
           TARGET sample.tra EXPECT source)
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  rivlok_e2e(target_is_symbolic_link_to_source SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 link.tra
             STATUS 255 STDOUT "%nTarget file <link.tra> is the source file?!%n" USAGE
             TARGET link.tra LINK symbolic EXPECT source)
  rivlok_e2e(target_is_hard_link_to_source SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 link.tra
             STATUS 255 STDOUT "%nTarget file <link.tra> is the source file?!%n" USAGE
             TARGET link.tra LINK hard EXPECT source)
  # A read error that is not the end of the file (reading a process's memory
  # at offset 0 fails with EIO).
  rivlok_e2e(source_read_error ARGS /proc/self/mem POTE 12.5 out.net STATUS 1
             STDOUT "%nUnable to read file </proc/self/mem>?!%n" EXPECT pote_header_only.net)
  # A full disk.
  rivlok_e2e(target_full SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 /dev/full STATUS 1
             STDOUT "%nUnable to write file </dev/full>?!%n" EXPECT skip)
endif()

# Hostile input: whatever the bytes and words, a clear outcome and the target
# the rules describe.
set(header_only "POTE%r%n")
set(not_found_0 "%nUnable to find time step <0>?!%n")
rivlok_e2e(bad_empty_file SOURCE_TEXT <empty> ARGS in.tra POTE 0 out.net STATUS 1 STDOUT "${not_found_0}"
           EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_only_ctrl_z SOURCE_TEXT "%z" ARGS in.tra POTE 0 out.net STATUS 1
           STDOUT "${not_found_0}" EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_no_line_ends SOURCE_TEXT "1 2 3 4 5 6 7 ZEIT 0 POTE 1 1.5" ARGS in.tra POTE 0 out.net
           STATUS 1 STDOUT "${not_found_0}" EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_one_line_of_10_MB LONG_LINE 10485760 ARGS long.tra POTE 0 out.net STATUS 1
           STDOUT "${not_found_0}" EXPECT_TEXT "${header_only}")
# (Not named nul.tra: NUL is a device name on Windows, whatever the extension.)
rivlok_e2e(bad_nul_bytes SOURCE "${E2E_DATA}/nul_bytes.tra" ARGS nul_bytes.tra POTE 12.5 out.net STATUS 0
           EXPECT nul_bytes_pote_12.5.net)
rivlok_e2e(bad_binary_garbage SOURCE "${E2E_DATA}/garbage.bin" ARGS garbage.bin POTE 0 out.net
           STATUS 1 STDOUT "${not_found_0}" EXPECT_TEXT "${header_only}")

# Node fields of 500 columns: a node of 500 digits does not fit and skips its
# line; one with leading zeros does.
string(REPEAT "0" 497 zeros)
string(REPEAT "9" 500 nines)
string(REPEAT " " 499 blanks)
rivlok_e2e(bad_500_digit_numbers
           SOURCE_TEXT "1%n2%n3%n4%n5%n6%nNUM 500%nZEIT%n0%nPOTE%n${zeros}123   1.5E+00%n${nines}       2.5%n${blanks}79999999999%nFLUS%n"
           ARGS in.tra POTE 0 out.net STATUS 0
           EXPECT_TEXT "POTE%r%n      1.500000     123,%r%n9999999999.000000       7,%r%n")

# Node field widths from the NUM line: 0 or less gives no records, a width
# beyond the line takes the whole line as the node field.
set(width_file_head "1%n2%n3%n4%n5%n6%nNUM ")
set(width_file_tail "%nZEIT%n0%nPOTE%n     1       1.5%n")
foreach(width -5 0)
  rivlok_e2e(bad_num_width_${width} SOURCE_TEXT "${width_file_head}${width}${width_file_tail}"
             ARGS in.tra POTE 0 out.net STATUS 0 EXPECT_TEXT "${header_only}")
endforeach()
foreach(width 399 400 100000 99999999999)
  rivlok_e2e(bad_num_width_${width} SOURCE_TEXT "${width_file_head}${width}${width_file_tail}"
             ARGS in.tra POTE 0 out.net STATUS 0
             EXPECT_TEXT "POTE%r%n      0.000000       1,%r%n")
endforeach()

# Output node widths from numtarget.
set(one_record "1%n2%n3%n4%n5%n6%n7%nZEIT%n0%nPOTE%n     1       1.5%n")
string(REPEAT " " 999 wide)
rivlok_e2e(bad_numtarget_1000 SOURCE_TEXT "${one_record}" ARGS in.tra POTE 0 out.net 1000 STATUS 0
           EXPECT_TEXT "POTE%r%n      1.500000  ${wide}1,%r%n")
rivlok_e2e(bad_numtarget_0 SOURCE_TEXT "${one_record}" ARGS in.tra POTE 0 out.net 0 STATUS 0
           EXPECT_TEXT "POTE%r%n      1.500000  1,%r%n")
# Beyond the range of int: the nearest end, -2147483648, a left-aligned
# column of 2 GiB; a data type without records keeps the target small.
rivlok_e2e(bad_numtarget_below_int SOURCE_TEXT "1%n2%n3%n4%n5%n6%n7%nZEIT%n0%nPOTE%nFLUS%n"
           ARGS in.tra POTE 0 out.net -2147483649 STATUS 0 EXPECT_TEXT "${header_only}")

# Type and time-step words: empty, blanks, a line feed, non-ASCII bytes.
# An empty type matches only a line whose content is empty (it begins with a
# NUL byte): compared as strncmp does, "POTE" and "" differ.
rivlok_e2e(bad_type_empty SOURCE "${E2E_SAMPLE}" ARGS sample.tra <empty> 12.5 out.net STATUS 1
           STDOUT "%nUnable to find data type <> in time step <12.5>?!%n" EXPECT_TEXT "%r%n")
rivlok_e2e(bad_type_blanks SOURCE "${E2E_SAMPLE}" ARGS sample.tra "  " 12.5 out.net STATUS 1
           STDOUT "%nUnable to find data type <  > in time step <12.5>?!%n" EXPECT_TEXT "  %r%n")
rivlok_e2e(bad_type_line_feed SOURCE "${E2E_SAMPLE}" ARGS sample.tra "PO%nTE" 12.5 out.net STATUS 1
           STDOUT "%nUnable to find data type <PO%nTE> in time step <12.5>?!%n"
           EXPECT_TEXT "PO%r%nTE%r%n")
rivlok_e2e(bad_type_non_ascii SOURCE "${E2E_SAMPLE}" ARGS sample.tra "PÖTE" 12.5 out.net STATUS 1
           STDOUT "%nUnable to find data type <PÖTE> in time step <12.5>?!%n"
           EXPECT_TEXT "PÖTE%r%n")
# A time step that holds no number matches no ZEIT label (read as 0 it would
# pick the step of time 0.0, which the sample has).
rivlok_e2e(bad_timestep_empty SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE <empty> out.net STATUS 1
           STDOUT "%nUnable to find time step <>?!%n" EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_timestep_not_a_number SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE abc out.net STATUS 1
           STDOUT "%nUnable to find time step <abc>?!%n" EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_timestep_line_feed SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE "1%n2" out.net STATUS 1
           STDOUT "%nUnable to find time step <1%n2>?!%n" EXPECT_TEXT "${header_only}")
rivlok_e2e(bad_timestep_non_ascii SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE "ZEIT½" out.net
           STATUS 1 STDOUT "%nUnable to find time step <ZEIT½>?!%n" EXPECT_TEXT "${header_only}")
