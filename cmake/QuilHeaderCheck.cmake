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
# The suites' and the benchmarks' headers are only ever compiled after their precompiled header
# of outside headers, so they are checked after it too (about a third of their cost alone):
# what they must include of ours is still proven. Our libraries' headers are checked bare.
#
# Include it after the libraries and the precompiled headers are defined; QUIL_HEADER_CHECK
# turns it off.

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
# The fuzz targets build only with clang, with the fuzzer's flags.
list(FILTER _quil_headers EXCLUDE REGEX "^tests/fuzz/")
# The precompiled headers hold outside headers only.
list(FILTER _quil_headers EXCLUDE REGEX "/support/(Bench)?Precompiled\\.h$")
list(SORT _quil_headers)

# Headers of a folder whose programs share a precompiled header: tests/ and bench/.
set(_quil_check_groups tests bench)
set(_quil_check_pch_tests quil_test_pch)
set(_quil_check_pch_bench quil_bench_pch)

set(_quil_check_sources)
foreach(group IN LISTS _quil_check_groups)
  set(_quil_check_sources_${group})
endforeach()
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
  string(REGEX REPLACE "/.*" "" top ${header})
  if(top IN_LIST _quil_check_groups AND TARGET ${_quil_check_pch_${top}})
    list(APPEND _quil_check_sources_${top} ${tu})
  else()
    list(APPEND _quil_check_sources ${tu})
  endif()
endforeach()

# The launcher runs the compiler (through the build's own launcher, if any) with -fsyntax-only
# and leaves the empty object file that the build expects. Without a build launcher the list
# must not end in an empty element, which it would run as the compiler.
set(_quil_check_launcher ${PROJECT_SOURCE_DIR}/cmake/syntax-only)
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND _quil_check_launcher ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

function(_quil_add_header_check target)
  add_library(${target} OBJECT ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "${_quil_check_launcher}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # The outside libraries' include folders and definitions (nothing is linked).
  target_link_libraries(${target} PRIVATE
    fmt::fmt pugixml::pugixml nlohmann_json::nlohmann_json OpenSSL::SSL OpenSSL::Crypto
    SQLite::SQLite3 ZLIB::ZLIB LibArchive::LibArchive CURL::libcurl
    PkgConfig::UDFREAD PkgConfig::CRYPTOPP PkgConfig::PCRE2 Threads::Threads)
  if(TARGET GTest::gmock)
    target_link_libraries(${target} PRIVATE GTest::gmock)
  endif()
  if(TARGET benchmark::benchmark)
    target_link_libraries(${target} PRIVATE benchmark::benchmark)
  endif()
endfunction()

_quil_add_header_check(quil_header_check ${_quil_check_sources})
foreach(group IN LISTS _quil_check_groups)
  if(NOT _quil_check_sources_${group})
    continue()
  endif()
  set(pch ${_quil_check_pch_${group}})
  _quil_add_header_check(quil_header_check_${group} ${_quil_check_sources_${group}})
  # A precompiled header serves only compilations with its own flags: those of its program
  # (the suites' -O0 among them), position-independent as an executable.
  get_target_property(options ${pch} COMPILE_OPTIONS)
  if(options)
    target_compile_options(quil_header_check_${group} PRIVATE ${options})
  endif()
  set_target_properties(quil_header_check_${group} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(quil_header_check_${group} PRIVATE -fPIE)
  target_precompile_headers(quil_header_check_${group} REUSE_FROM ${pch})
endforeach()
