# SPDX-License-Identifier: MIT
# Every source file of the module, the stand-in and the sample host, named
# relative to the tree's root. The regular build (CMakeLists.txt) and the
# libFuzzer build (fuzz/CMakeLists.txt) both take their lists from here.
# A new .cpp file goes into one of these lists (or a test program's list in
# cmake/tests.cmake); the test sources.listed fails on one that is in none.

# The module's code: bmp.dll / libbmp.so, and the test programs that link
# its objects. Two parts are compiled apart: the decoders' room
# (BMP_DECODE_SOURCES), without the public header's folder or the
# platform's on its include path, so that no decoder can include them; and
# the processor's features (BMP_CPU_SOURCES), which the module takes as the
# processor answers and its plain test build fixed to none
# (BMP_CPU_FEATURES_NONE).
set(BMP_CPU_SOURCES
  common/cpu_features.cpp)
set(BMP_DECODE_SOURCES
  decode/channel_scaling.cpp
  decode/huffman_1d.cpp
  decode/linear64_pixels.cpp
  decode/nibble_spreading.cpp
  decode/palette_expansion.cpp
  decode/rle24_decoder.cpp
  decode/rle4_decoder.cpp
  decode/rle8_decoder.cpp)
set(BMP_MODULE_SOURCES
  fileio/file_ops.cpp
  fileio/handle_block.cpp
  fileio/open_state.cpp
  fileio/work_record.cpp
  host/image_descriptor.cpp
  host/lib_main_export.cpp
  host/progress_relay.cpp
  raster/rectangle_fill.cpp
  raster/row_primitives.cpp
  raster/zero_image_export.cpp
  reader/bitmap_header.cpp
  reader/bitmap_info_export.cpp
  reader/bitmap_valid_export.cpp
  reader/channel_masks.cpp
  reader/file_kind.cpp
  reader/palette_reader.cpp
  reader/pixel_reader.cpp
  reader/read_area.cpp
  reader/read_bitmap_export.cpp
  reader/row_kinds.cpp
  reader/row_loop.cpp
  reader/row_plan.cpp
  reader/row_stores.cpp
  writer/bmp_writer.cpp
  writer/replacement_file.cpp
  writer/write_bitmap_export.cpp
  writer/writer_capability_export.cpp)

# The POSIX stand-in for the Windows calls (Linux builds), and what its test
# build (BMP_FAULT_HOOKS) has besides.
set(BMP_PLATFORM_SOURCES
  platform/file_attributes.cpp
  platform/file_calls.cpp
  platform/file_moves.cpp
  platform/file_removal.cpp
  platform/global_memory.cpp
  platform/handle_table.cpp
  platform/local_memory.cpp
  platform/process_ids.cpp
  platform/share_locks.cpp)
set(BMP_PLATFORM_HOOK_SOURCES
  platform/fault_hooks.cpp)

# bmphost, the sample host.
set(BMP_HOST_SOURCES
  tools/bmphost/commands.cpp
  tools/bmphost/file_checks.cpp
  tools/bmphost/host_module.cpp
  tools/bmphost/host_records.cpp
  tools/bmphost/main.cpp
  tools/bmphost/messages.cpp
  tools/bmphost/progress.cpp)

# The fuzz targets (fuzz/<name>_fuzzer.cpp): libFuzzer programs in the
# libFuzzer build, replay programs over their seeds in the regular one.
set(BMP_FUZZ_TARGETS read_bitmap header_queries rle_decoders round_trip)
set(BMP_FUZZ_TARGET_SOURCES
  fuzz/read_bitmap_fuzzer.cpp
  fuzz/header_queries_fuzzer.cpp
  fuzz/rle_decoders_fuzzer.cpp
  fuzz/round_trip_fuzzer.cpp)
