# Compiles shape_faults_test.cc with one FAULT number and checks the outcome: FAULT 0
# must compile, every other must stop with MESSAGE.
# cmake -DCXX=... -DSOURCE_DIR=... -DFAULT=N -DMESSAGE=... -P shape_faults_test.cmake
execute_process(
  COMMAND ${CXX} -std=c++20 -fsyntax-only -I${SOURCE_DIR} -DFAULT=${FAULT} ${SOURCE_DIR}/cli/shape_faults_test.cc
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(FAULT EQUAL 0)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the well-formed command does not compile:\n${err}")
  endif()
  return()
endif()
if(MESSAGE STREQUAL "")
  message(FATAL_ERROR "fault ${FAULT} has no expected message")
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "fault ${FAULT} compiled; expected: ${MESSAGE}")
endif()
string(FIND "${err}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "fault ${FAULT} did not report \"${MESSAGE}\":\n${err}")
endif()
