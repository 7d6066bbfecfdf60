# Builds xmlmin the way its users do and checks what they get.
#
#   cmake -DMODE=<mode> -DSOURCE_DIR=<xmlmin source> -DWORK=<scratch dir>
#         -DGENERATOR=<generator> -DC_COMPILER=<cc> -DCXX_COMPILER=<c++>
#         [-DNM=<nm>] [-DREADELF=<readelf>] [-DPKG_CONFIG=<pkg-config>]
#         [-DLIBRARY_ARCHITECTURE=<multiarch name>]
#         [-DROOT=<dir> -DPREFIX=<dir> -DLIBDIR=<dir>]
#         [-DTOOLCHAIN_FILE=<file>] [-DEMULATOR=<command>] -P package_test.cmake
#
# TOOLCHAIN_FILE cross-builds xmlmin and every consumer for another target,
# whose programs then run through EMULATOR (a list: program and arguments).
#
# Modes:
#   install       configure a release build (default prefix), build it, and
#                 install it under WORK/prefix with `cmake --install --prefix`;
#                 check the installed files and run the installed profiles
#   find_package  build tests/consumers/find_package against WORK/prefix
#   pkgconfig     build tests/consumers/pkgconfig (plain make) against WORK/prefix
#   subdirectory  build tests/consumers/subdirectory, which vendors the source,
#                 once as it is (no profiles program comes along) and once
#                 with XMLMIN_BUILD_PROGRAMS=ON (profiles runs)
#   fetchcontent  pack a source archive of the tree and build
#                 tests/consumers/fetchcontent, which fetches it
#   exports       build the shared library and compare its exported names,
#                 and the names of the Debian symbols file, with the public
#                 interface
#   both          build the shared and the static library in one tree
#                 (XMLMIN_SHARED_AND_STATIC), install it under WORK/both with
#                 the multiarch library directory, and check it as `installed`
#   installed     check the packages unpacked into ROOT, installed for PREFIX
#                 with the libraries in PREFIX/LIBDIR, that hold both
#                 libraries: consumers of each library through CMake and
#                 pkg-config (ROOT as its system root), tests/c_smoke.c
#                 against the archive, and profiles
# Every consumer runs tests/consumers/stream_check.c, and its C++ twin
# stream_check.cpp, on catalog.xml.

foreach(var MODE SOURCE_DIR WORK GENERATOR C_COMPILER CXX_COMPILER)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "package_test.cmake needs -D${var}=...")
    endif()
endforeach()

