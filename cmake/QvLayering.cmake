# The one-way rule between libraries, checked by the test suite. The allowed dependencies are the
# link dependencies each library and program declares (qv_add_library's and qv_add_program's LIBS):
# a source may include a header of its own target or of a target it reaches through them, nothing
# else. qv_write_layering writes, once every subsystem is configured, which sources belong to which
# target, which headers each target owns and which targets each may use; CheckLayering.cmake reads
# it and every quoted include.

# Every target the check covers, in the order they were added.
function(qv_register_layered_target name)
    set_property(GLOBAL APPEND PROPERTY QV_LAYERED_TARGETS ${name})
endfunction()

# The project's targets that name reaches through its link dependencies.
function(qv_reachable_targets name known out)
    set(reached)
    set(pending ${name})
    while(pending)
        list(POP_FRONT pending current)
        get_target_property(links ${current} LINK_LIBRARIES)
        if(NOT links)
            continue()
        endif()
        foreach(link IN LISTS links)
            if(link IN_LIST known AND NOT link IN_LIST reached)
                list(APPEND reached ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} ${reached} PARENT_SCOPE)
endfunction()

# A target's sources as paths from the source root; generated sources are left out.
function(qv_target_sources_from_root name out)
    get_target_property(sources ${name} SOURCES)
    get_target_property(dir ${name} SOURCE_DIR)
    set(result)
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE absolute)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${absolute} NORMALIZE inTree)
        if(inTree)
            cmake_path(RELATIVE_PATH absolute BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
            list(APPEND result ${relative})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qv_write_layering file)
    get_property(targets GLOBAL PROPERTY QV_LAYERED_TARGETS)
    set(content "# Written by the build: which target owns which source and which targets each may use.\n")
    string(APPEND content "set(QV_LAYERED_TARGETS \"${targets}\")\n")
    foreach(target IN LISTS targets)
        qv_target_sources_from_root(${target} sources)
        qv_reachable_targets(${target} "${targets}" allowed)
        string(APPEND content "set(QV_SOURCES_${target} \"${sources}\")\n")
        string(APPEND content "set(QV_ALLOWED_${target} \"${allowed}\")\n")
    endforeach()
    file(WRITE ${file} "${content}")
endfunction()
