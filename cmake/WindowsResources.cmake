# windows_program_resources(<target>
#     NAME <program name> PRODUCT_RU <text> PRODUCT_EN <text>
#     DESCRIPTION_RU <text> DESCRIPTION_EN <text>)
#
# Gives a Windows program its version information (VERSIONINFO, Russian and
# English, with the project version from the project() call) and its
# application manifest (run as invoker, Windows 7 to 11). Both are configured
# from resources/version.rc.in and resources/windows.manifest.in into the
# build folder and compiled into <target> by windres.
#
# WINDOWS_COMMON_CONTROLS_6 (ON by default) makes the manifest ask for
# version 6 of the common controls, so that the controls are drawn in the
# look of the Windows they run on instead of the Windows 95 look.

option(WINDOWS_COMMON_CONTROLS_6 "Windows programs use the common controls of version 6 (themed look)" ON)

function(windows_program_resources target)
  cmake_parse_arguments(VI "" "NAME;PRODUCT_RU;PRODUCT_EN;DESCRIPTION_RU;DESCRIPTION_EN" "" ${ARGN})
  foreach(field NAME PRODUCT_RU PRODUCT_EN DESCRIPTION_RU DESCRIPTION_EN)
    if(NOT VI_${field})
      message(FATAL_ERROR "windows_program_resources(${target}): ${field} is missing")
    endif()
  endforeach()
  set(VI_FILE_NAME "${VI_NAME}.exe")
  if(WINDOWS_COMMON_CONTROLS_6)
    set(VI_COMMON_CONTROLS [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
  else()
    set(VI_COMMON_CONTROLS "")
  endif()
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/windows_resources")
  set(VI_MANIFEST "${dir}/${VI_NAME}.manifest")
  configure_file("${CMAKE_SOURCE_DIR}/resources/windows.manifest.in" "${VI_MANIFEST}" @ONLY)
  configure_file("${CMAKE_SOURCE_DIR}/resources/version.rc.in" "${dir}/${VI_NAME}-version.rc" @ONLY)
  target_sources(${target} PRIVATE "${dir}/${VI_NAME}-version.rc")
  # windres reads the manifest only when compiling the script.
  set_source_files_properties("${dir}/${VI_NAME}-version.rc" PROPERTIES OBJECT_DEPENDS "${VI_MANIFEST}")
endfunction()
