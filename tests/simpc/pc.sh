# The simulated Kestova PC: the registry keys, values and device ids that the test
# programs and the end-to-end scenarios both use, written here once. The shell
# sources this file (scripts/simpc-lib.sh); CMake turns it into the header
# simpc_pc.h (tests/simpc/pc-header.sh), whose constants sim_pc.h offers in
# namespace simpc: NAME becomes kName (ONBOARD_ID: kOnboardId).
# One NAME='text' a line, the text as Windows spells it (single backslashes); no
# other statements. Registry keys are under HKEY_LOCAL_MACHINE.

# The devices the stand-in setupapi.dll serves (tests/simpc/README.md), and the
# Windows the PC runs in its value WINDOWS_VALUE: "7" or "7-KB2533623".
SIM_KEY='SOFTWARE\VanticSim'
DEVICES_KEY='SOFTWARE\VanticSim\Devices'
WINDOWS_VALUE='Windows'
# Settings of the disc's setup stand-ins (tests/simpc/disc/README.md).
DISC_KEY='SOFTWARE\VanticSim\Disc'
# Where the stand-ins keep their records: setup runs, URLs opened, tables read.
RECORDS_FOLDER='C:\VanticSim'

# The firmware switch of the integrated graphics in the KSACPI.DLL stand-in:
# 1 on, 0 off; IGPU_PENDING the setting the firmware takes at the next start.
FIRMWARE_KEY='SOFTWARE\Kestova\FirmwareSim'
IGPU_SWITCH='11070015'
IGPU_PENDING='11070015.Pending'

# The hybrid-graphics driver is installed when this value exists (either view).
# What the unattended run keeps across runs (a persistent and a volatile subkey).
MARKS_KEY='SOFTWARE\Kestova\VanticWizard'
HYBRID_KEY='SOFTWARE\Vanticore\VanticDriver'
HYBRID_VALUE='InstallDirectory'
# What the disc's hybrid-driver setup writes there.
HYBRID_DIRECTORY='C:\Program Files\Vanticore\VanticDriver\'

# An adapter's driver: value MFG_VALUE of ENUM_KEY\<instance id>.
ENUM_KEY='System\ControlSet001\Enum'
MFG_VALUE='Mfg'
STANDARD_DRIVER='@display.inf,%std%;(Standard display types)'
CARD_DRIVER='Vendor Graphics Corporation'
# What the disc's on-board driver setup writes.
ONBOARD_DRIVER='Intel Corporation'

# The adapters of the profiles (tests/simpc/profiles) and of the flow tests' PCs.
ONBOARD_ID='PCI\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_00\3&11583659&0&10'
CARD_ID='PCI\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\4&2A5F1D3&0&0008'
SECOND_CARD_ID='PCI\VEN_1002&DEV_6779&SUBSYS_30001462&REV_00\4&1B0C3D8&0&0010'
# An adapter on the standard driver whose bus number reads as -1.
STRAY_ID='PCI\VEN_1A03&DEV_2000&SUBSYS_20001A03&REV_41\4&3C1D2E0&0&00E0'
BRIDGE_ID='PCI\VEN_8086&DEV_3EC2&SUBSYS_86941043&REV_07\3&11583659&0&00'

# The logs' folder in the common application-data folder, and its two logs.
LOG_FOLDER_NAME='Kestova GPU Profile'
GPU_LOG_NAME='Gpu.log'
RUN_LOG_NAME='VanticWizard.log'
