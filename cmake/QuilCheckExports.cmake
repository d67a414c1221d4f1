# cmake -DFILE=<plug-in> -DEXPORTS=<a,b,...> -P QuilCheckExports.cmake
# Fails when the plug-in lacks an export its kind requires, and removes the file, so that the
# build stays failed until the export is there (any linker: lld has no --require-defined).
execute_process(COMMAND nm -D --defined-only "${FILE}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${FILE}")
  message(FATAL_ERROR "${FILE}: cannot read its exports")
endif()
string(REPLACE "," ";" exports "${EXPORTS}")
foreach(export IN LISTS exports)
  if(NOT symbols MATCHES " [A-Za-z] ${export}\n")
    file(REMOVE "${FILE}")
    message(FATAL_ERROR "${FILE}: the required export ${export} is missing")
  endif()
endforeach()
