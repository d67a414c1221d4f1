# What an install adds to the agent folder besides the deliverables (which quil_program,
# quil_library and quil_plugin install as the stage folder lays them out): the guide, the
# README and a sample "Client.ini" in doc/, the service's systemd unit in systemd/, written
# for the installed program by the code that "QuilClientService /INSTALL" runs, "Launcher.ini"
# naming the folder, and last the install manifest "install-manifest.txt"
# (launcher/InstallManifest.h), which names every file of the install, and of an earlier one
# into the same folder, for the uninstaller.

install(FILES README.md docs/administration.md docs/Client.ini DESTINATION doc)

install(CODE "
  set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/systemd\")
  file(MAKE_DIRECTORY \"\${unit_dir}\")
  message(STATUS \"Installing: \${unit_dir}/quil-client.service\")
  execute_process(
    COMMAND \"${CMAKE_COMMAND}\" -E env --unset=QUIL_RUN --unset=QUIL_DATA --unset=QUIL_REGISTRY
            \"$<TARGET_FILE:quil-unit>\" \"\${CMAKE_INSTALL_PREFIX}/QuilClientService\"
    OUTPUT_FILE \"\${unit_dir}/quil-client.service.new\"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE \"\${unit_dir}/quil-client.service.new\")
    message(FATAL_ERROR \"The systemd unit could not be written (\${result})\")
  endif()
  file(RENAME \"\${unit_dir}/quil-client.service.new\" \"\${unit_dir}/quil-client.service\")
")

# The launcher of the folder finds its agent there, wherever the prefix put it; a "Launcher.ini"
# of the administrator's stays.
install(CODE "
  set(ini \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/Launcher.ini\")
  if(NOT EXISTS \"\${ini}\")
    message(STATUS \"Installing: \${ini}\")
    file(WRITE \"\${ini}\" \"[Install]\\nAgentDir=\${CMAKE_INSTALL_PREFIX}\\n\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/Launcher.ini\")
  endif()
")

install(CODE "
  set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(manifest \"\${prefix}/install-manifest.txt\")
  # The manifest of the build tree names the files without DESTDIR.
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/systemd/quil-client.service\"
       \"\${CMAKE_INSTALL_PREFIX}/install-manifest.txt\")
  set(entries \"\")
  if(EXISTS \"\${manifest}\")
    file(STRINGS \"\${manifest}\" earlier)
    foreach(entry IN LISTS earlier)
      if(EXISTS \"\${prefix}/\${entry}\")
        list(APPEND entries \"\${entry}\")
      endif()
    endforeach()
  endif()
  foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(SET file NORMALIZE \"\${file}\")
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY \"\${CMAKE_INSTALL_PREFIX}\" OUTPUT_VARIABLE entry)
    if(NOT entry MATCHES \"^\\\\.\\\\./\")
      list(APPEND entries \"\${entry}\")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES entries)
  list(SORT entries)
  list(JOIN entries \"\\n\" text)
  message(STATUS \"Installing: \${manifest}\")
  file(WRITE \"\${manifest}\" \"\${text}\\n\")
")
