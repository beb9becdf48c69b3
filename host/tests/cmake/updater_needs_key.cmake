# Configures the project in a scratch folder with the updater on and a public key file that does not exist:
# configuration must stop there, naming the missing key, instead of building an updater that refuses every
# download. Run by ctest with -DSOURCE_DIR=... -DSCRATCH_DIR=...
file(REMOVE_RECURSE "${SCRATCH_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G Ninja -DTALLYWAY_UPDATER=ON
          "-DTALLYWAY_UPDATER_PUBKEY_FILE=${SCRATCH_DIR}/no-such-key.pub" -DTALLYWAY_BUILD_SERVICE=OFF
          -DTALLYWAY_DESKTOP_TESTS=OFF
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(result EQUAL 0)
  message(FATAL_ERROR "configuring with the updater on and no public key succeeded:\n${output}")
endif()
# CMake wraps the message's lines.
if(NOT output MATCHES "TALLYWAY_UPDATER is on but there is no public key at[ \n]+[^ \n]*/no-such-key.pub")
  message(FATAL_ERROR "configuration failed for another reason than the missing key:\n${output}")
endif()
