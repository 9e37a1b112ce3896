vw_fuzz_target(pe_image SOURCES tests/fuzz/pe_image/fuzz.cpp src/system/PeImage.cpp)
