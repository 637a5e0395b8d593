# cmake --install: the command, the services library and the emitters, the
# base definitions, the interface headers for writing an emitter, the
# documentation, shell completion, and the CMake and pkg-config packages.
# Nothing installed names the build tree: every path is relative to the
# file that holds it, so the installed tree can be moved.
include(CMakePackageConfigHelpers)

install(TARGETS vekc_command EXPORT vekcTargets
  RUNTIME DESTINATION ${VEKC_INSTALL_BINDIR} COMPONENT vekc)
install(TARGETS vekc
  LIBRARY DESTINATION ${VEKC_INSTALL_EMITTERDIR} COMPONENT vekc)
install(TARGETS vekc_interface EXPORT vekcTargets)
file(GLOB VEKC_BASE_FILES ${PROJECT_SOURCE_DIR}/vekc/compiler/base/*.idl)
install(FILES ${VEKC_BASE_FILES}
  DESTINATION ${VEKC_INSTALL_IDLDIR} COMPONENT vekc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vekc/compiler_interface/
  DESTINATION ${VEKC_INSTALL_INCLUDEDIR} COMPONENT vekc
  FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/generated/vekc_diagnostic_numbers.h
  DESTINATION ${VEKC_INSTALL_INCLUDEDIR} COMPONENT vekc)

# Every page, laid out as in the source tree, so the README's docs/ links
# and the pages' links to each other hold in the installed tree too.
file(GLOB VEKC_DOC_PAGES ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT vekc)
install(FILES ${VEKC_DOC_PAGES}
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT vekc)
foreach(generated MANUAL_PAGE BASH_COMPLETION ZSH_COMPLETION FISH_COMPLETION)
  get_filename_component(directory ${VEKC_INSTALL_${generated}} DIRECTORY)
  install(FILES ${VEKC_${generated}} DESTINATION ${directory} COMPONENT vekc)
endforeach()

# find_package(vekc CONFIG): vekc::vekc, vekc::interface and vekc_generate().
install(EXPORT vekcTargets NAMESPACE vekc::
  DESTINATION ${VEKC_INSTALL_CMAKEDIR} COMPONENT vekc)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vekcConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/vekcConfig.cmake
  INSTALL_DESTINATION ${VEKC_INSTALL_CMAKEDIR}
  PATH_VARS VEKC_INSTALL_IDLDIR VEKC_INSTALL_EMITTERDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/vekcConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/vekcConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/vekcConfigVersion.cmake
  ${PROJECT_SOURCE_DIR}/cmake/vekcArguments.cmake
  ${PROJECT_SOURCE_DIR}/cmake/vekcGenerate.cmake
  ${PROJECT_SOURCE_DIR}/cmake/vekcCompatibility.cmake
  DESTINATION ${VEKC_INSTALL_CMAKEDIR} COMPONENT vekc)

# pkg-config --variable=vekc vekc: the prefix is found from the .pc file's
# own directory.
file(RELATIVE_PATH VEKC_PREFIX_FROM_PKGCONFIGDIR
  /prefix/${VEKC_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" VEKC_PREFIX_FROM_PKGCONFIGDIR "${VEKC_PREFIX_FROM_PKGCONFIGDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vekc.pc.in ${PROJECT_BINARY_DIR}/cmake/vekc.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/vekc.pc
  DESTINATION ${VEKC_INSTALL_PKGCONFIGDIR} COMPONENT vekc)

# Bazel: vekc_library() and the BUILD file that makes the installed tree a
# repository.
configure_file(${PROJECT_SOURCE_DIR}/cmake/bazel/BUILD.vekc.in ${PROJECT_BINARY_DIR}/cmake/BUILD.vekc @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/bazel/vekc.bzl ${PROJECT_BINARY_DIR}/cmake/BUILD.vekc
  DESTINATION ${VEKC_INSTALL_BAZELDIR} COMPONENT vekc)
