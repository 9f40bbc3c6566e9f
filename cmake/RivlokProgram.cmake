# rivlok_add_program(NAME <name> DESCRIPTION <one line> SOURCES <files>...)
#
# One program of the project: an executable on rivlok_core with the
# project's warnings and RIVLOK_VERSION defined, installed beside the others,
# with its man page made from man/<name>.1.in (the version filled in, gzip -9n
# as Debian wants it; on Windows, where there is no man, as <name>.html made by
# mandoc) and, on Windows, a version resource and the shared application
# manifest. The package test checks every program named here.

include(GNUInstallDirs)
set(RIVLOK_PROGRAM_TEMPLATES "${CMAKE_CURRENT_LIST_DIR}")
if(WIN32)
  set(RIVLOK_INSTALL_BINDIR .)
  find_program(RIVLOK_MANDOC mandoc)
  if(NOT RIVLOK_MANDOC)
    message(FATAL_ERROR "The Windows build makes the man pages into HTML with mandoc: "
                        "sudo apt-get install mandoc")
  endif()
else()
  set(RIVLOK_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  find_program(RIVLOK_GZIP gzip REQUIRED)
  # Installed programs are stripped as Debian's dh_strip strips them: also
  # the compiler's notes (.comment, .note), which lintian asks to remove.
  if(CMAKE_STRIP AND NOT CMAKE_CROSSCOMPILING)
    set(strip_script "${PROJECT_BINARY_DIR}/generated/strip-for-debian")
    file(CONFIGURE OUTPUT "${strip_script}.in" CONTENT
         "#!/bin/sh\nexec '@CMAKE_STRIP@' --remove-section=.comment --remove-section=.note \"$@\"\n"
         @ONLY)
    file(COPY_FILE "${strip_script}.in" "${strip_script}" ONLY_IF_DIFFERENT)
    file(CHMOD "${strip_script}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_STRIP "${strip_script}")
  endif()
endif()

# The version as Windows writes it (four numbers), and the copyright holder
# and licence from LICENSE.
set(RIVLOK_VERSION_DOTS "${PROJECT_VERSION_MAJOR}")
foreach(part MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    string(APPEND RIVLOK_VERSION_DOTS ".0")
  else()
    string(APPEND RIVLOK_VERSION_DOTS ".${PROJECT_VERSION_${part}}")
  endif()
endforeach()
string(REPLACE "." "," RIVLOK_VERSION_COMMAS "${RIVLOK_VERSION_DOTS}")
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE is no longer the MIT licence: update ${CMAKE_CURRENT_LIST_FILE}")
endif()
set(RIVLOK_COPYRIGHT "${CMAKE_MATCH_1}")
set(RIVLOK_LICENSE_TEXT "${CMAKE_MATCH_2}")

function(rivlok_add_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;DESCRIPTION" "SOURCES")
  if(NOT arg_NAME OR NOT arg_DESCRIPTION OR NOT arg_SOURCES OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "rivlok_add_program(NAME <name> DESCRIPTION <text> SOURCES <files>...)")
  endif()
  if(arg_DESCRIPTION MATCHES "[\"\\]")
    message(FATAL_ERROR "${arg_NAME}: the description goes into a Windows resource string: no quotes or backslashes")
  endif()
  set(name "${arg_NAME}")
  set(man_template "${PROJECT_SOURCE_DIR}/man/${name}.1.in")
  if(NOT EXISTS "${man_template}")
    message(FATAL_ERROR "${name}: every program has a man page, and man/${name}.1.in is missing")
  endif()

  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE rivlok_core)
  target_compile_options(${name} PRIVATE ${RIVLOK_WARNINGS})
  # For --version (the companion programs; the converter has no such option).
  target_compile_definitions(${name} PRIVATE RIVLOK_VERSION="${PROJECT_VERSION}")
  install(TARGETS ${name} RUNTIME DESTINATION ${RIVLOK_INSTALL_BINDIR})

  set(generated "${PROJECT_BINARY_DIR}/generated/programs")
  if(WIN32)
    # Version resource and manifest: the version shows in the file's
    # properties; UTF-8 as the active code page, so that arguments and paths
    # arrive as typed, and paths longer than MAX_PATH where Windows allows.
    enable_language(RC)
    set(RIVLOK_PROGRAM_NAME "${name}")
    set(RIVLOK_PROGRAM_DESCRIPTION "${arg_DESCRIPTION}")
    configure_file("${RIVLOK_PROGRAM_TEMPLATES}/program.manifest.in" "${generated}/${name}.manifest" @ONLY)
    configure_file("${RIVLOK_PROGRAM_TEMPLATES}/program.rc.in" "${generated}/${name}.rc" @ONLY)
    target_sources(${name} PRIVATE "${generated}/${name}.rc")
    set_property(SOURCE "${generated}/${name}.rc" APPEND PROPERTY OBJECT_DEPENDS "${generated}/${name}.manifest")
    configure_file("${man_template}" "${generated}/${name}.1" @ONLY)
    add_custom_command(OUTPUT "${generated}/${name}.html"
                       COMMAND "${CMAKE_COMMAND}" "-DMANDOC=${RIVLOK_MANDOC}"
                               "-DPAGE=${generated}/${name}.1" "-DHTML=${generated}/${name}.html"
                               -P "${RIVLOK_PROGRAM_TEMPLATES}/man_html.cmake"
                       DEPENDS "${generated}/${name}.1" "${RIVLOK_PROGRAM_TEMPLATES}/man_html.cmake"
                       VERBATIM)
    add_custom_target(${name}_man ALL DEPENDS "${generated}/${name}.html")
    install(FILES "${generated}/${name}.html" DESTINATION .)
  else()
    configure_file("${man_template}" "${generated}/${name}.1" @ONLY)
    add_custom_command(OUTPUT "${generated}/man1/${name}.1.gz"
                       COMMAND "${CMAKE_COMMAND}" -E copy "${generated}/${name}.1" "${generated}/man1/${name}.1"
                       COMMAND "${RIVLOK_GZIP}" -9nf "${generated}/man1/${name}.1"
                       DEPENDS "${generated}/${name}.1" VERBATIM)
    add_custom_target(${name}_man ALL DEPENDS "${generated}/man1/${name}.1.gz")
    install(FILES "${generated}/man1/${name}.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  set_property(GLOBAL APPEND PROPERTY RIVLOK_PROGRAMS ${name})
endfunction()
