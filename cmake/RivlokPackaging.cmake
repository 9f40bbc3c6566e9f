# Installation of the documents, and the packages: a .tar.gz and a .deb on
# Linux, a .zip on Windows (everything side by side in the package's folder).
# The programs install themselves (rivlok_add_program).
#
# The .deb follows Debian's conventions, so that lintian finds nothing to
# report: stripped programs, man pages compressed with gzip -9n, Depends
# worked out by dpkg-shlibdeps, /usr/share/doc/rivlok/copyright in the
# machine-readable format (made from LICENSE) instead of LICENSE, and the
# changelog as changelog.gz (a native package: the version has no Debian
# revision).

set(debian_changelog "${PROJECT_SOURCE_DIR}/packaging/changelog")
file(STRINGS "${debian_changelog}" changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${changelog_top}': "
                      "give version ${PROJECT_VERSION} an entry at its top")
endif()

if(WIN32)
  install(FILES README.md LICENSE DESTINATION .)
else()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

  set(generated "${PROJECT_BINARY_DIR}/generated/doc")
  add_custom_command(OUTPUT "${generated}/changelog.gz"
                     COMMAND "${CMAKE_COMMAND}" -E copy "${debian_changelog}" "${generated}/changelog"
                     COMMAND "${RIVLOK_GZIP}" -9nf "${generated}/changelog"
                     DEPENDS "${debian_changelog}" VERBATIM)
  add_custom_target(changelog ALL DEPENDS "${generated}/changelog.gz")
  install(FILES "${generated}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # Debian's copyright file: the licence's text under its Debian name.
  string(REPLACE "\n\n" "\n.\n" license_text "${RIVLOK_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " license_text "${license_text}")
  file(WRITE "${generated}/copyright.new"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n"
       "Upstream-Contact: rivlok developers <${RIVLOK_SUPPORT_ADDRESS}>\n"
       "\n"
       "Files: *\n"
       "Copyright: ${RIVLOK_COPYRIGHT}\n"
       "License: Expat\n"
       " ${license_text}\n")
  file(COPY_FILE "${generated}/copyright.new" "${generated}/copyright" ONLY_IF_DIFFERENT)
  install(FILES "${generated}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  if(RIVLOK_PYTHON)
    # The Python module's package carries its own copy of both.
    install(FILES "${generated}/copyright" "${generated}/changelog.gz"
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-rivlok COMPONENT python_debian
            EXCLUDE_FROM_ALL)
  endif()
endif()

set(CPACK_PACKAGE_NAME rivlok)
set(CPACK_PACKAGE_VENDOR "rivlok developers")
set(CPACK_PACKAGE_CONTACT "${RIVLOK_SUPPORT_ADDRESS}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "rivlok reads a transient result file of the KORVAL simulation system once,\n"
       "front to back, in fixed memory, and writes one data type at one time step\n"
       "of it as a net file. rivlok-info lists the time steps and data-type blocks\n"
       "of a file, rivlok-split writes one data type at every time step in one\n"
       "pass, and rivlok-series writes the values at chosen nodes over all time\n"
       "steps as CSV or JSON.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "rivlok developers <${RIVLOK_SUPPORT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The .deb holds Debian's copyright file in place of LICENSE.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
if(RIVLOK_PYTHON)
  # Two .debs, made as CPack component groups: rivlok (the programs) and
  # python3-rivlok (the module), each with Debian's copyright file and the
  # changelog; the .tar.gz holds everything.
  file(WRITE "${CPACK_PROJECT_CONFIG_FILE}"
       "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
       "  set(CPACK_DEB_COMPONENT_INSTALL ON)\n"
       "  set(CPACK_COMPONENTS_ALL Unspecified debian python python_debian)\n"
       "  set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)\n"
       "  # Each package's description begins with its own summary line.\n"
       "  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY \"\${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}\")\n"
       "else()\n"
       "  set(CPACK_COMPONENTS_ALL Unspecified license python)\n"
       "endif()\n")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME rivlok)
  set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
  set(CPACK_DEBIAN_PROGRAMS_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_MODULE_PACKAGE_NAME python3-rivlok)
  set(CPACK_DEBIAN_MODULE_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_MODULE_PACKAGE_SECTION python)
  # The module is built for this interpreter's version and uses numpy (through
  # its Python interface only: no numpy ABI to depend on).
  set(CPACK_DEBIAN_MODULE_PACKAGE_DEPENDS
      "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.9999), python3-numpy")
  set(CPACK_DEBIAN_MODULE_PACKAGE_SUGGESTS "python3-pandas, rivlok")
  string(CONCAT CPACK_DEBIAN_MODULE_DESCRIPTION
         "KORVAL transient result files in Python, with rivlok's reader\n"
         "The module rivlok reads a transient result file of the KORVAL simulation\n"
         "system with the rivlok converter's own reading code and hands its time\n"
         "steps, the records of one data type at one step, and the values at chosen\n"
         "nodes over all steps to Python as numpy arrays (or pandas DataFrames).")
else()
  file(WRITE "${CPACK_PROJECT_CONFIG_FILE}"
       "if(CPACK_GENERATOR STREQUAL \"DEB\")\n"
       "  set(CPACK_INSTALL_CMAKE_PROJECTS \"${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/\"\n"
       "      \"${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/\")\n"
       "endif()\n")
endif()
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
endif()
include(CPack)
if(RIVLOK_PYTHON)
  cpack_add_component_group(programs)
  cpack_add_component_group(module)
  cpack_add_component(Unspecified GROUP programs)
  cpack_add_component(debian GROUP programs)
  cpack_add_component(license GROUP programs)
  cpack_add_component(python GROUP module)
  cpack_add_component(python_debian GROUP module)
endif()
