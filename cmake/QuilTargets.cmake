# Helpers for the three kinds of deliverable and for test suites.
#
# Every deliverable lands in ${QUIL_STAGE_DIR}, laid out as the installed agent folder:
# programs and libraries side by side, plug-ins and job libraries in their subfolders.
# The rpath is relative ($ORIGIN), so the stage folder and an installed copy both run.

set(_QUIL_TARGETS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QUIL_STAGE_DIR ${PROJECT_BINARY_DIR}/stage)
file(MAKE_DIRECTORY ${QUIL_STAGE_DIR})

# $ORIGIN, plus the way back up to the agent folder for targets in a subfolder.
function(_quil_rpath out dest)
  set(rpath "$ORIGIN")
  if(NOT dest STREQUAL "")
    set(up "$ORIGIN")
    string(REPLACE "/" ";" parts "${dest}")
    foreach(part IN LISTS parts)
      string(APPEND up "/..")
    endforeach()
    list(APPEND rpath "${up}")
  endif()
  set(${out} "${rpath}" PARENT_SCOPE)
endfunction()

# Everything the install copies: the deliverables and the unit writer. An install first builds
# what of it is missing (a tree that built only some targets), so that it never stops half-way.
add_custom_target(quil-install-set)
function(_quil_install_needs target)
  add_dependencies(quil-install-set ${target})
  set_property(TARGET quil-install-set APPEND PROPERTY QUIL_INSTALLED_FILES "$<TARGET_FILE:${target}>")
