# The window backend under a virtual X server: the plain and the thread-sanitizer builds.
if(SDL2_FOUND)
  find_package(X11)
  if(X11_FOUND)
    add_executable(platform_sdl_demo ${CMAKE_CURRENT_SOURCE_DIR}/sdl_demo.cpp)
    target_link_libraries(platform_sdl_demo PRIVATE vpc_sdl Threads::Threads)
    checkers_test(${TEST_NAME} ${TEST_SOURCE} LIBS ${X11_LIBRARIES} LABELS tsan TIMEOUT 300 COST 20)
    target_include_directories(${TEST_NAME} PRIVATE ${X11_INCLUDE_DIR})
    target_compile_definitions(${TEST_NAME} PRIVATE DEMO="$<TARGET_FILE:platform_sdl_demo>")
    add_dependencies(${TEST_NAME} platform_sdl_demo)
    if(TARGET checkers)
      # The closing tests run the game itself.
      target_compile_definitions(${TEST_NAME} PRIVATE GAME="$<TARGET_FILE:checkers>"
                                 )
      add_dependencies(${TEST_NAME} checkers test-assets)
    endif()
  endif()
endif()
