# SPDX-License-Identifier: MIT
# The demo's sample BMP files, made by our own fixture writer (tests/support)
# at build time: build/<preset>/samples/. Nothing binary is kept in the tree.
if(BMP_SAMPLES)
  add_executable(bmpsamples ${PROJECT_SOURCE_DIR}/tools/samples/bmpsamples.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/bmp_fixture.cpp)
  target_include_directories(bmpsamples PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(bmpsamples PRIVATE bmpplatform)
  target_compile_options(bmpsamples PRIVATE ${BMP_WARNINGS})
  target_link_options(bmpsamples PRIVATE ${BMP_STATIC_RUNTIME})

  if(NOT WIN32)
    # The Windows build would need Wine at build time; its samples come from
    # running bmpsamples.exe by hand.
    set(BMP_SAMPLES_DIR ${PROJECT_BINARY_DIR}/samples)
    add_custom_command(OUTPUT ${BMP_SAMPLES_DIR}/.made
      COMMAND ${CMAKE_COMMAND} -E make_directory ${BMP_SAMPLES_DIR}
      COMMAND $<TARGET_FILE:bmpsamples> ${BMP_SAMPLES_DIR}
      COMMAND ${CMAKE_COMMAND} -E touch ${BMP_SAMPLES_DIR}/.made
      DEPENDS bmpsamples
      COMMENT "Writing the sample BMP files")
    add_custom_target(samples ALL DEPENDS ${BMP_SAMPLES_DIR}/.made)
  endif()
endif()
