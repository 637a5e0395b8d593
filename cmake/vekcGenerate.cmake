# vekc_generate(TARGET target IDL_FILES file...
#               [OUT_DIR dir] [INCLUDE_DIRS dir...] [MODIFIERS name[=value]...]
#               [DEFINES name[=value]...] [OPTIONS option...]
#               [EMITTERS kind...] [EMITTER_PATH dir...])
#
# Runs vekc on each IDL file, writing <OUT_DIR>/<stem>.<kind> for every
# emitter kind (default: xih xh), and makes the target depend on the headers
# and find them: OUT_DIR (default <current binary dir>/vekc/<target>) and
# the run-time headers are added to its include path, as system headers.
# Relative IDL files and include directories are taken from the current
# source directory, a relative OUT_DIR and EMITTER_PATH from the current
# binary directory. DEFINES become -D options; OPTIONS are handed to vekc as
# they are (-U NAME, -Werror, --no-conflict-check, ...).
#
# A usage header includes its parents' usage headers, so every IDL file
# whose classes are used is listed, the parents' files too: vekc fails the
# build naming the file of a parent that no IDL_FILES lists.
#
# Each file is one custom command. Its dependency file names every file the
# compilation read, so editing an included IDL file regenerates the header;
# the command depends on vekc and on the emitter libraries as well. An
# unchanged header keeps its modification time, so what includes it is not
# rebuilt; the command's own output is a stamp that vekc touches on every
# run, which lets Make settle as well as Ninja.

# Run as a script (Make generators, before each build): a header that is
# gone makes its stamp go too, so the next step regenerates it. Ninja needs
# no such help: the headers are outputs of the command there.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED VEKC_CHECK_STAMP)
  if(NOT EXISTS "${VEKC_CHECK_HEADER}")
    file(REMOVE "${VEKC_CHECK_STAMP}")
  endif()
  return()
endif()

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/vekcArguments.cmake)

# The library of an emitter kind, as vekc names it.
function(_vekc_emitter_library kind out)
  if(kind STREQUAL "xih")
    set(${out} libderovod.so PARENT_SCOPE)
  else()
    set(${out} lib${kind}.so PARENT_SCOPE)
  endif()
endfunction()

# A response file line: the word in double quotes, \ and " escaped.
function(_vekc_response_word word out)
  string(REPLACE "\\" "\\\\" word "${word}")
  string(REPLACE "\"" "\\\"" word "${word}")
  set(${out} "\"${word}\"" PARENT_SCOPE)
endfunction()

