vw_fuzz_target(open_file_path SOURCES tests/fuzz/open_file_path/fuzz.cpp src/system/OpenFilePath.cpp)
