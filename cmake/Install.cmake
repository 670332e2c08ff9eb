# Where `cmake --install` puts the program and what comes with it (prefix settable with
# --prefix or CMAKE_INSTALL_PREFIX), and the Debian package CPack makes of it.
#
#   bin/sonotrace, bin/sonotrace-scan, bin/sonotrace-evaluate (links into libexec)
#   libexec/sonotrace/      the tools, their Python modules, the service's stream runner
#   lib/systemd/system/     sonotrace@.service, its paths set to this prefix
#   share/man/man1/         sonotrace(1), sonotrace-scan(1), sonotrace-evaluate(1)
#   share/bash-completion/completions/sonotrace
#   share/doc/sonotrace/    README, docs, the service's example settings
include(GNUInstallDirs)

set(SONOTRACE_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/sonotrace)
install(TARGETS sonotrace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS tools/sonotrace-scan tools/sonotrace-evaluate tools/systemd/sonotrace-stream
        DESTINATION ${SONOTRACE_LIBEXEC_DIR})
install(DIRECTORY tools/scan DESTINATION ${SONOTRACE_LIBEXEC_DIR}
        PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE)
# The tools find their modules beside their real path, so bin/ holds links to them.
foreach(tool IN ITEMS sonotrace-scan sonotrace-evaluate)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${tool}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${SONOTRACE_LIBEXEC_DIR}/${tool}\" \"\${link}\" SYMBOLIC)
    message(STATUS \"Installing: \${link}\")")
endforeach()

# The unit names the program and the stream runner where the install's prefix puts them (a
# package installs with a prefix of its own, so this is decided at install time).
install(CODE "
  file(READ \"${CMAKE_SOURCE_DIR}/tools/systemd/sonotrace@.service\" unit_text)
  string(REPLACE \"/usr/local/bin/sonotrace\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sonotrace\"
         unit_text \"\${unit_text}\")
  string(REPLACE \"/usr/local/lib/sonotrace/sonotrace-stream\"
         \"\${CMAKE_INSTALL_PREFIX}/${SONOTRACE_LIBEXEC_DIR}/sonotrace-stream\" unit_text \"\${unit_text}\")
  set(unit_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  file(MAKE_DIRECTORY \"\${unit_dir}\")
  file(WRITE \"\${unit_dir}/sonotrace@.service\" \"\${unit_text}\")
  message(STATUS \"Installing: \${unit_dir}/sonotrace@.service\")")

# The manual pages and the completion, made from the programs' own --help (a cross build
# runs the program through its emulator).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(manual_dir ${CMAKE_BINARY_DIR}/manual)
  set(manual_files ${manual_dir}/sonotrace.1 ${manual_dir}/sonotrace-scan.1
      ${manual_dir}/sonotrace-evaluate.1 ${manual_dir}/sonotrace.bash)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  else()
    set(emulator "")
  endif()
  add_custom_command(
    OUTPUT ${manual_files}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_manual.py
            --program=$<TARGET_FILE:sonotrace> --source=${CMAKE_SOURCE_DIR} --out=${manual_dir}
            --version=${PROJECT_VERSION} "--emulator=${emulator}"
    DEPENDS sonotrace ${CMAKE_SOURCE_DIR}/tools/make_manual.py ${CMAKE_SOURCE_DIR}/README.md
            ${CMAKE_SOURCE_DIR}/tools/sonotrace-scan ${CMAKE_SOURCE_DIR}/tools/sonotrace-evaluate
    COMMENT "Manual pages and completion from the programs' --help" VERBATIM)
  add_custom_target(sonotrace_manual ALL DEPENDS ${manual_files})
  install(FILES ${manual_dir}/sonotrace.1 ${manual_dir}/sonotrace-scan.1
                ${manual_dir}/sonotrace-evaluate.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${manual_dir}/sonotrace.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME sonotrace)
endif()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES tools/systemd/example-radio.conf tools/systemd/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/systemd)

# The Debian package: cpack -G DEB in the build folder. Its run-time dependencies come from
# the libraries the program links (dpkg-shlibdeps) and the tools' interpreters.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonotrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "sonotrace developers <sonotrace@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recognises stored sounds in a live or recorded audio signal")
set(CPACK_PACKAGE_DESCRIPTION
    "Compares its input with up to 12 stored three-second sound patterns 24 times a second, logs every coincidence and can end with the pattern's number as exit code; a window or headless, live or on recordings.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sox, parallel")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-matplotlib, python3-numpy")
set(CPACK_STRIP_FILES ON)
include(CPack)
