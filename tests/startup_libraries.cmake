# The program's start: the libraries it loads before main() (ldd lists them with their own
# dependencies) must not include those its plug-ins and screens library bring at first use.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd could not read ${PROGRAM}")
endif()
foreach(library libquorvel_screens libQt6WebEngine libQt6Charts libQt6Multimedia libQt6Bluetooth
    libQt6WebSockets libQt6PrintSupport libqt6keychain libusb-1.0 libzint libzip libxlsxwriter libZXing
    libsqlite3 libQCoro6Network libQt6Network)
  string(FIND "${loaded}" "${library}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${PROGRAM} loads ${library} at start:\n${loaded}")
  endif()
endforeach()
