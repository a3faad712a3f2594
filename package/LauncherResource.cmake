# LauncherResource: the launcher executable built by the target Navolet,
# carried as resource "FILE" number 129. Every program that writes a
# package (QuillanBuilder, QuillanCli, their tests) links this object
# library, so each carries exactly the launcher of the same build:
#
#   target_link_libraries(MyProgram PRIVATE LauncherResource)
#
# The launcher is copied next to the generated resource script by a build
# step that depends on Navolet, so the launcher is always built first and a
# rebuilt launcher recompiles the resource.
set(launcher_image ${CMAKE_CURRENT_BINARY_DIR}/launcher-image/Navolet.exe)
set(launcher_rc ${CMAKE_CURRENT_BINARY_DIR}/launcher-image/LauncherResource.rc)
add_custom_command(OUTPUT ${launcher_image}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Navolet> ${launcher_image}
  DEPENDS Navolet $<TARGET_FILE:Navolet>
  COMMENT "Taking the launcher image for resource FILE 129")
file(WRITE ${launcher_rc}.in "129 FILE \"${launcher_image}\"\n")
configure_file(${launcher_rc}.in ${launcher_rc} COPYONLY)
set_source_files_properties(${launcher_rc} PROPERTIES OBJECT_DEPENDS ${launcher_image})
add_library(LauncherResource OBJECT ${launcher_rc} ${launcher_image})
add_dependencies(LauncherResource Navolet)
# Where tests find the launcher to compare the written copy with.
set(QUILLAN_LAUNCHER_IMAGE ${launcher_image})
