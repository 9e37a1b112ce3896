// Whether a display adapter runs on a driver of its maker rather than on none or on
// Windows' standard display driver, judged by the "Mfg" value of its device key.
#pragma once
#include <string>

bool IsDriverInstalled(std::wstring instanceId);
