# Installs the plain build into a temporary root and runs the installed programs; the sanitizer
# builds install nothing.
if(NOT CHECKERS_SANITIZE)
  checkers_test(${TEST_NAME} ${TEST_SOURCE} LABELS plain-only TIMEOUT 300 COST 10)
  target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_VERSION="${PROJECT_VERSION}")
  add_dependencies(${TEST_NAME} checkers-headless checkers-setup checkers-engine checkers-assets install-data
                   dist-docs)
  if(TARGET checkers)
    target_compile_definitions(${TEST_NAME} PRIVATE CHECKERS_HAVE_WINDOW)
    add_dependencies(${TEST_NAME} checkers)
  endif()
endif()
