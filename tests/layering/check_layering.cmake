# Checks every quoted #include of the subsystem folders against the layering
# table of the top-level CMakeLists.txt:
#
#   cmake -DSOURCE_DIR=<tree> -DRULES=<rules> [-DEXCEPTIONS=<exceptions>]
#         -P check_layering.cmake
#
# RULES holds one "folder=used,used,..." entry per folder, EXCEPTIONS
# "folder=dir/header.h" entries, both separated by '|'. A file of a folder
# (its subfolders included) may include its own folder's headers, those of
# the folders it uses and its exceptions; an include that names no folder is
# refused too, so that nothing slips past the table. Prints every offending
# line and fails when there is one.
cmake_minimum_required(VERSION 3.25)

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
string(REPLACE "|" ";" rules "${RULES}")
string(REPLACE "|" ";" exceptions "${EXCEPTIONS}")
set(offences 0)
foreach(rule ${rules})
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${rule}")
  set(folder "${CMAKE_MATCH_1}")
  string(REPLACE "," ";" allowed "${CMAKE_MATCH_2}")
  list(APPEND allowed "${folder}")
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
       "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  list(SORT files)
  foreach(file ${files})
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
      set(header "${CMAKE_MATCH_1}")
      if(NOT header MATCHES "^([^/]+)/")
        message("${file}: includes ${header}, which names no folder")
        math(EXPR offences "${offences} + 1")
        continue()
      endif()
      set(dir "${CMAKE_MATCH_1}")
      if(dir IN_LIST allowed OR "${folder}=${header}" IN_LIST exceptions)
        continue()
      endif()
      message("${file}: includes ${header}, but ${folder} does not use ${dir}")
      math(EXPR offences "${offences} + 1")
    endforeach()
  endforeach()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} include(s) against the layering")
endif()
message("layering: every include keeps to the table")
