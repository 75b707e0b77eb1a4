# Runs npm ci in DIR (the versions of package-lock.json); a failure (no registry) only warns, so the build
# goes on, the test that needs the agent skips and the next build tries again.
execute_process(
  COMMAND ${NPM} ci --no-audit --no-fund --prefix ${DIR}
  WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE result
  OUTPUT_QUIET)
if(result EQUAL 0)
  file(TOUCH ${DIR}/installed.stamp)
else()
  message(WARNING "npm install of the ACP test agent failed (${result}); its test will skip")
endif()
