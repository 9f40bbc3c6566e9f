# End-to-end cases: the built program on real files, compared byte for byte
# (exit status, console output, target file). Each case runs in a folder of
# its own under the build tree; see run_case.cmake for the parameters.

set(E2E_DIR "${CMAKE_CURRENT_SOURCE_DIR}/e2e")
set(E2E_DATA "${E2E_DIR}/data")
set(E2E_SAMPLE "${PROJECT_SOURCE_DIR}/samples/sample.tra")
set(E2E_USAGE "${CMAKE_CURRENT_BINARY_DIR}/e2e/usage.txt")
configure_file("${E2E_DIR}/usage.txt.in" "${E2E_USAGE}" @ONLY NEWLINE_STYLE UNIX)

# rivlok_e2e(NAME [USAGE] [SOURCE file] [ARGS words...] [STDIN none|enter]
#            STATUS n [STDOUT text] [TARGET name] EXPECT absent|skip|source|file
#            [PRESET text] [LINK symbolic|hard])
function(rivlok_e2e name)
  cmake_parse_arguments(PARSE_ARGV 1 E "USAGE" "SOURCE;STDIN;STATUS;STDOUT;TARGET;EXPECT;PRESET;LINK"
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
    "-DLINK=${E_LINK}")
  if(E_USAGE)
    list(APPEND defines "-DUSAGE=${E2E_USAGE}")
  endif()
  if(DEFINED E_PRESET)
    list(APPEND defines "-DPRESET=${E_PRESET}")
  endif()
  add_test(NAME "e2e.${name}" COMMAND "${CMAKE_COMMAND}" ${defines} -P "${E2E_DIR}/run_case.cmake")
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
           STATUS 0 EXPECT skip)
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
           EXPECT skip)

# Files that cannot be opened: the message, the usage text, nothing written.
rivlok_e2e(source_missing USAGE ARGS missing.tra POTE 12.5 out.net STATUS 255
           STDOUT "%nUnable to open file <missing.tra>?!%n" EXPECT absent)
rivlok_e2e(source_is_a_directory USAGE ARGS . POTE 12.5 out.net STATUS 255
           STDOUT "%nUnable to open file <.>?!%n" EXPECT absent)
rivlok_e2e(target_folder_missing USAGE SOURCE "${E2E_SAMPLE}" ARGS sample.tra POTE 12.5 no/out.net
           STDIN enter STATUS 10
           STDOUT "%nUnable to open file <no/out.net>. Maybe it's locked by another program?!%n"
           EXPECT skip)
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
