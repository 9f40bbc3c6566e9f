# Has lintian check the .deb packages that the package test made, with its
# informational and pedantic notes too:
#   cmake -DLINTIAN=<lintian or empty> -DPACKAGES=<folder> -P lintian.cmake
# Without lintian the test says so and is reported as skipped. The one note
# left alone: hardening-no-fortify-functions, for programs that call no
# function that _FORTIFY_SOURCE could check (they are built with it).
if(NOT LINTIAN)
  message("SKIPPED: lintian is not installed, so the .deb packages are not checked by it "
          "(apt-get install lintian)")
  return()
endif()
file(GLOB debs "${PACKAGES}/*.deb")
if(NOT debs)
  message(FATAL_ERROR "no .deb in ${PACKAGES}: the package test made none")
endif()
execute_process(COMMAND "${LINTIAN}" --info --pedantic --fail-on error,warning,info,pedantic
                        --suppress-tags hardening-no-fortify-functions ${debs}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
string(REGEX REPLACE "running with root privileges is not recommended!\n?" "" errors "${errors}")
message("lintian on ${debs}:\n${output}${errors}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found something (status ${status})")
endif()
