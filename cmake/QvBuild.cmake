# Helpers shared by every subsystem: libraries, programs, D-Bus services and tests.

include(${CMAKE_CURRENT_LIST_DIR}/QvLayering.cmake)

# Qt headers every target includes, precompiled once for all libraries and programs and once for
# all tests (with GoogleTest), so that the build stays short and small.
set(QV_PCH_HEADERS <QtCore/QObject> <QtCore/QString> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
    <QtCore/QDateTime> <memory> <functional>)
file(WRITE ${CMAKE_BINARY_DIR}/qv_pch.cpp "// The precompiled headers' own translation unit.\n")
add_library(qv_pch STATIC ${CMAKE_BINARY_DIR}/qv_pch.cpp)
target_link_libraries(qv_pch PRIVATE Qt6::Core)
target_precompile_headers(qv_pch PRIVATE ${QV_PCH_HEADERS})
if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    add_library(qv_test_pch STATIC ${CMAKE_BINARY_DIR}/qv_pch.cpp)
    target_link_libraries(qv_test_pch PRIVATE Qt6::Core GTest::gtest)
    target_precompile_headers(qv_test_pch PRIVATE ${QV_PCH_HEADERS} <gtest/gtest.h>)
endif()

# qv_add_library(NAME SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
function(qv_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    # Every header is included by its path from the source root ("platform/outlook/Store.h").
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    target_precompile_headers(${name} REUSE_FROM qv_pch)
    qv_register_layered_target(${name})
endfunction()

# Every installed program, with what it needs beside it: `cmake --build <tree> --target programs`
# builds what an install takes and nothing more.
add_custom_target(programs)

# qv_add_program(NAME SOURCES ... LIBS ... [SERVICE bus.name])
# A program with SERVICE is a D-Bus activatable server: its .service file goes into the build
# tree's service folder (for the private test bus) and is installed for the user.
function(qv_add_program name)
    cmake_parse_arguments(ARG "" "SERVICE" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_precompile_headers(${name} REUSE_FROM qv_pch)
    install(TARGETS ${name} RUNTIME DESTINATION bin)
    add_dependencies(programs ${name})
    qv_register_layered_target(${name})
    if(ARG_SERVICE)
        qv_add_dbus_service(${name} ${ARG_SERVICE})
    endif()
endfunction()

# qv_keep_copy(TARGET SOURCE COPY): COPY is made from SOURCE before TARGET builds, and made again
# whenever SOURCE changes.
function(qv_keep_copy target source copy)
    cmake_path(GET copy PARENT_PATH folder)
    cmake_path(GET copy FILENAME name)
    add_custom_command(OUTPUT ${copy}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        DEPENDS ${source})
    add_custom_target(${target}_${name} ALL DEPENDS ${copy})
    add_dependencies(${target} ${target}_${name})
endfunction()

# qv_add_boot_file(PROGRAM FILE): the program's boot file lies beside it, in the build tree as
# where it is installed.
function(qv_add_boot_file program file)
    qv_keep_copy(${program} ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${CMAKE_CURRENT_BINARY_DIR}/${file})
    install(FILES ${file} DESTINATION bin)
endfunction()

# The build tree's service file starts the server through serve-for-test, which records how it ends.
set(QV_SERVE_FOR_TEST ${PROJECT_SOURCE_DIR}/tests/support/serve-for-test)
set(QV_RUN_BUS_TEST ${PROJECT_SOURCE_DIR}/tests/support/run-bus-test)
set(QV_XVFB_WITH_CLOCK ${PROJECT_SOURCE_DIR}/tests/support/xvfb-with-clock)

function(qv_add_dbus_service target busName)
    set(contents "[D-BUS Service]\nName=${busName}\nExec=/bin/bash ${QV_SERVE_FOR_TEST} $<TARGET_FILE:${target}>\n")
    file(GENERATE OUTPUT ${QV_DBUS_SERVICE_DIR}/${busName}.service CONTENT "${contents}")
    set(installed "[D-BUS Service]\nName=${busName}\nExec=${CMAKE_INSTALL_PREFIX}/bin/$<TARGET_FILE_NAME:${target}>\n")
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install-services/${busName}.service CONTENT "${installed}")
    install(FILES ${CMAKE_BINARY_DIR}/install-services/${busName}.service DESTINATION ${QV_INSTALL_DBUS_SERVICE_DIR})
endfunction()

# qv_add_test(NAME SOURCES ... [LIBS ...] [BUS] [XVFB [DISPLAY_CLOCK seconds]] [TIMEOUT seconds])
# Every test runs headless with a pinned locale and its own data, config and profile folders.
# A BUS test runs on a private bus that only knows the build tree's services. An XVFB test runs
# on a virtual X display (xcb) instead of offscreen, for what only a real windowing system has,
# such as the notification area; with DISPLAY_CLOCK the display's clock runs that many seconds off
# this machine's, as a remote display's does.
function(qv_add_test name)
    cmake_parse_arguments(ARG "BUS;XVFB" "DISPLAY_CLOCK;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    # A test program that needs more than five minutes says so (TIMEOUT).
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    math(EXPR hard_timeout "${ARG_TIMEOUT} - 20")
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} qv_testsupport)
    target_precompile_headers(${name} REUSE_FROM qv_test_pch)
    set(platform offscreen)
    set(display)
    if(ARG_XVFB)
        set(platform xcb)
        if(DEFINED ARG_DISPLAY_CLOCK)
            set(display /bin/bash ${QV_XVFB_WITH_CLOCK} ${ARG_DISPLAY_CLOCK})
        else()
            set(display xvfb-run -a -s "-screen 0 1024x768x24")
        endif()
    endif()
    if(ARG_BUS)
        # timeout ends the whole process group (bus, test and the servers it started) should the
        # test hang, so that nothing is left holding the test's output open. run-bus-test fails the
        # test when a server it started ends abnormally.
        add_test(NAME ${name}
                 COMMAND timeout --kill-after=10 ${hard_timeout} ${display} /bin/bash ${QV_RUN_BUS_TEST} ${CMAKE_BINARY_DIR}/tests/session.conf
                         $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${display} $<TARGET_FILE:${name}>)
    endif()
    if(ARG_XVFB)
        # xvfb-run -a picks a free display by its lock file; two starting at once may pick the same.
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xvfb)
    endif()
    if(ARG_BUS)
        set_tests_properties(${name} PROPERTIES LABELS bus)
    endif()
    set(home ${CMAKE_BINARY_DIR}/testhome/${name})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};LANG=en_GB.UTF-8;LC_ALL=C.UTF-8;QV_TEST_HOME=${home};HOME=${home};XDG_DATA_HOME=${home}/data;XDG_CONFIG_HOME=${home}/config;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;QV_PROFILE_DIR=${home}/profile")
endfunction()
