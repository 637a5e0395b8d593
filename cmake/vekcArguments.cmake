# The checks that vekc's CMake functions make of their arguments, once
# cmake_parse_arguments has parsed them with the prefix arg:
#
#   _vekc_check_arguments(function KEYWORDS keyword... [LISTS keyword...])
#
# KEYWORDS are every keyword of the function, in the order its message
# names them; LISTS are the value lists whose words are checked for a
# keyword spelled wrong. A call that gives a word the function does not
# know, a keyword without a value, no IDL_FILES or (when the function takes
# one) no TARGET that is a target, or that is made where there is no
# vekc::vekc, stops the configuration with the function's name.

include_guard(GLOBAL)

function(_vekc_check_arguments function)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "" "KEYWORDS;LISTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${function}: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # A word of a value list that is spelled like a keyword (and names no
  # file or directory) is taken for a misspelt or unknown one, which would
  # otherwise become a value of the list before it.
  set(keywords ${check_KEYWORDS})
  list(POP_BACK keywords last)
  list(JOIN keywords ", " named)
  foreach(keyword IN LISTS check_LISTS)
    foreach(value IN LISTS arg_${keyword})
      if(value MATCHES "^[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$" AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${value}
         AND NOT EXISTS ${CMAKE_CURRENT_BINARY_DIR}/${value})
        message(FATAL_ERROR "${function}: unknown keyword ${value} (after ${keyword}); the keywords are "
          "${named} and ${last}")
      endif()
    endforeach()
  endforeach()
  if(arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${function}: ${arg_KEYWORDS_MISSING_VALUES} given without a value")
  endif()
  list(FIND check_KEYWORDS TARGET takes_target)
  if(takes_target GREATER -1)
    if(NOT arg_TARGET)
      message(FATAL_ERROR "${function}: TARGET is required")
    endif()
    if(NOT TARGET ${arg_TARGET})
      message(FATAL_ERROR "${function}: ${arg_TARGET} is not a target")
    endif()
  endif()
  if(NOT arg_IDL_FILES)
    message(FATAL_ERROR "${function}: IDL_FILES names no file")
  endif()
  if(NOT TARGET vekc::vekc)
    message(FATAL_ERROR "${function}: there is no vekc::vekc; use find_package(vekc) or add vekc's source tree first")
  endif()
endfunction()
