# vekc_check_compatibility(IDL_FILES file...
#                          AGAINST_GIT rev | BASELINE_DIR dir
#                          [NAME target] [INCLUDE_DIRS dir...]
#                          [MODIFIERS name[=value]...] [WERROR])
#
# A target (default name: vekc_check_compatibility; not built by default)
# that checks each IDL file against its last release with
# vekc --check-compatibility: against the file's own version at git
# revision AGAINST_GIT (a release tag, say), or against the file of the same
# relative path under BASELINE_DIR (an unpacked release). The build of the
# target fails when a change breaks clients of the release; WERROR makes the
# changes that break only recompiling clients fail it too. Relative IDL
# files and include directories are taken from the current source
# directory, as vekc_generate() takes them.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/vekcArguments.cmake)

function(vekc_check_compatibility)
  cmake_parse_arguments(PARSE_ARGV 0 arg "WERROR" "NAME;AGAINST_GIT;BASELINE_DIR"
    "IDL_FILES;INCLUDE_DIRS;MODIFIERS")
  _vekc_check_arguments(vekc_check_compatibility
    KEYWORDS IDL_FILES AGAINST_GIT BASELINE_DIR NAME INCLUDE_DIRS MODIFIERS WERROR
    LISTS IDL_FILES INCLUDE_DIRS MODIFIERS)
  if((arg_AGAINST_GIT AND arg_BASELINE_DIR) OR (NOT arg_AGAINST_GIT AND NOT arg_BASELINE_DIR))
    message(FATAL_ERROR "vekc_check_compatibility: give the release with AGAINST_GIT or BASELINE_DIR, one of them")
  endif()
  set(name ${arg_NAME})
  if(NOT name)
    set(name vekc_check_compatibility)
  endif()

  set(options)
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND options -I ${dir})
  endforeach()
  foreach(modifier IN LISTS arg_MODIFIERS)
    list(APPEND options -m ${modifier})
  endforeach()
  if(arg_WERROR)
    list(APPEND options -Werror)
  endif()
  set(baseline_dir ${arg_BASELINE_DIR})
  if(baseline_dir)
    cmake_path(ABSOLUTE_PATH baseline_dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endif()

  set(commands)
  foreach(idl IN LISTS arg_IDL_FILES)
    cmake_path(ABSOLUTE_PATH idl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    if(arg_AGAINST_GIT)
      set(release --against-git=${arg_AGAINST_GIT})
    else()
      cmake_path(RELATIVE_PATH idl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      set(release --check-compatibility=${baseline_dir}/${relative})
    endif()
    list(APPEND commands COMMAND vekc::vekc ${options} ${release} ${idl})
  endforeach()
  add_custom_target(${name} ${commands}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "vekc: checking ${arg_IDL_FILES} against the last release"
    SOURCES ${arg_IDL_FILES}
    VERBATIM)
endfunction()
