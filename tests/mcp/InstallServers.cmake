# Runs npm ci in DIR (the versions of package-lock.json); a failure (no registry) only warns, so the build
# goes on, the tests that need the servers skip and the next build tries again.
execute_process(
  COMMAND ${NPM} ci --no-audit --no-fund --prefix ${DIR}
  WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE result
  OUTPUT_QUIET)
if(result EQUAL 0)
  file(TOUCH ${DIR}/installed.stamp)
else()
  message(WARNING "npm install of the MCP test servers failed (${result}); their tests will skip")
endif()
