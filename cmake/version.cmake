# Writes OUTPUT, a header defining LUMBO_VERSION: VERSION, and "VERSION (git DESCRIPTION)"
# when SOURCE_DIR is a git checkout and DESCRIBE is on. Run with cmake -P; leaves OUTPUT alone
# when unchanged.
set(version "${VERSION}")
find_program(GIT git)
if(DESCRIBE AND GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --tags --always --dirty
                  OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND description)
    set(version "${VERSION} (git ${description})")
  endif()
endif()
set(text "#define LUMBO_VERSION \"${version}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT text STREQUAL old)
  file(WRITE "${OUTPUT}" "${text}")
endif()
