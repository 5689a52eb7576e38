# Checks that the library exports exactly the GN_Scan functions and
# iScanADFStatus. Run with -DNM=<nm> -DLIBRARY=<libscanlink.so>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" names "${symbols}")
set(found "")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  list(APPEND found ${name})
endforeach()
list(SORT found)
set(expected GN_ScanADFStatus GN_ScanAbort GN_ScanCreateInstance GN_ScanDestroyInstance
    GN_ScanLock GN_ScanProperties GN_ScanRecord GN_ScanSetCallbacks GN_ScanStart
    GN_ScanUnlock iScanADFStatus)
list(SORT expected)
if(NOT "${found}" STREQUAL "${expected}")
  message(FATAL_ERROR "exported symbols:\n  ${found}\nexpected:\n  ${expected}")
endif()
