# Shared build helpers: warnings, sanitizers, the data source's link rules, Windows tests.

function(hv_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
    # A pointer or handle kept in an integer of another width is a fault of the 64-bit build; C++
    # refuses the narrowing cast itself, the flags catch it in C and the widening the other way.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
      -Wint-to-pointer-cast $<$<COMPILE_LANGUAGE:C>:-Wpointer-to-int-cast>)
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
  set(HV_TIFF_PREFIX "${CMAKE_SOURCE_DIR}/.deps/tiff-${CMAKE_SYSTEM_PROCESSOR}" CACHE PATH "Static libtiff of this build's processor")
  # The simulator comes from the native build; the Windows tests start it under Wine.
  set(HV_SCANNER_SIM "${CMAKE_SOURCE_DIR}/build/native/bin/scanner-sim" CACHE FILEPATH "scanner-sim")
endif()

function(hv_setup_data_source target)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME "HVSCANDS" PREFIX "" SUFFIX ".ds")
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/resources/hvscands.def)
  target_link_libraries(${target} PRIVATE hv_dll_objects)
  target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
endfunction()

# Tests that use the fixed discovery ports UDP 4568/4569 hold this lock file (flock) while they
# run, so that test runs of other build folders on the machine take turns with them.
set(HV_DISCOVERY_PORTS_LOCK "/tmp/hv-udp-4568-4569.lock")

# A Windows test executable run under Wine through the emulator; its cases are found at test time.
# Each case holds one desktop of the resource file of tools/test for its run (a Wine prefix with an X
# display of its own, see tools/wine-run): one of the pool ("desktop"), or the one of its PREFIX.
# PREFIX gives the executable a Wine prefix of its own (for tests that change the prefix's
# registry, such as the locale); LOCK serialises its cases on a CTest resource lock;
# DISCOVERY_PORTS also runs each case under the machine-wide discovery-ports lock;
# FAKE_MANAGER has the source talk to our recording stand-in for the manager
# (tests/support/fake_dsm, a TWAIN_32.DLL beside the tests) instead of Wine's.
# DEPTH runs each case on a display of its own of that depth (with PREFIX, which it needs: the
# prefix's desktop lives on that display). ARCH (with PREFIX) makes that prefix win64 or win32
# instead of the build's own; SUFFIX ends the test names instead of the build's suffix (for a
# second run of the same cases).
function(hv_windows_test name)
  cmake_parse_arguments(T "FAKE_MANAGER;DISCOVERY_PORTS" "PREFIX;LOCK;DEPTH;ARCH;SUFFIX" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(desktop desktop)
  if(T_PREFIX)
    set(wine_run ${HV_WINE_RUN})
    if(T_ARCH)
      set(wine_run "${CMAKE_SOURCE_DIR}/tools/wine-run;--arch;${T_ARCH}")
    endif()
    set(emulator "${wine_run};--prefix;${CMAKE_BINARY_DIR}/wineprefix-${T_PREFIX};--alone")
    set(desktop ${HV_DESKTOP_KIND_PREFIX}${T_PREFIX})
    if(T_DEPTH)
      list(APPEND emulator --depth ${T_DEPTH})
    endif()
  endif()
  set(suffix "${HV_TEST_SUFFIX}")
  if(DEFINED T_SUFFIX)
    set(suffix "${T_SUFFIX}")
  endif()
  list(APPEND T_PROPERTIES RESOURCE_GROUPS "${desktop}:1")
  if(T_DISCOVERY_PORTS)
    # -o: the lock stays with flock itself, not with the wine server the test may start.
    set(emulator "flock;-o;${HV_DISCOVERY_PORTS_LOCK};${emulator}")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  if(T_LOCK)
    list(APPEND T_PROPERTIES RESOURCE_LOCK ${T_LOCK})
  endif()
  target_link_libraries(${name} PRIVATE hv_winsupport hv_thread_start_wait hv_dll_objects GTest::gtest ${T_LIBS})
  hv_warnings(${name})
  add_dependencies(${name} hvscands)
  if(T_FAKE_MANAGER)
    add_dependencies(${name} hv_fake_dsm)
    # A property of its own: a list inside ENVIRONMENT would not survive test discovery.
    list(APPEND T_PROPERTIES ENVIRONMENT_MODIFICATION "HV_DLLOVERRIDES=set:twain_32=n")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${HV_TEST_NAME_PREFIX}" TEST_SUFFIX "${suffix}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT 120 ENVIRONMENT "HV_SCANNER_SIM=${HV_SCANNER_SIM}" ${T_PROPERTIES})
