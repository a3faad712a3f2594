# Capture engine: the snapshot and its difference (portable), the registry
# and directory watchers and the scan orchestrator (Win32), and their tests.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Snapshot.cpp)
list(APPEND WIN32_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/WatcherThread.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WatchReg.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WatchDir.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WatchRegAndDir.cpp)

# The difference runs natively too (sanitizers).
quillan_add_test(EngineSnapshotTests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/EngineSnapshotTests.cpp
  LIBS RegDirCore)

if(WIN32)
  quillan_add_test(EngineWatchTests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/EngineWatchRegTests.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/EngineWatchDirTests.cpp
    LIBS RegDirMonitor TestSupport)
  quillan_add_test(EngineCaptureTests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/EngineOrchestratorTests.cpp
    LIBS RegDirMonitor TestSupport)
endif()