function(vekc_generate)
  set(lists IDL_FILES INCLUDE_DIRS MODIFIERS DEFINES OPTIONS EMITTERS EMITTER_PATH)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUT_DIR" "${lists}")
  # (DEFINES is not checked for keywords: macro names are spelled so.)
  _vekc_check_arguments(vekc_generate
    KEYWORDS TARGET IDL_FILES OUT_DIR INCLUDE_DIRS MODIFIERS DEFINES OPTIONS EMITTERS EMITTER_PATH
    LISTS IDL_FILES INCLUDE_DIRS MODIFIERS OPTIONS EMITTERS EMITTER_PATH)
  set(emitters ${arg_EMITTERS})
  if(NOT emitters)
    set(emitters xih xh)
  endif()
  list(REMOVE_DUPLICATES emitters)
  set(out_dir ${arg_OUT_DIR})
  if(NOT out_dir)
    set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/vekc/${arg_TARGET})
  endif()
  cmake_path(ABSOLUTE_PATH out_dir BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)

  # A second call for the same target gets its own custom target.
  get_property(calls TARGET ${arg_TARGET} PROPERTY VEKC_GENERATE_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${arg_TARGET} PROPERTY VEKC_GENERATE_CALLS ${calls})
  set(name vekc_${arg_TARGET})
  if(calls GREATER 1)
    set(name ${name}_${calls})
  endif()
  set(work_dir ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir)
  file(MAKE_DIRECTORY ${out_dir} ${work_dir})

  # The emitters: each is found now, where vekc will find it, and the
  # commands depend on its library (on its target in vekc's own build).
  set(options)
  set(emitter_path)
  foreach(dir IN LISTS arg_EMITTER_PATH)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
    list(APPEND emitter_path ${dir})
    list(APPEND options --emitter-path=${dir})
  endforeach()
  set(search ${emitter_path})
  if(DEFINED ENV{VEKC_EMITTER_PATH})
    string(REPLACE ":" ";" from_environment "$ENV{VEKC_EMITTER_PATH}")
    list(APPEND search ${from_environment})
  endif()
  list(APPEND search ${vekc_EMITTER_DIR})
  set(emitter_dependencies)
  foreach(kind IN LISTS emitters)
    if(NOT kind MATCHES "^[A-Za-z0-9_][A-Za-z0-9_-]*$")
      message(FATAL_ERROR "vekc_generate: \"${kind}\" is not an emitter name: it may hold letters, digits, \"_\" and \"-\" only")
    endif()
    _vekc_emitter_library(${kind} library)
    set(found)
    if(NOT emitter_path AND TARGET vekc_command AND kind MATCHES "^(xih|xh)$")
      # vekc's own build: the emitter is a target, built before vekc runs.
      string(REGEX REPLACE "^lib(.*)[.]so$" "\\1" found ${library})
    endif()
    foreach(dir IN LISTS search)
      if(found)
        break()
      endif()
      if(dir STREQUAL vekc_EMITTER_DIR AND TARGET vekc_command AND kind MATCHES "^(xih|xh)$")
        # vekc's own build: the emitter is a target, built before vekc runs.
        string(REGEX REPLACE "^lib(.*)[.]so$" "\\1" found ${library})
        break()
      endif()
      if(EXISTS ${dir}/${library})
        set(found ${dir}/${library})
        break()
      endif()
    endforeach()
    if(NOT found)
      list(JOIN search ", " searched)
      message(FATAL_ERROR "vekc_generate: no emitter ${kind} (${library}) in ${searched}")
    endif()
    list(APPEND emitter_dependencies ${found})
  endforeach()
  # The base definitions that every compilation reads (the dependency file
  # names them too, once the first run has written it).
  set(base_dependencies)
  if(NOT TARGET vekc_command)
    set(base_dependencies ${vekc_IDL_DIR}/vekobj.idl ${vekc_IDL_DIR}/vekcls.idl)
  endif()

  list(JOIN emitters "," emitter_list)
  list(APPEND options -s ${emitter_list})
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND options -I ${dir})
  endforeach()
  foreach(modifier IN LISTS arg_MODIFIERS)
    if(modifier MATCHES "^-")
      message(FATAL_ERROR "vekc_generate: MODIFIERS takes modifier names, not the option ${modifier}")
    endif()
    list(APPEND options -m ${modifier})
  endforeach()
  foreach(define IN LISTS arg_DEFINES)
    if(NOT define MATCHES "^[A-Za-z_][A-Za-z0-9_]*(=.*)?$")
      message(FATAL_ERROR "vekc_generate: DEFINES takes NAME or NAME=VALUE, not ${define}")
    endif()
    list(APPEND options -D ${define})
  endforeach()
  foreach(option IN LISTS arg_OPTIONS)
    if(NOT option MATCHES "^-")
      message(FATAL_ERROR "vekc_generate: OPTIONS takes options of vekc; ${option} is none "
        "(IDL files go to IDL_FILES)")
    endif()
  endforeach()
  list(APPEND options ${arg_OPTIONS})

  # Every IDL file of the call, in a response file: vekc reports a parent
  # declared in a file that is not among them.
  set(idl_files)
  set(response "")
  foreach(idl IN LISTS arg_IDL_FILES)
    cmake_path(ABSOLUTE_PATH idl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    get_source_file_property(generated ${idl} GENERATED)
    if(NOT EXISTS ${idl} AND NOT generated)
      message(FATAL_ERROR "vekc_generate: the IDL file ${idl} does not exist")
    endif()
    list(APPEND idl_files ${idl})
    _vekc_response_word("--generated-idl=${idl}" word)
    string(APPEND response "${word}\n")
  endforeach()
  set(response_file ${work_dir}/generated-idl.rsp)
  file(CONFIGURE OUTPUT ${response_file} CONTENT "${response}" @ONLY)

  set(stamps)
  set(headers)
  set(checks)
  foreach(idl IN LISTS idl_files)
    # vekc names its outputs after the file name without its last extension.
    cmake_path(GET idl STEM LAST_ONLY stem)
    set(outputs)
    foreach(kind IN LISTS emitters)
      set(output ${out_dir}/${stem}.${kind})
      get_property(first GLOBAL PROPERTY VEKC_GENERATED_${output})
      if(first)
        message(FATAL_ERROR "vekc_generate: ${first} and ${idl} would both write ${output}")
      endif()
      set_property(GLOBAL PROPERTY VEKC_GENERATED_${output} ${idl})
      list(APPEND outputs ${output})
    endforeach()
    set(stamp ${work_dir}/${stem}.stamp)
    set(depfile ${work_dir}/${stem}.d)
    add_custom_command(
      OUTPUT ${stamp}
      BYPRODUCTS ${outputs}
      COMMAND vekc::vekc ${options} @${response_file} -o ${out_dir} -M ${depfile} -MT ${stamp} --stamp ${stamp} ${idl}
      DEPENDS ${idl} vekc::vekc ${emitter_dependencies} ${base_dependencies} ${response_file}
      DEPFILE ${depfile}
      COMMENT "vekc: generating ${stem} headers from ${idl}"
      VERBATIM)
    list(APPEND stamps ${stamp})
    list(APPEND headers ${outputs})
    foreach(output IN LISTS outputs)
      list(APPEND checks COMMAND ${CMAKE_COMMAND} -DVEKC_CHECK_STAMP=${stamp}
        -DVEKC_CHECK_HEADER=${output} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    endforeach()
  endforeach()

  add_custom_target(${name} DEPENDS ${stamps} SOURCES ${arg_IDL_FILES})
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    add_custom_target(${name}_check ${checks} VERBATIM)
    add_dependencies(${name} ${name}_check)
  endif()
  set_source_files_properties(${headers} PROPERTIES GENERATED TRUE HEADER_FILE_ONLY TRUE)
  add_dependencies(${arg_TARGET} ${name})
  # The headers include the run-time headers: they are on the path too (not
  # linked, which would fix the target's target_link_libraries signature),
  # as system headers, so the target's warning options do not apply to them.
  set(include_dirs ${out_dir} $<TARGET_PROPERTY:vekc::runtime,INTERFACE_INCLUDE_DIRECTORIES>)
  get_target_property(type ${arg_TARGET} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${arg_TARGET} SYSTEM INTERFACE ${include_dirs})
  else()
    target_include_directories(${arg_TARGET} SYSTEM PRIVATE ${include_dirs})
  endif()
endfunction()
