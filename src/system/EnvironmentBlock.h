// The environment a setup starts with: the wizard's own, with TEMP and TMP naming
// a folder of the setup's own.
//
// An environment block is a run of "NAME=value" strings, each closed by a NUL,
// and the run closed by an empty string. Names are compared without regard to
// the case of A to Z (as Windows compares them; folded here by hand, so that the
// native fuzz build, whose C library folds otherwise, reads the same). An entry
// whose name begins with '=' (a drive's current folder, "=C:=C:\Setup") keeps its
// place and its text. Plain code over UTF-16 units, no Windows call.
#pragma once
#include <cstddef>
#include <string>

namespace envblock {

// The block of `units` UTF-16 units at `block` (read up to its closing empty
// string, or to its end when that is missing), with every TEMP and TMP entry
// taken out and "TEMP=<folder>" and "TMP=<folder>" put where the first of each
// stood (at the end when there was none); always closed by the empty string.
std::wstring WithTempFolder(const wchar_t* block, size_t units, const std::wstring& folder);

// True when `entry` ("NAME=value") defines the variable `name` (upper case A to Z).
bool Defines(const std::wstring& entry, const wchar_t* name);

}  // namespace envblock
