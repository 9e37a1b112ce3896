// The program of a process that has just been made, read before it runs.
//
// Windows makes a process from a path: it opens the file again, so what runs is
// what the path names at that moment, which on removable media need not be the
// file that was proven (another disc under the same letter). A process made
// suspended has its program mapped but has run nothing; its image, read through
// the process handle from the base address that its process environment block
// names, is compared with the proven file as the wizard compares itself with its
// own file (system/PeImage.h): laid out as the loader lays it out at that base,
// relocations applied, byte for byte except where the loader writes later (a
// process that has run nothing has had none of those writes yet).
#pragma once
#include <windows.h>

#include <vector>

namespace install {

// Reads the image of the suspended `process` (opened with at least
// PROCESS_QUERY_INFORMATION and PROCESS_VM_READ): the address it was mapped at
// and its bytes, as many as its headers in memory give as its size. False when
// it cannot be read whole. A 32-bit wizard reads a 64-bit process too.
bool ReadProcessImage(HANDLE process, ULONGLONG* base, std::vector<BYTE>* image);

// True when the suspended `process` runs the program in the open `file`.
bool RunsFile(HANDLE process, HANDLE file);

}  // namespace install
