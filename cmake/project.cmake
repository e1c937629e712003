# Shared build helpers: warnings, sanitizers, and one-line library/test declarations.

set(TV_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(TV_WERROR)
  list(APPEND TV_WARNINGS -Werror)
endif()
# g++ 12 at -O2/-O3 reports impossible overlaps inside std::string's own copies
# (GCC bug 105329); the warning is not about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND TV_WARNINGS -Wno-restrict)
endif()

if(TV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tv_library(<target> SOURCES <files...> DEPS <targets...>)
# A static library for one folder; sources without .cc are header-only (INTERFACE).
function(tv_library target)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${target} STATIC ${A_SOURCES})
    target_compile_options(${target} PRIVATE ${TV_WARNINGS})
    target_link_libraries(${target} PUBLIC ${A_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# tv_test(<target> SOURCES <files...> DEPS <targets...>)
# One GoogleTest binary registered with CTest.
function(tv_test target)
  if(NOT TV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${TV_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TV_SOURCE_DIR=${PROJECT_SOURCE_DIR};TV_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# tv_program(<target> [INSTALL] SOURCES <files...> DEPS <targets...>)
# INSTALL: `cmake --install` puts it in <prefix>/bin.
function(tv_program target)
  cmake_parse_arguments(A "INSTALL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${TV_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(A_INSTALL)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# tv_fuzz(<target> SOURCES <files...> DEPS <targets...>)
# A libFuzzer target; only built when configured with clang and TV_FUZZ=ON.
function(tv_fuzz target)
  if(NOT TV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${TV_WARNINGS} -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TV_FUZZ_TARGETS ${target})
endfunction()

# tv_bench(<target> SOURCES <files...> DEPS <targets...>)
# A Google Benchmark binary; only built with TV_BENCH=ON.
function(tv_bench target)
  if(NOT TV_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_compile_options(${target} PRIVATE ${TV_WARNINGS})
  target_link_libraries(${target} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
