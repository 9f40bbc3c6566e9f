# The layers of src/, read top to bottom: a program's folder includes only
# its own headers and those of the shared layers; src/transient and src/net
# include no program's; src/text and src/system include only each other.
# Run as cmake -DSOURCE=<src folder> -P layers.cmake; names every include
# that goes the wrong way.
cmake_minimum_required(VERSION 3.25)

set(programs convert info split series python)
set(allowed_convert convert transient net text system)
set(allowed_info info transient net text system)
set(allowed_split split transient net text system)
set(allowed_series series transient net text system)
set(allowed_python transient net text system)
set(allowed_transient transient net text system)
set(allowed_net net text system)
set(allowed_text text system)
set(allowed_system system text)

set(wrong "")
foreach(folder IN LISTS programs ITEMS transient net text system)
  file(GLOB_RECURSE files "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" layer "${line}")
      if(NOT layer IN_LIST allowed_${folder})
        file(RELATIVE_PATH name "${SOURCE}" "${file}")
        string(APPEND wrong "  ${name}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the layers:\n${wrong}")
endif()
