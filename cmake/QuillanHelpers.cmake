# Build settings and helper functions shared by every folder.

function(quillan_common_flags)
  add_compile_options(-Wall -Wextra -finput-charset=UTF-8)
  if(QUILLAN_WERROR)
    add_compile_options(-Werror)
  endif()
endfunction()

macro(quillan_windows_setup)
  quillan_common_flags()
  # Sources and the programs' inner text are both UTF-8 (common/UnicodeText.h),
  # so narrow literals keep the source's bytes.
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800 NOMINMAX)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 936")
  if(QUILLAN_TESTS)
    enable_testing()
    # Tests are Windows programs: CTest starts each through Wine, in a
    # 64-bit Windows prefix for both builds (the 32-bit build then runs as
    # on 64-bit Windows); win32 gives a 32-bit Windows prefix instead.
    set(QUILLAN_WINE_ARCH win64 CACHE STRING "The Wine prefix the tests run in: win64 or win32")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_SOURCE_DIR}/scripts/wine-run;${QUILLAN_WINE_ARCH};${CMAKE_BINARY_DIR}/wine-session)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    target_compile_options(gtest PRIVATE -w)
    target_compile_options(gtest_main PRIVATE -w)
  endif()
endmacro()

macro(quillan_native_setup)
  quillan_common_flags()
  set(QUILLAN_NATIVE ON)
  quillan_native_checks()
  if(QUILLAN_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
  endif()
endmacro()

# Native builds are for checking the portable core, not for shipping:
#   QUILLAN_SANITIZE  AddressSanitizer + UndefinedBehaviorSanitizer, every
#                     finding fatal (preset native-sanitize, gcc).
#   QUILLAN_FUZZ      libFuzzer targets in fuzz/ (preset native-fuzz, clang).
# gcc is used for the tests and clang for fuzzing, because only clang has
# libFuzzer.
option(QUILLAN_SANITIZE "Native build: AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QUILLAN_FUZZ "Native build: libFuzzer targets (clang)" OFF)

macro(quillan_native_checks)
  if(QUILLAN_SANITIZE OR QUILLAN_FUZZ)
    set(quillan_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_compile_options(${quillan_sanitizers} -g)
    add_link_options(${quillan_sanitizers})
  endif()
  if(QUILLAN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "QUILLAN_FUZZ needs clang (libFuzzer); use the native-fuzz preset")
    endif()
    # Coverage for every library the targets link; the fuzzer's own main
    # is linked into the targets only (fuzz/CMakeLists.txt).
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endmacro()

# quillan_add_test(NAME SOURCES... LIBS libs...)
# One test program, registered with CTest once (it runs all its cases).
function(quillan_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILLAN_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(WIN32)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest_main gtest)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()

# quillan_add_gbk_resources(TARGET RCFILE)
# Resource scripts are kept in UTF-8; the build converts them to GBK and
# compiles them as code page 936, the code page of the target systems.
function(quillan_add_gbk_resources target rcfile)
  get_filename_component(rc_name ${rcfile} NAME_WE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${rcfile})
  set(converted ${CMAKE_CURRENT_BINARY_DIR}/${rc_name}.gbk.rc)
  add_custom_command(OUTPUT ${converted}
    COMMAND iconv -f UTF-8 -t GBK ${source} -o ${converted}
    DEPENDS ${source}
    COMMENT "Converting ${rcfile} to GBK")
  target_sources(${target} PRIVATE ${converted})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# quillan_add_program_resources(TARGET DESCRIPTION)
# Every shipped program carries the same application manifest (common
# controls 6, asInvoker, the Windows versions it was written for, so that
# Windows applies none of its compatibility guesses) and a version
# resource: product Quillan, the project's version, and the description
# Explorer's Properties show.
function(quillan_add_program_resources target description)
  set(name ${target})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Application.manifest.in ${manifest} @ONLY)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.program.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/ProgramResources.rc.in ${script} @ONLY)
  set(converted ${CMAKE_CURRENT_BINARY_DIR}/${target}.program.gbk.rc)
  add_custom_command(OUTPUT ${converted}
    COMMAND iconv -f UTF-8 -t GBK ${script} -o ${converted}
    DEPENDS ${script} ${manifest}
    COMMENT "Converting ${target}'s version resource to GBK")
  set_source_files_properties(${converted} PROPERTIES OBJECT_DEPENDS ${manifest})
  target_sources(${target} PRIVATE ${converted})
endfunction()
