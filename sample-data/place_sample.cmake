# Places the sample data folder into a program folder without touching what is there:
#   cmake -DSOURCE=<sample-data> -DTARGET_DIR=<folder> [-DWHEN_NO_CONFIG=ON] -P place_sample.cmake
# Included from an install script with MANIFEST_VAR and MANIFEST_DIR set, it also lists
# every file under MANIFEST_DIR (the folder without DESTDIR) in that variable.
# WHEN_NO_CONFIG: do nothing at all when the folder already has a config.ini (in any
# letter case, as the program itself would find it). Existing files are never replaced.
# config.ini comes last, so an interrupted copy is completed by the next run.
if(NOT SOURCE OR NOT TARGET_DIR)
  message(FATAL_ERROR "place_sample.cmake needs SOURCE and TARGET_DIR")
endif()

if(WHEN_NO_CONFIG)
  file(GLOB entries "${TARGET_DIR}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    string(TOLOWER "${name}" lower)
    if(lower STREQUAL "config.ini" AND NOT IS_DIRECTORY "${entry}")
      return()
    endif()
  endforeach()
endif()

file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*")
list(FILTER files EXCLUDE REGEX "^(CMakeLists\\.txt|place_sample\\.cmake)$")
list(SORT files)
list(REMOVE_ITEM files "config.ini")
list(APPEND files "config.ini")

set(placed 0)
foreach(f IN LISTS files)
  set(to "${TARGET_DIR}/${f}")
  if(DEFINED MANIFEST_VAR)
    list(APPEND ${MANIFEST_VAR} "${MANIFEST_DIR}/${f}")
  endif()
  if(EXISTS "${to}" OR IS_SYMLINK "${to}")
    continue()
  endif()
  get_filename_component(dir "${to}" DIRECTORY)
  # Data, never programs: readable by all, whatever modes the checkout has.
  file(COPY "${SOURCE}/${f}" DESTINATION "${dir}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  math(EXPR placed "${placed} + 1")
endforeach()
if(placed GREATER 0)
  message(STATUS "Sample data: ${placed} files placed in ${TARGET_DIR}")
endif()
