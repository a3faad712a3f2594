# Content store sources and tests: the captured registry records, the
# content file KelpReg.fcr, the captured system files and the launcher's
# registry restore. The file format and the placeholder rules are portable.
set(CONTENT_DIR ${CMAKE_CURRENT_SOURCE_DIR})
list(APPEND CORE_SOURCES
  ${CONTENT_DIR}/ContentByteReader.cpp
  ${CONTENT_DIR}/ContentReg.cpp
  ${CONTENT_DIR}/ContentRegFile.cpp)
list(APPEND WIN32_SOURCES
  ${CONTENT_DIR}/ContentRegWin32.cpp
  ${CONTENT_DIR}/ContentRegFileWin32.cpp
  ${CONTENT_DIR}/ContentWatchedDir.cpp
  ${CONTENT_DIR}/RegistryRestore.cpp)

if(WIN32)
  quillan_add_test(ContentStoreTests
    SOURCES
      ${CONTENT_DIR}/tests/ContentFormatTests.cpp
      ${CONTENT_DIR}/tests/ContentRegTests.cpp
      ${CONTENT_DIR}/tests/ContentRegFileTests.cpp
      ${CONTENT_DIR}/tests/ContentWatchedDirTests.cpp
    LIBS RegDirMonitor TestSupport)
else()
  quillan_add_test(ContentFormatTests
    SOURCES ${CONTENT_DIR}/tests/ContentFormatTests.cpp
    LIBS RegDirCore)
endif()
