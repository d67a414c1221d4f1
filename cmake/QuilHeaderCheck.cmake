# Every header compiles on its own. A header whose own source file includes it first is
# compiled alone there already; every other header gets a generated translation unit holding
# only its #include, checked with -fsyntax-only (no code is generated, so it stays cheap). A
# header that compiles only after another one fails the build.
#
# In a unity build a source is compiled alone only when it opens its unit, so the headers of
# the others are proven only as far as the sources before them leave nothing out. Checking
# those 400-odd headers here as well would cost about two CPU seconds each even without code
# generation: more than the unity build saves.
#
# Include it after the libraries are defined; QUIL_HEADER_CHECK turns it off.

set(_quil_check_dirs
  platform core model datamodel compression agentruntime selfupdate service jobpipeline
  repositories receivers launcher tools tests bench)
set(_quil_headers)
foreach(dir IN LISTS _quil_check_dirs)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND _quil_headers ${found})
  endif()
endforeach()
# The fuzz targets build only under QUIL_FUZZ (clang), with their own flags.
list(FILTER _quil_headers EXCLUDE REGEX "^tests/fuzz/")
# The precompiled headers hold outside headers only.
list(FILTER _quil_headers EXCLUDE REGEX "/support/Precompiled\\.h$")
list(SORT _quil_headers)

set(_quil_check_sources)
foreach(header IN LISTS _quil_headers)
  string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
  if(EXISTS ${PROJECT_SOURCE_DIR}/${source})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${source} first REGEX "^#include" LIMIT_COUNT 1)
    if(first STREQUAL "#include \"${header}\"")
      continue()
    endif()
  endif()
  set(tu ${PROJECT_BINARY_DIR}/header-check/${header}.cpp)
  # Written only when it changes, so a reconfigure rebuilds nothing.
  file(CONFIGURE OUTPUT ${tu} CONTENT "#include \"${header}\"\n" @ONLY)
  list(APPEND _quil_check_sources ${tu})
endforeach()

add_library(quil_header_check OBJECT ${_quil_check_sources})
set_target_properties(quil_header_check PROPERTIES UNITY_BUILD OFF)
target_include_directories(quil_header_check PRIVATE ${PROJECT_SOURCE_DIR})
# The outside libraries' include folders and definitions (nothing is linked).
target_link_libraries(quil_header_check PRIVATE
  fmt::fmt pugixml::pugixml nlohmann_json::nlohmann_json OpenSSL::SSL OpenSSL::Crypto
  SQLite::SQLite3 ZLIB::ZLIB LibArchive::LibArchive CURL::libcurl
  PkgConfig::UDFREAD PkgConfig::CRYPTOPP PkgConfig::PCRE2 Threads::Threads)
if(TARGET GTest::gmock)
  target_link_libraries(quil_header_check PRIVATE GTest::gmock)
endif()
if(TARGET benchmark::benchmark)
  target_link_libraries(quil_header_check PRIVATE benchmark::benchmark)
endif()
# The launcher runs the compiler (through the build's own launcher, if any) with -fsyntax-only
# and leaves the empty object file that the build expects.
set_target_properties(quil_header_check PROPERTIES
  CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/syntax-only;${CMAKE_CXX_COMPILER_LAUNCHER}")
