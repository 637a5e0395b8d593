# Where the pieces of vekc live, relative to a prefix. The build tree has
# the installed tree's layout, so the command finds its emitters and base
# definitions the same way in both: relative to its own directory.
include(GNUInstallDirs)

foreach(dir BINDIR LIBDIR DATADIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "vekc installs a relocatable tree: CMAKE_INSTALL_${dir} "
      "must be relative to the prefix, not ${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()

set(VEKC_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
# The emitter libraries and the services library they are loaded into.
set(VEKC_INSTALL_EMITTERDIR ${CMAKE_INSTALL_LIBDIR}/vekc)
set(VEKC_INSTALL_IDLDIR ${CMAKE_INSTALL_DATADIR}/vekc/idl)
set(VEKC_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vekc)
# The run-time headers that generated headers include.
set(VEKC_INSTALL_RUNTIMEDIR ${VEKC_INSTALL_INCLUDEDIR}/runtime)
set(VEKC_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vekc)
set(VEKC_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The Bazel rule (vekc.bzl) and the BUILD file of an installed tree.
set(VEKC_INSTALL_BAZELDIR ${CMAKE_INSTALL_DATADIR}/vekc/bazel)

# The paths the command computes from its own directory.
file(RELATIVE_PATH VEKC_EMITTERDIR_FROM_BINDIR
  /prefix/${VEKC_INSTALL_BINDIR} /prefix/${VEKC_INSTALL_EMITTERDIR})
file(RELATIVE_PATH VEKC_IDLDIR_FROM_BINDIR
  /prefix/${VEKC_INSTALL_BINDIR} /prefix/${VEKC_INSTALL_IDLDIR})

set(VEKC_BIN_DIR ${PROJECT_BINARY_DIR}/${VEKC_INSTALL_BINDIR})
set(VEKC_EMITTER_DIR ${PROJECT_BINARY_DIR}/${VEKC_INSTALL_EMITTERDIR})
set(VEKC_BASE_DIR ${PROJECT_BINARY_DIR}/${VEKC_INSTALL_IDLDIR})
# The manual page and the shell completions, written from the option table.
set(VEKC_INSTALL_MANUAL_PAGE ${CMAKE_INSTALL_MANDIR}/man1/vekc.1)
set(VEKC_INSTALL_BASH_COMPLETION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions/vekc)
set(VEKC_INSTALL_ZSH_COMPLETION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions/_vekc)
set(VEKC_INSTALL_FISH_COMPLETION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d/vekc.fish)
foreach(generated MANUAL_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION)
  set(VEKC_${generated} ${PROJECT_BINARY_DIR}/${VEKC_INSTALL_${generated}})
endforeach()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VEKC_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${VEKC_EMITTER_DIR})

# vekc_add_emitters(target...): shared libraries that vekc loads with -s.
# An emitter of kind K is libK.so ("xih" is libderovod.so).
function(vekc_add_emitters)
  foreach(emitter IN LISTS ARGN)
    set_target_properties(${emitter} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${VEKC_EMITTER_DIR})
    add_dependencies(vekc_command ${emitter})
    if(VEKC_INSTALL)
      install(TARGETS ${emitter}
        LIBRARY DESTINATION ${VEKC_INSTALL_EMITTERDIR} COMPONENT vekc)
    endif()
  endforeach()
endfunction()