endfunction()

# Layers. Every library below exposes the headers it owns through a folder of links of its own
# (build/<preset>/layers/<target>/<folder>/<header>) instead of src/, and links only the layers
# below it; a file therefore sees its own layer's headers and those of the layers it builds on,
# and an include of a higher layer's header fails to compile ("No such file or directory").
# The order, bottom up: common, resources; pipeline, adjust core; settings; device, twain core,
# ui core, dialogs core, discovery core; then the Win32 layers settings, ui, device, adjust,
# discovery, the scan job (job/), and on top the TWAIN front end (twain/ with transfer/) and the
# source's own dialogs (dialogs/), which alone answer the application. Tests and tools include
# src/ directly.
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers)

function(hv_expose_headers target scope folder)
  set(view ${CMAKE_BINARY_DIR}/layers/${target})
  file(MAKE_DIRECTORY ${view}/${folder})
  foreach(h ${ARGN})
    get_filename_component(name ${h} NAME)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder}/${name} ${view}/${folder}/${name} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${view})
endfunction()

# The headers of src/<folder>/ that belong to its Win32 layer: those of its Win32 sources (a .cpp
# of the folder that the core does not compile) and the header-only ones named in WIN32_HEADERS.
function(hv_core_headers folder core_sources win32_headers out)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  set(owned)
  foreach(h ${headers})
    get_filename_component(stem ${h} NAME_WE)
    get_filename_component(name ${h} NAME)
    if(name IN_LIST win32_headers)
      continue()
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${folder}/${stem}.cpp AND NOT ${stem}.cpp IN_LIST core_sources)
      continue()
    endif()
    list(APPEND owned ${h})
  endforeach()
  set(${out} ${owned} PARENT_SCOPE)
endfunction()

# One static library of platform-free core code per subsystem (hv_core_<sub>), so a subsystem
# and its native tests build on their own; hv_core gathers them all for the tests. DEPENDS names
# the core layers below (common, pipeline, ...) or resources.
function(hv_core_library sub)
  cmake_parse_arguments(C "" "" "SOURCES;DEPENDS;WIN32_HEADERS" ${ARGN})
  add_library(hv_core_${sub} STATIC ${C_SOURCES})
  hv_core_headers(${sub} "${C_SOURCES}" "${C_WIN32_HEADERS}" owned)
  set_property(GLOBAL PROPERTY hv_core_headers_${sub} "${owned}")
  hv_expose_headers(hv_core_${sub} PUBLIC ${sub} ${owned})
  foreach(dep ${C_DEPENDS})
    if(dep STREQUAL "resources")
      target_link_libraries(hv_core_${sub} PUBLIC hv_resources)
    else()
      target_link_libraries(hv_core_${sub} PUBLIC hv_core_${dep})
    endif()
  endforeach()
  hv_warnings(hv_core_${sub})
  target_link_libraries(hv_core INTERFACE hv_core_${sub})
endfunction()

# The Win32 layer of a subsystem (hv_win_<sub>, Windows build only): its sources as objects, the
# folder's headers that its core does not own, and DEPENDS: the layers below it, as target names
# (hv_core_device, hv_win_settings, hv_resources). Every layer's objects go into the DLL.
function(hv_win_library sub)
  cmake_parse_arguments(W "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT HV_WINDOWS)
    return()
  endif()
  add_library(hv_win_${sub} OBJECT ${W_SOURCES})
  hv_win_folder(${sub} ${sub})
  target_link_libraries(hv_win_${sub} PUBLIC ${W_DEPENDS} user32 gdi32 comctl32 ws2_32 advapi32 shell32 kernel32)
  hv_warnings(hv_win_${sub})
  target_sources(hv_dll_objects INTERFACE $<TARGET_OBJECTS:hv_win_${sub}>)
  target_link_libraries(hv_dll_objects INTERFACE hv_win_${sub})
endfunction()

# Exposes the Win32 headers of src/<folder>/ through the layer hv_win_<sub> (a layer may span a
# second folder: the TWAIN front end holds twain/ and transfer/).
function(hv_win_folder sub folder)
  get_property(core GLOBAL PROPERTY hv_core_headers_${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  if(core)
    list(REMOVE_ITEM headers ${core})
  endif()
  hv_expose_headers(hv_win_${sub} PUBLIC ${folder} ${headers})
endfunction()

# More Win32 sources of a layer, from another folder of it.
function(hv_win_sources sub)
  if(HV_WINDOWS)
    target_sources(hv_win_${sub} PRIVATE ${ARGN})
  endif()
endfunction()
