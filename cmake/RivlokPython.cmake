# The Python module rivlok (Linux): the package folder src/python/rivlok (its
# pure-Python part and type stubs) and the extension rivlok._rivlok, built on
# the converter's own reading code, compiled a second time as
# position-independent code. Built when pybind11 and numpy are found (Debian:
# pybind11-dev, python3-numpy, python3-dev); RIVLOK_PYTHON=OFF leaves it out.
#
# In the build tree the package is assembled in <build>/python/rivlok, so that
# PYTHONPATH=<build>/python imports it. cmake --install puts it where the
# interpreter at the install prefix looks (/usr: lib/python3/dist-packages,
# Debian's place for packages), as component python (CPack makes the
# package python3-rivlok of it; see RivlokPackaging.cmake).

if(WIN32 OR CMAKE_CROSSCOMPILING OR RIVLOK_FUZZ)
  set(RIVLOK_PYTHON OFF CACHE BOOL "Build the Python module (needs pybind11 and numpy)" FORCE)
  return()
endif()

# Debian's interpreter, whatever python3 comes first on the PATH.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
find_package(pybind11 CONFIG QUIET)
if(Python3_FOUND AND Python3_NumPy_FOUND AND pybind11_FOUND)
  set(found ON)
else()
  set(found OFF)
endif()
option(RIVLOK_PYTHON "Build the Python module (needs pybind11 and numpy)" ${found})
if(NOT RIVLOK_PYTHON)
  message(STATUS "Python module: not built (pybind11, numpy or Python's headers not found)")
  return()
endif()
if(NOT found)
  message(FATAL_ERROR "RIVLOK_PYTHON is ON, but pybind11, numpy or Python's headers are missing "
                      "(Debian: pybind11-dev python3-numpy python3-dev)")
endif()

add_library(rivlok_core_pic STATIC ${RIVLOK_CORE_SOURCES})
target_include_directories(rivlok_core_pic PUBLIC src "${CMAKE_CURRENT_BINARY_DIR}/generated")
target_compile_options(rivlok_core_pic PRIVATE ${RIVLOK_WARNINGS})
# Hidden, as the module's own code: calls inside the module go straight to
# their functions (no lookup through the module's symbol table) and inline.
set_target_properties(rivlok_core_pic PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)

set(RIVLOK_PYTHON_PACKAGE "${PROJECT_BINARY_DIR}/python/rivlok")
pybind11_add_module(rivlok_python MODULE src/python/source_module.cpp)
set_target_properties(rivlok_python PROPERTIES OUTPUT_NAME _rivlok
                      LIBRARY_OUTPUT_DIRECTORY "${RIVLOK_PYTHON_PACKAGE}")
target_link_libraries(rivlok_python PRIVATE rivlok_core_pic)
# pybind11's headers are system headers here: the warnings are the project's own.
target_compile_options(rivlok_python PRIVATE ${RIVLOK_WARNINGS})
# rivlok.__version__, the programs' own.
target_compile_definitions(rivlok_python PRIVATE RIVLOK_VERSION="${PROJECT_VERSION}")

set(python_files __init__.py _xarray.py _rivlok.pyi py.typed)
foreach(file IN LISTS python_files)
  configure_file("${PROJECT_SOURCE_DIR}/src/python/rivlok/${file}" "${RIVLOK_PYTHON_PACKAGE}/${file}" COPYONLY)
endforeach()

# The folder the interpreter searches under the install prefix, decided when
# installing (the prefix may be given then).
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  execute_process(COMMAND \"${Python3_EXECUTABLE}\" -c \"import site; print(site.getuserbase())\"
                  OUTPUT_VARIABLE user_base OUTPUT_STRIP_TRAILING_WHITESPACE)
  file(REAL_PATH \"\${prefix}\" real_prefix)
  file(REAL_PATH \"\${user_base}\" user_base)
  if(prefix MATCHES \"(^|/)usr$\")  # Debian's own (CPack installs into <staging folder>/usr)
    set(python_dir lib/python3/dist-packages)
  elseif(real_prefix STREQUAL user_base)  # ~/.local: the user's own
    set(python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
  else()  # /usr/local, or a folder to put on PYTHONPATH
    set(python_dir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/dist-packages)
  endif()
  file(INSTALL DESTINATION \"\${prefix}/\${python_dir}/rivlok\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${RIVLOK_PYTHON_PACKAGE}/__init__.py\" \"${RIVLOK_PYTHON_PACKAGE}/_xarray.py\"
             \"${RIVLOK_PYTHON_PACKAGE}/_rivlok.pyi\"
             \"${RIVLOK_PYTHON_PACKAGE}/py.typed\" \"$<TARGET_FILE:rivlok_python>\")
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
                            --remove-section=.note
                            \"\$ENV{DESTDIR}\${prefix}/\${python_dir}/rivlok/$<TARGET_FILE_NAME:rivlok_python>\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
" COMPONENT python)
