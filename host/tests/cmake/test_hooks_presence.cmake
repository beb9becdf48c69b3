# Looks for the desktop suite's hook switches (the TALLYWAY_TEST_* environment variables) in a built binary:
# a host built without TALLYWAY_TEST_HOOKS must not carry them, one built with it must (which shows the check
# can see them). Run by ctest with -DBINARY=... -DEXPECT_HOOKS=ON|OFF.
if(NOT EXISTS "${BINARY}")
  message(FATAL_ERROR "no binary at ${BINARY}: build it first")
endif()
file(STRINGS "${BINARY}" hook_strings REGEX "TALLYWAY_TEST_(PAGE_SCRIPT|OPEN_URL|STDIN_COMMANDS)")
if(EXPECT_HOOKS AND NOT hook_strings)
  message(FATAL_ERROR "${BINARY} was built with the test hooks, yet carries none of their switches")
elseif(NOT EXPECT_HOOKS AND hook_strings)
  message(FATAL_ERROR "${BINARY} was built without the test hooks, yet carries: ${hook_strings}")
endif()
