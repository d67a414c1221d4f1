# What an install adds to the agent folder besides the deliverables (which quil_program,
# quil_library and quil_plugin install as the stage folder lays them out): the guide, the
# README and a sample "Client.ini" in doc/, and the service's systemd unit in systemd/, written
# for the installed program by the code that "QuilClientService /INSTALL" runs.

install(FILES README.md docs/administration.md docs/Client.ini DESTINATION doc)

install(CODE "
  set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/systemd\")
  file(MAKE_DIRECTORY \"\${unit_dir}\")
  message(STATUS \"Installing: \${unit_dir}/quil-client.service\")
  execute_process(
    COMMAND \"${CMAKE_COMMAND}\" -E env --unset=QUIL_RUN --unset=QUIL_DATA --unset=QUIL_REGISTRY
            \"$<TARGET_FILE:quil-unit>\" \"\${CMAKE_INSTALL_PREFIX}/QuilClientService\"
    OUTPUT_FILE \"\${unit_dir}/quil-client.service\"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR \"The systemd unit could not be written (\${result})\")
  endif()
")
