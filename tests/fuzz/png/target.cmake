vw_fuzz_target(png SOURCES tests/fuzz/png/fuzz.cpp src/ui/Png.cpp)