endfunction()
install(CODE "
  set(quil_needed \"$<GENEX_EVAL:$<TARGET_PROPERTY:quil-install-set,QUIL_INSTALLED_FILES>>\")
  set(quil_missing \"\")
  foreach(file IN LISTS quil_needed)
    if(NOT EXISTS \"\${file}\")
      list(APPEND quil_missing \"\${file}\")
    endif()
  endforeach()
  if(quil_missing)
    list(LENGTH quil_missing count)
    message(STATUS \"Building what the install lacks: \${count} of its files (target quil-install-set)\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${PROJECT_BINARY_DIR}\" --target quil-install-set
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR \"What the install needs could not be built (\${result})\")
    endif()
  endif()
")

function(_quil_place target dest)
  _quil_rpath(rpath "${dest}")
  if(dest STREQUAL "")
    set(outdir ${QUIL_STAGE_DIR})
    set(instdir .)
  else()
    set(outdir ${QUIL_STAGE_DIR}/${dest})
    set(instdir ${dest})
  endif()
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${outdir}
    RUNTIME_OUTPUT_DIRECTORY ${outdir}
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "${rpath}")
  install(TARGETS ${target} LIBRARY DESTINATION ${instdir} RUNTIME DESTINATION ${instdir})
  _quil_install_needs(${target})
endfunction()

# quil_library(<name> [DEST <subfolder>] [SOURCES ...] [LINK ...])
# A shared library named after its deliverable: lib<name>.so.
function(quil_library name)
  cmake_parse_arguments(ARG "" "DEST" "SOURCES;LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  _quil_place(${name} "${ARG_DEST}")
endfunction()

# quil_program(<name> [DEST <subfolder>] [SOURCES ...] [LINK ...])
function(quil_program name)
  cmake_parse_arguments(ARG "" "DEST" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  _quil_place(${name} "${ARG_DEST}")
endfunction()

# The kinds of plug-in file, shared with the host: agentruntime/plugins/PluginKinds.def.
cmake_path(ABSOLUTE_PATH CMAKE_CURRENT_LIST_DIR OUTPUT_VARIABLE _quil_cmake_dir NORMALIZE)
cmake_path(GET _quil_cmake_dir PARENT_PATH _quil_source_dir)
set(QUIL_PLUGIN_KINDS_FILE ${_quil_source_dir}/agentruntime/plugins/PluginKinds.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUIL_PLUGIN_KINDS_FILE})
file(STRINGS ${QUIL_PLUGIN_KINDS_FILE} _quil_plugin_kind_lines REGEX "^QUIL_PLUGIN_KIND\\(")
set(QUIL_PLUGIN_KINDS "")
foreach(line IN LISTS _quil_plugin_kind_lines)
  if(NOT line MATCHES "^QUIL_PLUGIN_KIND\\(([A-Za-z]+), ([a-z]+), \"([^\"]*)\", \"([^\"]*)\"\\)$")
    message(FATAL_ERROR "PluginKinds.def: cannot read: ${line}")
  endif()
  list(APPEND QUIL_PLUGIN_KINDS ${CMAKE_MATCH_1})
  set(QUIL_PLUGIN_KIND_${CMAKE_MATCH_1}_EXT "${CMAKE_MATCH_2}")
  set(QUIL_PLUGIN_KIND_${CMAKE_MATCH_1}_DEST "${CMAKE_MATCH_3}")
  string(REPLACE " " ";" exports "${CMAKE_MATCH_4}")
  set(QUIL_PLUGIN_KIND_${CMAKE_MATCH_1}_EXPORTS "${exports}")
endforeach()

# quil_plugin(<name> KIND <kind of PluginKinds.def> [SOURCES ...] [LINK ...])
# A plug-in file: an ELF shared object loaded with dlopen, named <name>.<ext> (lib<name>.so for
# the kinds of plain libraries) in its kind's folder. The build fails when an export the kind
# requires is missing.
function(quil_plugin name)
  cmake_parse_arguments(ARG "" "KIND" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_KIND OR NOT ARG_KIND IN_LIST QUIL_PLUGIN_KINDS)
    message(FATAL_ERROR "quil_plugin(${name}) needs KIND, one of: ${QUIL_PLUGIN_KINDS}")
  endif()
  set(ext "${QUIL_PLUGIN_KIND_${ARG_KIND}_EXT}")
  add_library(${name} MODULE ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(ext STREQUAL "so")
    set_target_properties(${name} PROPERTIES PREFIX "lib" SUFFIX ".so")
  else()
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".${ext}")
  endif()
  string(REPLACE ";" "," exports "${QUIL_PLUGIN_KIND_${ARG_KIND}_EXPORTS}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${name}> -DEXPORTS=${exports}
            -P ${_QUIL_TARGETS_DIR}/QuilCheckExports.cmake
    VERBATIM)
  _quil_place(${name} "${QUIL_PLUGIN_KIND_${ARG_KIND}_DEST}")
endfunction()

# The outside libraries whose headers the suites' and the benchmarks' precompiled headers hold
# (tests/support, bench/support); a user of one links them too, for their definitions (GCC
# refuses a precompiled header compiled with definitions that the user lacks).
set(QUIL_PCH_LIBRARIES fmt::fmt nlohmann_json::nlohmann_json pugixml::pugixml)

# quil_test(<name> [SOURCES ...] [LINK ...] [LABELS ...] [COST <seconds>])
# A GoogleTest suite; without SOURCES it takes every *.cpp of the calling folder.
# Each test case runs as its own process with private QUIL_RUN/QUIL_DATA/QUIL_REGISTRY folders.
# COST, about the seconds its slowest case takes, makes ctest start the suite's cases first in
# a tree that has no timings of its own yet (a fresh clone), so that a long case does not
# start last and leave the other cores idle while it ends the run.
function(quil_test name)
  cmake_parse_arguments(ARG "" "COST" "SOURCES;LINK;LABELS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE QuilTestSupport ${ARG_LINK})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QUIL_STAGE_DIR}")
  if(TARGET quil_test_pch)
    target_link_libraries(${name} PRIVATE ${QUIL_PCH_LIBRARIES})
    target_precompile_headers(${name} REUSE_FROM quil_test_pch)
  endif()
  set(props TIMEOUT 300)
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_COST)
    list(APPEND props COST ${ARG_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# quil_bench(<name> [SOURCES ...] [LINK ...])
# A Google Benchmark program; without SOURCES it takes every *.cpp of the calling folder.
# Benchmarks are built with the tests but run by hand: build/release/bench/<suite>/<name>.
function(quil_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark benchmark::benchmark_main ${ARG_LINK})
  set_target_properties(${name} PROPERTIES BUILD_RPATH "${QUIL_STAGE_DIR}")
  if(TARGET quil_bench_pch)
    target_link_libraries(${name} PRIVATE ${QUIL_PCH_LIBRARIES})
    target_precompile_headers(${name} REUSE_FROM quil_bench_pch)
  endif()
endfunction()
