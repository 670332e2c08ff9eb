# Writes OUT, the program's version and the commit it was built from, only when they
# changed (so an unchanged checkout relinks nothing). Run at every build.
#   cmake -DSOURCE_DIR=... -DOUT=... -DVERSION=... -P write_build_info.cmake
set(commit "unknown")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE head_result ERROR_QUIET)
  if(head_result EQUAL 0 AND head)
    set(commit "${head}")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" status --porcelain
                            --untracked-files=no
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status_result ERROR_QUIET)
    if(status_result EQUAL 0 AND changes)
      set(commit "${commit}-modified")
    endif()
  endif()
endif()
# A source package has no .git: its commit may come from the environment that made it.
if(commit STREQUAL "unknown" AND DEFINED ENV{SONOTRACE_COMMIT})
  set(commit "$ENV{SONOTRACE_COMMIT}")
endif()
set(text "#include \"host/cli/build_info.h\"\nnamespace sonotrace::host {\nstd::string_view BuildVersion() { return \"${VERSION}\"; }\nstd::string_view BuildCommit() { return \"${commit}\"; }\n}  // namespace sonotrace::host\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
