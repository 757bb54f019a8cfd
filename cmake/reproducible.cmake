# The same sources give the same programs, byte for byte, wherever and whenever they are built.
# Included by this project's CMakeLists.txt, and given to quorvel-wine's build (linux/) as
# CMAKE_PROJECT_INCLUDE by the Makefile and tools/deb.sh.
#
# No folder of this machine in them: __FILE__, debug information and the like name the files
# below the sources and below the build as paths relative to them, and the build folder itself
# (the compile's folder in debug information) as ".", whatever its name: the build's own mapping
# comes last, so that it wins for a build inside the sources. The Debian package's program is
# stripped, but its build ID hashes the debug information before. Paths with spaces stay one
# argument each.
#
# The time in them: the PE header's time stamp, which MinGW-w64's linker takes from
# SOURCE_DATE_EPOCH, is the release's own time. That is SOURCE_DATE_EPOCH when given, else the
# date of the latest entry of packaging/deb/changelog, as tools/release.sh takes it for every
# release file: never the time of the build or of the last commit.
include_guard(GLOBAL)
get_filename_component(QUORVEL_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${QUORVEL_ROOT}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>")

set(QUORVEL_CHANGELOG "${QUORVEL_ROOT}/packaging/deb/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVEL_CHANGELOG}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(QUORVEL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  # The trailer line of the first entry: " -- NAME <MAIL>  DATE".
  file(STRINGS "${QUORVEL_CHANGELOG}" QUORVEL_RELEASED REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" QUORVEL_RELEASED "${QUORVEL_RELEASED}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C TZ=UTC date -d "${QUORVEL_RELEASED}" +%s
    OUTPUT_VARIABLE QUORVEL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endif()
if(NOT QUORVEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no release time: SOURCE_DATE_EPOCH is '${QUORVEL_SOURCE_DATE_EPOCH}', "
    "and packaging/deb/changelog's latest entry has no date that date(1) reads")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${QUORVEL_SOURCE_DATE_EPOCH}")
