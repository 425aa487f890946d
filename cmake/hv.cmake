# Shared build helpers: warnings, sanitizers, the data source's link rules, Windows tests.

function(hv_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
  endif()
endfunction()

if(HV_SANITIZE AND NOT HV_WINDOWS)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(HV_WINDOWS)
  # Everything we build for Windows carries its runtimes inside, so it imports only system DLLs.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0600)
  add_compile_options(-msse2 -mfpmath=sse)
  add_link_options(-static -static-libgcc -static-libstdc++)
  set(HV_TIFF_PREFIX "${CMAKE_SOURCE_DIR}/.deps/tiff-i686" CACHE PATH "Static libtiff for i686")
  # The simulator comes from the native build; the Windows tests start it under Wine.
  set(HV_SCANNER_SIM "${CMAKE_SOURCE_DIR}/build/native/bin/scanner-sim" CACHE FILEPATH "scanner-sim")
endif()

function(hv_setup_data_source target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "HVSCANDS" PREFIX "" SUFFIX ".ds")
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/resources/hvscands.def)
  target_link_libraries(${target} PRIVATE hv_dll_objects)
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  target_link_libraries(hv_dll_objects PUBLIC user32 gdi32 comctl32 ws2_32 advapi32 shell32 kernel32)
endfunction()

# Tests that use the fixed discovery ports UDP 4568/4569 hold this lock file (flock) while they
# run, so that test runs of other build folders on the machine take turns with them.
set(HV_DISCOVERY_PORTS_LOCK "/tmp/hv-udp-4568-4569.lock")

# A Windows test executable run under Wine through the emulator; its cases are found at test time.
# PREFIX gives the executable a Wine prefix of its own (for tests that change the prefix's
# registry, such as the locale); LOCK serialises its cases on a CTest resource lock;
# DISCOVERY_PORTS also runs each case under the machine-wide discovery-ports lock;
# FAKE_MANAGER has the source talk to our recording stand-in for the manager
# (tests/support/fake_dsm, a TWAIN_32.DLL beside the tests) instead of Wine's.
function(hv_windows_test name)
  cmake_parse_arguments(T "FAKE_MANAGER;DISCOVERY_PORTS" "PREFIX;LOCK" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(T_PREFIX)
    set(emulator "${CMAKE_SOURCE_DIR}/tools/wine-run;--prefix;${CMAKE_BINARY_DIR}/wineprefix-${T_PREFIX}")
  endif()
  if(T_DISCOVERY_PORTS)
    # -o: the lock stays with flock itself, not with the wine server the test may start.
    set(emulator "flock;-o;${HV_DISCOVERY_PORTS_LOCK};${emulator}")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  if(T_LOCK)
    list(APPEND T_PROPERTIES RESOURCE_LOCK ${T_LOCK})
  endif()
  target_link_libraries(${name} PRIVATE hv_winsupport hv_dll_objects GTest::gtest ${T_LIBS})
  hv_warnings(${name})
  add_dependencies(${name} hvscands)
  if(T_FAKE_MANAGER)
    add_dependencies(${name} hv_fake_dsm)
    # A property of its own: a list inside ENVIRONMENT would not survive test discovery.
    list(APPEND T_PROPERTIES ENVIRONMENT_MODIFICATION "HV_DLLOVERRIDES=set:twain_32=n")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 120 ENVIRONMENT "HV_SCANNER_SIM=${HV_SCANNER_SIM}" ${T_PROPERTIES})
endfunction()

# One static library of platform-free core code per subsystem (hv_core_<sub>), so a subsystem
# and its native tests build on their own; hv_core gathers them all for the DLL.
function(hv_core_library sub)
  cmake_parse_arguments(C "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(hv_core_${sub} STATIC ${C_SOURCES})
  target_include_directories(hv_core_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  foreach(dep ${C_DEPENDS})
    target_link_libraries(hv_core_${sub} PUBLIC hv_core_${dep})
  endforeach()
  hv_warnings(hv_core_${sub})
  target_link_libraries(hv_core INTERFACE hv_core_${sub})
endfunction()

# Win32 sources of a subsystem, compiled into the data source.
function(hv_dll_sources)
  if(HV_WINDOWS)
    target_sources(hv_dll_objects PRIVATE ${ARGN})
  endif()
endfunction()
