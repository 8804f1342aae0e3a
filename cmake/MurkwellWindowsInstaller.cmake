# The Windows installer, Murkwell-VERSION-Windows-x64-Setup.exe beside the VST3
# bundle, made with NSIS (packaging/windows/Murkwell.nsi) from the built bundle
# and an icon drawn from the panel's own pictures. The version is the project's.
find_program(MURKWELL_MAKENSIS makensis) # packaging/windows/make-installer.sh calls it
# Debian's Python, which has PIL (a Python of the user's own may not).
find_program(MURKWELL_PYTHON_WITH_PIL python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT MURKWELL_MAKENSIS OR NOT MURKWELL_PYTHON_WITH_PIL)
    message(WARNING "Leaving out the Windows installer: missing NSIS (nsis) or Python with PIL (python3-pil).")
    return()
endif()

set(installer_dir "${CMAKE_CURRENT_BINARY_DIR}/Murkwell_artefacts/$<CONFIG>/VST3")
set(installer "${installer_dir}/${PROJECT_NAME}-${PROJECT_VERSION}-Windows-x64-Setup.exe")
set(icon "${CMAKE_CURRENT_BINARY_DIR}/installer/${PROJECT_NAME}.ico")
set(switch_picture "${PROJECT_SOURCE_DIR}/resources/temp4_2x.png")
set(script "${PROJECT_SOURCE_DIR}/packaging/windows/Murkwell.nsi")

add_custom_command(OUTPUT "${icon}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/installer"
    COMMAND "${MURKWELL_PYTHON_WITH_PIL}" "${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py"
            "${switch_picture}" "${icon}"
    DEPENDS "${switch_picture}" "${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py"
    COMMENT "Drawing the installer's icon")

add_custom_target(Murkwell_Installer ALL
    COMMAND "${PROJECT_SOURCE_DIR}/packaging/windows/make-installer.sh" "${PROJECT_VERSION}"
            "$<TARGET_FILE:Murkwell_VST3>" "${icon}" "${installer}"
    DEPENDS Murkwell_VST3 "${icon}" "${script}" "${PROJECT_SOURCE_DIR}/packaging/windows/make-installer.sh"
    BYPRODUCTS "${installer}"
    COMMENT "Making ${PROJECT_NAME}-${PROJECT_VERSION}-Windows-x64-Setup.exe"
    VERBATIM)
