# vekc_generate(TARGET target IDL_FILES file...
#               [OUT_DIR dir] [INCLUDE_DIRS dir...] [MODIFIERS name[=value]...]
#               [EMITTERS kind...])
#
# Runs vekc on each IDL file, writing <OUT_DIR>/<stem>.<kind> for every
# emitter kind (default: xih), and makes the target depend on the headers
# and find them: OUT_DIR (default <current binary dir>/vekc/<target>) and
# the run-time headers are added to its include path. Relative IDL files and include directories are
# taken from the current source directory, a relative OUT_DIR from the
# current binary directory.
#
# Each file is one custom command. Its dependency file names every file the
# compilation read, so editing an included IDL file regenerates the header.
# An unchanged header keeps its modification time, so what includes it is
# not rebuilt; the command's own output is a stamp that vekc touches on every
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

function(vekc_generate)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUT_DIR"
    "IDL_FILES;INCLUDE_DIRS;MODIFIERS;EMITTERS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vekc_generate: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TARGET)
    message(FATAL_ERROR "vekc_generate: TARGET is required")
  endif()
  if(NOT TARGET ${arg_TARGET})
    message(FATAL_ERROR "vekc_generate: ${arg_TARGET} is not a target")
  endif()
  if(NOT arg_IDL_FILES)
    message(FATAL_ERROR "vekc_generate: IDL_FILES names no file")
  endif()
  if(NOT TARGET vekc::vekc)
    message(FATAL_ERROR "vekc_generate: there is no vekc::vekc; use find_package(vekc) or add vekc's source tree first")
  endif()
  set(emitters ${arg_EMITTERS})
  if(NOT emitters)
    set(emitters xih)
  endif()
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

  list(JOIN emitters "," emitter_list)
  set(options -s ${emitter_list})
  foreach(dir IN LISTS arg_INCLUDE_DIRS)
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    list(APPEND options -I ${dir})
  endforeach()
  foreach(modifier IN LISTS arg_MODIFIERS)
    list(APPEND options -m ${modifier})
  endforeach()

  set(stamps)
  set(headers)
  set(checks)
  foreach(idl IN LISTS arg_IDL_FILES)
    cmake_path(ABSOLUTE_PATH idl BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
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
      COMMAND vekc::vekc ${options} -o ${out_dir} -M ${depfile} -MT ${stamp} --stamp ${stamp} ${idl}
      DEPENDS ${idl} vekc::vekc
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
  # linked, which would fix the target's target_link_libraries signature).
  set(include_dirs ${out_dir} $<TARGET_PROPERTY:vekc::runtime,INTERFACE_INCLUDE_DIRECTORIES>)
  get_target_property(type ${arg_TARGET} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${arg_TARGET} INTERFACE ${include_dirs})
  else()
    target_include_directories(${arg_TARGET} PRIVATE ${include_dirs})
  endif()
endfunction()
