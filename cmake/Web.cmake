# The web build (emcmake cmake -S . -B build-web): the unchanged game compiled to WebAssembly with
# the browser backend (src/platform/web), its page, and everything a web server needs in
# build-web/web/. The asset generator and the about picture's generator run on the build machine,
# so a native build of the tools (build-web/host) comes first.
include(ExternalProject)

# Emscripten's JavaScript optimiser needs Debian's node modules on the node path; every compile
# and link runs with it, so a plain `cmake --build build-web` works from any shell.
set(CHECKERS_NODE_PATH /usr/share/nodejs CACHE PATH "node modules for Emscripten's tools")
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=${CHECKERS_NODE_PATH})
set(CMAKE_C_COMPILER_LAUNCHER ${web_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${web_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${web_env})

# The game runs on a worker thread beside the timer thread, as on the desktop. SSE2 and SSSE3
# map onto WebAssembly's 128-bit SIMD, which every browser with threads has: the conversions
# and the nearest-colour table run their vector forms there too.
add_compile_options(-pthread -msimd128 -mssse3 -include ${CMAKE_SOURCE_DIR}/src/platform/web/compat.h)
add_link_options(-pthread)

# A native build directory that already has the tools (test.sh passes the plain build's) saves
# building them again.
set(CHECKERS_HOST_TOOLS_DIR "" CACHE PATH "native build directory with checkers-assets and the other tools")
set(host_programs checkers-assets checkers-abt checkers-setup checkers-headless checkers-engine)
if(CHECKERS_HOST_TOOLS_DIR)
  set(CHECKERS_HOST_DIR ${CHECKERS_HOST_TOOLS_DIR})
  add_custom_target(host-tools)
else()
  set(CHECKERS_HOST_DIR ${CMAKE_BINARY_DIR}/host)
  set(host_outputs)
  foreach(p IN LISTS host_programs)
    list(APPEND host_outputs ${CHECKERS_HOST_DIR}/${p})
  endforeach()
  ExternalProject_Add(host-tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CHECKERS_HOST_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
               -DCHECKERS_RUN_DIR=${CMAKE_BINARY_DIR}/host-run
               -DCHECKERS_SHARED_DIR=${CHECKERS_SHARED_DIR}
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${host_programs}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${host_outputs}
    USES_TERMINAL_BUILD ON)
endif()

# GoogleTest's sources, built for the web build's own tests (Debian's googletest package).
set(CHECKERS_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources for the web build's tests")

# Runs the rest of the web build's definitions once the libraries exist.
macro(checkers_web_targets)
  # The about picture, compiled into the screens library as in the native build.
  set(abt_cpp ${CMAKE_BINARY_DIR}/generated/ABT.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
  add_custom_command(OUTPUT ${abt_cpp}
    COMMAND ${CHECKERS_HOST_DIR}/checkers-abt ${abt_cpp}
    DEPENDS ${CHECKERS_HOST_DIR}/checkers-abt
    COMMENT "Drawing the about picture")
  add_custom_target(abt-source DEPENDS ${abt_cpp})
  add_dependencies(abt-source host-tools)
  target_sources(screens PRIVATE ${abt_cpp})
  add_dependencies(screens abt-source)

  # The assets, drawn by the same generator and packaged into checkers.data, which the page
  # unpacks into the run directory before the game starts.
  set(web_assets ${CMAKE_BINARY_DIR}/web-assets)
  set(assets_stamp ${CMAKE_BINARY_DIR}/web-assets.stamp)
  add_custom_command(OUTPUT ${assets_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_assets}
    COMMAND ${CHECKERS_HOST_DIR}/checkers-assets generate ${web_assets}
    COMMAND ${CMAKE_COMMAND} -E touch ${assets_stamp}
    DEPENDS ${CHECKERS_HOST_DIR}/checkers-assets
    COMMENT "Drawing the game's assets for the page")
  add_custom_target(web-assets DEPENDS ${assets_stamp})
  add_dependencies(web-assets host-tools)

  set(web_dir ${CMAKE_BINARY_DIR}/web)
  add_executable(checkers-web ${CMAKE_SOURCE_DIR}/tools/game/game_main_web.cpp)
  target_link_libraries(checkers-web PRIVATE screens vpc_web Threads::Threads)
  add_dependencies(checkers-web web-assets)
  set_target_properties(checkers-web PROPERTIES
    OUTPUT_NAME checkers SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${web_dir}
    LINK_DEPENDS "${assets_stamp};${CMAKE_SOURCE_DIR}/src/platform/web/page/page.js;${CMAKE_SOURCE_DIR}/src/platform/web/page/store.js;${CMAKE_SOURCE_DIR}/src/platform/web/page/present.js")
  # main() runs on a worker (PROXY_TO_PTHREAD) so that the page's thread stays free; the pool
  # holds that worker, the timer's and the display refresh's, and one spare. The page calls the web_* functions and reaches the file
  # system for the player's files.
  target_link_options(checkers-web PRIVATE
    -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=4 -sINITIAL_MEMORY=268435456
    -sENVIRONMENT=web,worker -sEXIT_RUNTIME=0
    -sEXPORTED_FUNCTIONS=_main,_malloc,_free,_web_pointer,_web_key,_web_key_named,_web_shown,_web_display,_web_video_kind,_web_suspend,_web_machine
    -sEXPORTED_RUNTIME_METHODS=FS,addRunDependency,removeRunDependency,ccall
    --preload-file ${web_assets}@/run)

  # The page itself, its manifest and the installed icon (the desktop's, drawn at the sizes an
  # installed web page asks for).
  # index.html and the manifest are written with the build's hash by pack.py below.
  set(page_files host.js store.js page.js present.js page.css)
  foreach(f IN LISTS page_files)
    configure_file(${CMAKE_SOURCE_DIR}/src/platform/web/page/${f} ${web_dir}/${f} COPYONLY)
  endforeach()
  set(icon_files)
  foreach(n 192 512)
    add_custom_command(OUTPUT ${web_dir}/icon-${n}.png
      COMMAND ${CHECKERS_HOST_DIR}/checkers-assets icon ${n} ${web_dir}/icon-${n}.png
      DEPENDS ${CHECKERS_HOST_DIR}/checkers-assets
      COMMENT "Drawing the page's ${n} px icon")
    list(APPEND icon_files icon-${n}.png)
  endforeach()
  # The maskable icon: the same icon drawn at 288 px in the middle of an opaque 512 px square,
  # inside the safe zone of every mask.
  add_custom_command(OUTPUT ${web_dir}/icon-maskable-512.png
    COMMAND ${CHECKERS_HOST_DIR}/checkers-assets icon 288 ${CMAKE_BINARY_DIR}/icon-288.png
    COMMAND python3 ${CMAKE_SOURCE_DIR}/src/platform/web/maskable.py ${CMAKE_BINARY_DIR}/icon-288.png
            ${web_dir}/icon-maskable-512.png 512 1b1b1b
    DEPENDS ${CHECKERS_HOST_DIR}/checkers-assets ${CMAKE_SOURCE_DIR}/src/platform/web/maskable.py
    COMMENT "Drawing the page's maskable icon")
  list(APPEND icon_files icon-maskable-512.png)

  # The service worker, with a hash of the whole build, and the compressed copies of the large
  # files; redone whenever any file of the page changes.
  set(served index.html manifest.webmanifest ${page_files} ${icon_files} checkers.js checkers.worker.js checkers.wasm checkers.data)
  # checkers.js stands for the files linked with it (checkers-web).
  set(served_paths)
  foreach(f IN LISTS page_files icon_files)
    list(APPEND served_paths ${web_dir}/${f})
  endforeach()
  set(pack ${CMAKE_SOURCE_DIR}/src/platform/web/pack.py)
  set(page_dir ${CMAKE_SOURCE_DIR}/src/platform/web/page)
  add_custom_command(OUTPUT ${web_dir}/sw.js ${web_dir}/index.html ${web_dir}/manifest.webmanifest
    COMMAND python3 ${pack} ${web_dir} ${page_dir} ${served}
    DEPENDS ${pack} ${page_dir}/sw.js ${page_dir}/index.html ${page_dir}/manifest.webmanifest
            ${served_paths} checkers-web
    COMMENT "Writing the page's service worker and compressed copies")
  add_custom_target(web-page ALL DEPENDS ${web_dir}/sw.js)
  add_dependencies(web-page host-tools)

  # The reply benchmark in the browser (bench.html; bench/web/measure.py runs it).
  add_executable(reply-bench-web ${CMAKE_SOURCE_DIR}/bench/ai/reply_bench.cpp)
  target_link_libraries(reply-bench-web PRIVATE ai Threads::Threads)
  set_target_properties(reply-bench-web PROPERTIES
    OUTPUT_NAME reply_bench SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-web)
  target_link_options(reply-bench-web PRIVATE
    -sPROXY_TO_PTHREAD -sPTHREAD_POOL_SIZE=2 -sINITIAL_MEMORY=268435456 -sENVIRONMENT=web,worker
    --preload-file ${CMAKE_SOURCE_DIR}/bench/ai/positions@/positions)
  configure_file(${CMAKE_SOURCE_DIR}/bench/web/bench.html ${CMAKE_BINARY_DIR}/bench-web/index.html COPYONLY)

  # The conversion, blitter, about screen and scan-out tests as WebAssembly runs them, under
  # node: each vector form against the reference forms, as natively.
  if(EXISTS ${CHECKERS_GTEST_SOURCE_DIR}/CMakeLists.txt)
    add_subdirectory(${CHECKERS_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(t pixels/kernels video/convert video/nearest video/diffusememo screens/game_sprites screens/about
              platform/scanout platform/handover)
      string(REPLACE "/" "_" name web_${t})
      get_filename_component(dir ${t} DIRECTORY)
      # With the reference forms the kernels are held to.
      add_executable(${name} ${CMAKE_SOURCE_DIR}/tests/${t}_test.cpp ${CMAKE_SOURCE_DIR}/tests/video/literal.cpp
                             ${CMAKE_SOURCE_DIR}/tests/screens/sprites_literal.cpp)
      target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/${dir} ${CMAKE_SOURCE_DIR}/tests/support
                                 ${CMAKE_SOURCE_DIR}/tests/video ${CMAKE_SOURCE_DIR}/tests/screens)
      target_link_libraries(${name} PRIVATE screens vpc_null gtest gtest_main Threads::Threads)
      # The vector forms are compiled as the game's are; the link's whole-module optimiser
      # (ten times the link's time at the build's level) is left to the page's own program.
      target_link_options(${name} PRIVATE -sENVIRONMENT=node,worker -sINITIAL_MEMORY=268435456 -sEXIT_RUNTIME=1 -O1)
      set_target_properties(${name} PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-web)
      add_dependencies(checkers-web ${name})
      # This emscripten's loader reads the .wasm through fetch() when node has it, which takes
      # no file paths.
      # Of the platform's, the pixel forms only: the threaded hand-over and the picture files
      # belong to the desktop.
      set(only "")
      if(t STREQUAL "platform/scanout")
        set(only "--gtest_filter=DecodeFrame.*")
      elseif(t STREQUAL "platform/handover")
        set(only "--gtest_filter=Fit.*:HandOver.TheChangedColumns*:HandOver.Changes*")
      endif()
      add_test(NAME ${name} COMMAND node --no-experimental-fetch $<TARGET_FILE:${name}> ${only})
      set_tests_properties(${name} PROPERTIES TIMEOUT 900 LABELS web)
    endforeach()
    # The browser backend's memcmp, which every program of the backend links.
    add_executable(web_platform_memcmp ${CMAKE_SOURCE_DIR}/tests/platform/web_memcmp_test.cpp)
    target_link_libraries(web_platform_memcmp PRIVATE vpc_web gtest gtest_main Threads::Threads)
    target_link_options(web_platform_memcmp PRIVATE -sENVIRONMENT=node,worker -sEXIT_RUNTIME=1 -O1)
    set_target_properties(web_platform_memcmp PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-web)
    add_dependencies(checkers-web web_platform_memcmp)
    add_test(NAME web_platform_memcmp COMMAND node --no-experimental-fetch $<TARGET_FILE:web_platform_memcmp>)
    set_tests_properties(web_platform_memcmp PROPERTIES TIMEOUT 900 LABELS web)
  endif()

  # The build's last step (pack.py) on files of its own.
  add_test(NAME web_pack COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/web/pack_test.py -v)
  set_tests_properties(web_pack PROPERTIES LABELS web)

  # The end-to-end tests in headless chromium (tests/web), one CTest entry per group; each
  # starts its own browser, profile and server on a port of its own, so they run side by side.
  # The third field, about the group's seconds, lets CTest start the long ones first.
  foreach(test e2e_test:Hosting:20 e2e_test:Compression:0 e2e_test:Playing:25 e2e_test:OutputModes:30
               e2e_test:Presenting:25 e2e_test:Faults:25 e2e_test:Lifecycle:20 e2e_test:Phone:15 e2e_test:DamagedAsset:0
               storage_test:Tabs:30 storage_test:DamagedRecords:15 storage_test:ManyScreenshots:30
               storage_test:FilesDialog:10 storage_test:HandOver:25 hosting_test:Reloads:20 hosting_test:SilentNetwork:10 hosting_test:Copies:10 hosting_test:Deploys:15)
    string(REPLACE ":" ";" parts ${test})
    list(GET parts 0 file)
    list(GET parts 1 group)
    list(GET parts 2 cost)
    add_test(NAME web_${group} COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/web/${file}.py -v ${group})
    set_tests_properties(web_${group} PROPERTIES TIMEOUT 900 LABELS web COST ${cost}
      ENVIRONMENT "CHECKERS_WEB_DIR=${web_dir};CHECKERS_HOST_DIR=${CHECKERS_HOST_DIR};CHECKERS_ASSETS_DIR=${web_assets}")
  endforeach()
endmacro()
