// Names of open files as Windows reports them, turned into the paths by which a
// program is started or a library loaded. Plain functions over text: they include
// no Windows header and call no Windows function.
#pragma once
#include <string>
#include <vector>

namespace started {

// A name that Windows' final-path look-up gives ("\\?\C:\folder\file", or
// "\\?\UNC\server\share\folder\file") as a path ("C:\folder\file",
// "\\server\share\folder\file"). Empty for any other form (a volume without a
// drive letter, a device): no such path is ever used.
std::wstring PathFromFinalName(const std::wstring& name);

// A drive letter ("C:") and the device that Windows maps it to
// ("\Device\HarddiskVolume1").
struct DriveDevice {
    std::wstring drive;
    std::wstring device;
};

// A device name of a file ("\Device\HarddiskVolume1\folder\file", what the
// mapped-file look-up of Windows XP gives) as a path ("C:\folder\file"), through
// the drives' devices; a name in the DOS-device form ("\??\C:\folder\file") is
// taken as it stands. Only drives that are devices of their own ("\Device\<name>")
// count, not drive letters defined for folders. Empty when no drive's device
// begins the name.
std::wstring PathFromDeviceName(const std::wstring& name, const std::vector<DriveDevice>& drives);

}  // namespace started
