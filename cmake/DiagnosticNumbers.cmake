# The catalogue's names as an enum (vekc::diag::name = number) for the code
# that reports, the emitters included. Generated from the catalogue, and again
# whenever it changes, so a message is written in one place only.
set(VEKC_DIAGNOSTIC_CATALOGUE ${PROJECT_SOURCE_DIR}/vekc/compiler/services/diagnostic_catalogue.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEKC_DIAGNOSTIC_CATALOGUE})
file(READ ${VEKC_DIAGNOSTIC_CATALOGUE} catalogue_text)
string(REGEX MATCHALL "\nDIAG\\([a-z][a-z0-9_]*, [0-9]+," catalogue_entries "${catalogue_text}")
set(VEKC_DIAGNOSTIC_ENUMERATORS "")
foreach(entry IN LISTS catalogue_entries)
  string(REGEX REPLACE "\nDIAG\\(([a-z0-9_]+), ([0-9]+)," "    \\1 = \\2," enumerator "${entry}")
  string(APPEND VEKC_DIAGNOSTIC_ENUMERATORS "${enumerator}\n")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/vekc_diagnostic_numbers.h.in
  ${PROJECT_BINARY_DIR}/generated/vekc_diagnostic_numbers.h @ONLY)