set(prefix ${WORK}/prefix)
set(libdir lib)
set(sysroot "")
set(consumers ${SOURCE_DIR}/tests/consumers)
set(toolchain -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
if(TOOLCHAIN_FILE)
    list(APPEND toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()

# Runs a command and stops the test with its output when it fails.
function(run what)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
    endif()
endfunction()

function(configure_and_build what source binary)
    file(REMOVE_RECURSE ${binary})
    run("configuring ${what}" ${CMAKE_COMMAND} -S ${source} -B ${binary} ${toolchain}
        -DCMAKE_BUILD_TYPE=Release ${ARGN})
    run("building ${what}" ${CMAKE_COMMAND} --build ${binary} --config Release --parallel 4)
endfunction()

# Runs a consumer on the catalog; it checks what it read and says so by its
# exit status, and its summary line must match too.
function(run_consumer executable)
    # A consumer linked without a run path finds a shared library under test
    # first all the same.
    set(ENV{LD_LIBRARY_PATH} "${prefix}/${libdir}:$ENV{LD_LIBRARY_PATH}")
    execute_process(COMMAND ${EMULATOR} ${executable} ${consumers}/catalog.xml
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(want "items=2 ids=23 prices=-7.5 sizes=3 text=First &amp; best\n")
    if(NOT status EQUAL 0 OR NOT out STREQUAL want)
        message(FATAL_ERROR "${executable}: status ${status}\n"
            "--- expected\n${want}--- actual\n${out}${err}")
    endif()
endfunction()

function(expect_installed)
    foreach(path ${ARGN})
        if(NOT EXISTS ${prefix}/${path})
            message(FATAL_ERROR "not installed: ${path}")
        endif()
    endforeach()
endfunction()

# Builds the find_package consumer against the tree at prefix, linking
# target, in WORK/name, and runs it.
function(find_package_consumer name target)
    set(roots "")
    if(TOOLCHAIN_FILE)
        # A cross build searches packages below the target's roots only, so
        # the tree under test becomes one of them.
        set(roots -DCMAKE_FIND_ROOT_PATH=${prefix})
    endif()
    configure_and_build("find_package consumer of ${target}" ${consumers}/find_package
        ${WORK}/${name} -DCMAKE_PREFIX_PATH=${prefix} -DXMLMIN_TARGET=${target} ${roots})
    # The package found must be the one under test, not one on the system.
    file(STRINGS ${WORK}/${name}/CMakeCache.txt found REGEX "^xmlmin_DIR:")
    if(NOT found STREQUAL "xmlmin_DIR:PATH=${prefix}/${libdir}/cmake/xmlmin")
        message(FATAL_ERROR "found another xmlmin: ${found}")
    endif()
    run_consumer(${WORK}/${name}/consumer)
    run_consumer(${WORK}/${name}/consumer_cpp)
endfunction()

# Builds the plain make consumer against the tree at prefix, through its
# pkg-config file alone, in WORK/name, and runs it.
function(pkgconfig_consumer name)
    if(NOT PKG_CONFIG)
        find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
    endif()
    set(work ${WORK}/${name})
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    # Only the tree under test is searched.
    set(env ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH
        PKG_CONFIG_LIBDIR=${prefix}/${libdir}/pkgconfig)
    # Packages state their prefix; unpacked elsewhere, they are a system root.
    if(sysroot)
        list(APPEND env PKG_CONFIG_SYSROOT_DIR=${sysroot})
    endif()
    execute_process(COMMAND ${env} ${PKG_CONFIG} --variable=includedir xmlmin
        OUTPUT_VARIABLE includedir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT EXISTS ${includedir}/xmlmin.h
       OR NOT EXISTS ${includedir}/xmlmin.hpp)
        message(FATAL_ERROR "xmlmin.pc points elsewhere: includedir '${includedir}'")
    endif()
    run("building the pkg-config consumer" ${env} make -C ${work}
        -f ${consumers}/pkgconfig/Makefile PKG_CONFIG=${PKG_CONFIG} CC=${C_COMPILER}
        CXX=${CXX_COMPILER} SOURCE=${consumers}/stream_check.c
        CXX_SOURCE=${consumers}/stream_check.cpp)
    run_consumer(${work}/consumer)
    run_consumer(${work}/consumer_cpp)
endfunction()

# Whether a program records libxmlmin.so.0 among the libraries it needs.
function(expect_needs_shared program want)
    execute_process(COMMAND ${READELF} -d ${program} OUTPUT_VARIABLE dynamic)
    if(dynamic MATCHES "Shared library: \\[libxmlmin\\.so\\.0\\]")
        set(got TRUE)
    else()
        set(got FALSE)
    endif()
    if(NOT got STREQUAL want)
        message(FATAL_ERROR "${program} needs libxmlmin.so.0: ${got}, expected ${want}\n${dynamic}")
    endif()
endfunction()

# A tree with both libraries, as packaged: each one reached the way its users
# reach it, and the archive free of link-time intermediate code, which only
# the compiler that wrote it could read.
function(check_shared_and_static)
    if(NOT READELF)
        find_program(READELF readelf REQUIRED)
    endif()
    set(lib ${libdir})
    expect_installed(include/xmlmin.h include/xmlmin.hpp ${lib}/libxmlmin.a ${lib}/libxmlmin.so
        ${lib}/libxmlmin.so.0 ${lib}/cmake/xmlmin/xmlminConfig.cmake
        ${lib}/pkgconfig/xmlmin.pc bin/profiles)

    find_package_consumer(find_package_shared xmlmin::xmlmin)
    expect_needs_shared(${WORK}/find_package_shared/consumer TRUE)
    find_package_consumer(find_package_static xmlmin::xmlmin_static)
    expect_needs_shared(${WORK}/find_package_static/consumer FALSE)
    pkgconfig_consumer(pkgconfig_shared)
    expect_needs_shared(${WORK}/pkgconfig_shared/consumer TRUE)

    # The C smoke program, linked by the C driver with the archive alone.
    run("building c_smoke against ${lib}/libxmlmin.a" ${C_COMPILER} -std=c11
        -I${prefix}/include ${SOURCE_DIR}/tests/c_smoke.c ${prefix}/${lib}/libxmlmin.a -lm
        -o ${WORK}/c_smoke)
    run("c_smoke" ${EMULATOR} ${WORK}/c_smoke)

    execute_process(COMMAND ${READELF} -S -W ${prefix}/${lib}/libxmlmin.a
        OUTPUT_VARIABLE sections RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR sections MATCHES "\\.gnu\\.lto_")
        message(FATAL_ERROR "${lib}/libxmlmin.a holds link-time intermediate code:\n${sections}")
    endif()

    run_profiles(${prefix}/bin/profiles)
endfunction()

# A parent project's build tree holds no profiles program, nor any build
# rule of one.
function(expect_no_profiles binary)
    file(GLOB_RECURSE built ${binary}/*)
    list(FILTER built INCLUDE REGEX "/profiles$|/profiles\\.dir/")
    if(built)
        message(FATAL_ERROR "profiles built for a parent project: ${built}")
    endif()
endfunction()

# The profiles program prints its lines for the sample, and nothing else.
function(run_profiles program)
    execute_process(COMMAND ${EMULATOR} ${program} ${SOURCE_DIR}/nimbo.xml
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX MATCHALL "name=[^\n]*  age=[^\n]*  country=[^\n]*\n" lines "${out}")
    list(LENGTH lines count)
    if(NOT status EQUAL 0 OR count EQUAL 0 OR NOT err STREQUAL "")
        message(FATAL_ERROR "${program}: status ${status}\n${out}${err}")
    endif()
endfunction()

if(MODE STREQUAL "install")
    # The configured prefix stays the default, so everything below WORK/prefix
    # has to find itself through its own location.
    file(REMOVE_RECURSE ${prefix})
    configure_and_build("xmlmin" ${SOURCE_DIR} ${WORK}/build -DXMLMIN_BUILD_TESTS=OFF
        -DCMAKE_INSTALL_LIBDIR=lib)
    run("installing xmlmin" ${CMAKE_COMMAND} --install ${WORK}/build --config Release
        --prefix ${prefix})
    expect_installed(include/xmlmin.h include/xmlmin.hpp lib/libxmlmin.a bin/profiles
        lib/cmake/xmlmin/xmlminConfig.cmake lib/cmake/xmlmin/xmlminConfigVersion.cmake
        lib/cmake/xmlmin/xmlminTargets.cmake lib/pkgconfig/xmlmin.pc
        share/man/man1/profiles.1)
    file(GLOB_RECURSE private RELATIVE ${prefix} ${prefix}/*internal*)
    if(private)
        message(FATAL_ERROR "private files installed: ${private}")
    endif()

    run_profiles(${prefix}/bin/profiles)

elseif(MODE STREQUAL "find_package")
    find_package_consumer(find_package xmlmin::xmlmin)

elseif(MODE STREQUAL "pkgconfig")
    pkgconfig_consumer(pkgconfig)

elseif(MODE STREQUAL "subdirectory")
    configure_and_build("add_subdirectory consumer" ${consumers}/subdirectory
        ${WORK}/subdirectory -DXMLMIN_SOURCE_DIR=${SOURCE_DIR})
    run_consumer(${WORK}/subdirectory/consumer)
    run_consumer(${WORK}/subdirectory/consumer_cpp)
    expect_no_profiles(${WORK}/subdirectory)
    # A parent that asks for the program gets it, working.
    configure_and_build("add_subdirectory consumer with programs" ${consumers}/subdirectory
        ${WORK}/subdirectory-programs -DXMLMIN_SOURCE_DIR=${SOURCE_DIR}
        -DXMLMIN_BUILD_PROGRAMS=ON)
    run_profiles(${WORK}/subdirectory-programs/xmlmin/profiles)

elseif(MODE STREQUAL "fetchcontent")
    # A source archive of the tree under test, with the one top directory
    # that released archives have: what a build needs, and nothing of build/.
    set(tree ${WORK}/archive/xmlmin)
    file(REMOVE_RECURSE ${WORK}/archive)
    file(MAKE_DIRECTORY ${tree})
    foreach(entry CMakeLists.txt LICENSE cmake reader app docs)
        file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${tree})
    endforeach()
    set(archive ${WORK}/archive/xmlmin.tar.xz)
    run("packing the source archive" ${CMAKE_COMMAND} -E chdir ${WORK}/archive
        ${CMAKE_COMMAND} -E tar cJf ${archive} xmlmin)
    configure_and_build("FetchContent consumer" ${consumers}/fetchcontent
        ${WORK}/fetchcontent -DXMLMIN_ARCHIVE=${archive})
    run_consumer(${WORK}/fetchcontent/consumer)
    run_consumer(${WORK}/fetchcontent/consumer_cpp)
    expect_no_profiles(${WORK}/fetchcontent)

elseif(MODE STREQUAL "exports")
    if(NOT NM)
        find_program(NM nm REQUIRED)
    endif()
    if(NOT READELF)
        find_program(READELF readelf REQUIRED)
    endif()
    set(build ${WORK}/shared)
    configure_and_build("the shared library" ${SOURCE_DIR} ${build} -DBUILD_SHARED_LIBS=ON
        -DXMLMIN_BUILD_TESTS=OFF -DXMLMIN_INSTALL=OFF)

    # The public interface, and nothing else.
    set(want
        new_XMLmin nul_XMLmin XML_processTag XML_push XML_pop XML_isTag XML_stream
        XML_streamBuffer XML_get XML_getTag XML_getText XML_version XML_stop XML_decode
        XML_attribute XML_getString XML_getInt XML_getDouble XML_getFloat XML_getReal
        XML_getArrayLength XML_getIntArray XML_getFloatArray
        Numbers_getDigit Numbers_atou Numbers_atol Numbers_atod Wrd_next Wrd_delimiters)
    list(SORT want)

    # The header declares exactly these: every function (a name right before
    # its parameter list, outside comments) and the one object.
    file(READ ${SOURCE_DIR}/reader/include/xmlmin.h header)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" header "${header}")
    string(REGEX MATCHALL "[A-Za-z_][A-Za-z_0-9]*\\((void|[A-Za-z_][^()]*)\\);" calls "${header}")
    set(declared "")
    foreach(call ${calls})
        string(REGEX REPLACE "\\(.*" "" name "${call}")
        list(APPEND declared ${name})
    endforeach()
    string(REGEX MATCHALL "extern const [a-z]+ [A-Za-z_]+" objects "${header}")
    foreach(object ${objects})
        string(REGEX REPLACE ".* " "" name "${object}")
        list(APPEND declared ${name})
    endforeach()
    list(SORT declared)
    if(NOT declared STREQUAL want)
        message(FATAL_ERROR "the header declares another interface\n"
            "  declared: ${declared}\n  expected: ${want}")
    endif()

    set(library ${build}/libxmlmin.so)
    execute_process(COMMAND ${NM} -D --defined-only ${library}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "nm failed (${status}): ${err}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${out}")
    set(got "")
    foreach(line ${lines})
        string(REGEX REPLACE "^.* " "" name "${line}")
        list(APPEND got ${name})
    endforeach()
    list(SORT got)
    if(NOT got STREQUAL want)
        set(extra ${got})
        list(REMOVE_ITEM extra ${want})
        set(missing ${want})
        list(REMOVE_ITEM missing ${got})
        message(FATAL_ERROR "exported names differ from the public interface\n"
            "  not exported: ${missing}\n  exported besides: ${extra}")
    endif()

    # The Debian symbols file of the shared library lists the same names, so
    # the packages' dependencies follow every addition.
    file(STRINGS ${SOURCE_DIR}/debian/libxmlmin0.symbols entries REGEX "^ [A-Za-z_0-9]+@Base ")
    set(listed "")
    foreach(entry ${entries})
        string(REGEX REPLACE "^ ([A-Za-z_0-9]+)@Base .*" "\\1" name "${entry}")
        list(APPEND listed ${name})
    endforeach()
    list(SORT listed)
    if(NOT listed STREQUAL want)
        message(FATAL_ERROR "debian/libxmlmin0.symbols lists other names\n"
            "  listed: ${listed}\n  expected: ${want}")
    endif()

    execute_process(COMMAND ${READELF} -d ${library} OUTPUT_VARIABLE dynamic)
    if(NOT dynamic MATCHES "Library soname: \\[libxmlmin\\.so\\.0\\]")
        message(FATAL_ERROR "unexpected SONAME:\n${dynamic}")
    endif()
    # The reader needs no C++ run time, shared or static.
    if(dynamic MATCHES "libstdc\\+\\+")
        message(FATAL_ERROR "the shared library needs the C++ run time:\n${dynamic}")
    endif()

    # profiles runs against the shared library as well.
    execute_process(COMMAND ${EMULATOR} ${build}/profiles ${SOURCE_DIR}/nimbo.xml
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "^name=" OR NOT err STREQUAL "")
        message(FATAL_ERROR "profiles on the shared library: status ${status}\n${out}${err}")
    endif()

elseif(MODE STREQUAL "both")
    set(prefix ${WORK}/both)
    if(LIBRARY_ARCHITECTURE)
        set(libdir lib/${LIBRARY_ARCHITECTURE})
    endif()
    file(REMOVE_RECURSE ${prefix})
    configure_and_build("xmlmin, shared and static" ${SOURCE_DIR} ${WORK}/both-build
        -DXMLMIN_BUILD_TESTS=OFF -DXMLMIN_SHARED_AND_STATIC=ON -DCMAKE_INSTALL_LIBDIR=${libdir})
    run("installing xmlmin" ${CMAKE_COMMAND} --install ${WORK}/both-build --config Release
        --prefix ${prefix})
    check_shared_and_static()

elseif(MODE STREQUAL "installed")
    foreach(var ROOT PREFIX LIBDIR)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "MODE=installed needs -D${var}=...")
        endif()
    endforeach()
    set(sysroot ${ROOT})
    set(prefix ${ROOT}${PREFIX})
    set(libdir ${LIBDIR})
    check_shared_and_static()

else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
