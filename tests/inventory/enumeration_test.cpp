// The adapter inventory on the simulated PC: which devices become records, in which
// order, what the log receives, and how each device-setup failure ends.
#include <gtest/gtest.h>

#include "GpuLib/KGL_GpuDevice.h"
#include "child_process.h"
#include "sim_pc.h"

using simpc::Device;

namespace {

const std::wstring kOnBoard = L"PCI\\VEN_8086&DEV_3E92&SUBSYS_86941043&REV_00\\3&11583659&0&10";
const std::wstring kCard = L"PCI\\VEN_10DE&DEV_1C82&SUBSYS_85CF1043&REV_A1\\4&2A5F1D3&0&0008";
const std::wstring kCard2 = L"PCI\\VEN_1002&DEV_67DF&SUBSYS_E3531DA2&REV_E7\\4&1C3E6F2&0&0010";

Device Adapter(const std::wstring& id, const std::wstring& ven, const std::wstring& dev, long long bus,
               long long address) {
    Device d;
    d.instanceId = id;
    d.compatibleIds = simpc::DisplayIds(ven, dev);
    d.busNumber = bus;
    d.address = address;
    d.description = L"Adapter " + ven;
    return d;
}

Device Other(const std::wstring& id, const std::wstring& cls) {
    Device d;
    d.instanceId = id;
    d.compatibleIds = simpc::OtherClassIds(L"8086", cls);
    return d;
}

// Gives the records to the test.
class Inventory : public IGpuDevice {
public:
    const std::vector<_PCI_INFO>& Records() const { return m_vecPciInfo; }
};

class EnumerationTest : public testing::Test {
protected:
    simpc::LogFolder m_log;
};

TEST_F(EnumerationTest, ListsEachPresentDisplayAdapterOnceInDeviceOrder) {
    Device lowerCase =
        Adapter(L"PCI\\VEN_1AF4&DEV_1050&SUBSYS_11001AF4&REV_01\\3&267A616A&0&20", L"1af4", L"1050", 0, 0x00040000);
    for (auto& id : lowerCase.compatibleIds) id = L"pci\\" + id.substr(4);  // "pci\cc_0300": upper-cased first
    Device vendorClassOnly = Other(L"PCI\\VEN_1234&DEV_1111\\0", L"0600");
    vendorClassOnly.compatibleIds = {L"PCI\\VEN_1234&CC_030000", L"PCI\\VEN_1234&CC_0300"};
    Device absent = Adapter(L"PCI\\VEN_10DE&DEV_2000\\0", L"10DE", L"2000", 3, 0);
    absent.present = false;
    Device noIds = Other(L"ROOT\\LEGACY\\0000", L"");
    noIds.hasCompatibleIds = false;
    Device tooManyIds = Adapter(L"PCI\\VEN_10DE&DEV_3000\\0", L"10DE", L"3000", 4, 0);
    tooManyIds.compatibleIds.push_back(std::wstring(480, L'X'));  // no longer fits in 1024 bytes
    Device noDescription = Adapter(L"PCI\\VEN_1002&DEV_4444\\0", L"1002", L"4444", 5, 0x001F0007);
    noDescription.hasDescription = false;

    simpc::Pc pc({Other(L"PCI\\VEN_8086&DEV_3EC2\\3&11583659&0&00", L"0600"),
                  Adapter(kOnBoard, L"8086", L"3E92", 0, 0x00020000), lowerCase, vendorClassOnly, absent, noIds,
                  tooManyIds, Other(L"PCI\\VEN_8086&DEV_A2AF\\0", L"0C03"),
                  Adapter(kCard, L"10DE", L"1C82", 1, 0x00000000), noDescription});

    Inventory inventory;
    ASSERT_TRUE(inventory.Enumerate());
    ASSERT_EQ(4u, inventory.GetCount());
    const auto& r = inventory.Records();
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(kOnBoard, r[0].InstanceID);
    EXPECT_EQ(lowerCase.instanceId, r[1].InstanceID);
    EXPECT_EQ(kCard, r[2].InstanceID);
    EXPECT_EQ(noDescription.instanceId, r[3].InstanceID);
    for (UINT32 i = 0; i < 4; ++i) EXPECT_EQ(r[i].InstanceID, inventory.GetInstanceID(i));

    EXPECT_EQ(0, inventory.GetBusNumber(0));
    EXPECT_EQ(1, inventory.GetBusNumber(2));
    EXPECT_EQ(5, inventory.GetBusNumber(3));
    EXPECT_EQ(L"8086", r[0].VendorID);
    EXPECT_EQ(L"3E92", r[0].DeviceID);
    EXPECT_EQ(2u, r[0].DeviceNumber);
    EXPECT_EQ(0u, r[0].FunctionNumber);
    EXPECT_EQ(L"Adapter 8086", r[0].Description);
    EXPECT_EQ(0x1Fu, r[3].DeviceNumber);
    EXPECT_EQ(7u, r[3].FunctionNumber);
    EXPECT_EQ(L"", r[3].Description);
}

// A USB controller after a display card, its identifier list ending without the empty
// string: what the card's longer list left in the buffer must not make it a display adapter.
TEST_F(EnumerationTest, IdentifierListWithoutItsClosingEmptyStringKeepsToItsOwnIdentifiers) {
    Device usb = Other(L"PCI\\VEN_8086&DEV_A2AF\\3&11583659&0&A0", L"0C03");
    usb.compatibleIds = {L"PCI\\VEN_8086&DEV_A2AF"};
    usb.closeCompatibleIds = false;
    simpc::Pc pc({Adapter(kCard, L"10DE", L"1C82", 1, 0), usb});
    Inventory inventory;
    ASSERT_TRUE(inventory.Enumerate());
    ASSERT_EQ(1u, inventory.GetCount());
    EXPECT_EQ(kCard, inventory.Records()[0].InstanceID);
}

TEST_F(EnumerationTest, IndexQueriesStopAtTheCount) {
    simpc::Pc pc({Adapter(kOnBoard, L"8086", L"3E92", 0, 0x00020000), Adapter(kCard, L"10DE", L"1C82", 1, 0)});
    Inventory inventory;
    EXPECT_FALSE(inventory.IsGpuDeviceSupport(0));  // not yet enumerated
    ASSERT_TRUE(inventory.Enumerate());
    EXPECT_TRUE(inventory.IsGpuDeviceSupport(1));
    EXPECT_FALSE(inventory.IsGpuDeviceSupport(2));
    EXPECT_FALSE(inventory.IsGpuDeviceSupport(static_cast<UINT32>(-1)));

    std::wstring copy = inventory.GetInstanceID(1);
    copy[0] = L'X';
    EXPECT_EQ(kCard, inventory.GetInstanceID(1));

    // Enumerating again starts from an empty list.
    ASSERT_TRUE(inventory.Enumerate());
    EXPECT_EQ(2u, inventory.GetCount());
    EXPECT_EQ(2u, inventory.Records().size());
}

TEST_F(EnumerationTest, NoDisplayAdapterMeansNoRecord) {
    simpc::Pc pc({Other(L"PCI\\VEN_8086&DEV_3EC2\\0", L"0600"), Other(L"PCI\\VEN_8086&DEV_A2AF\\0", L"0C03")});
    Inventory inventory;
    EXPECT_FALSE(inventory.Enumerate());
    EXPECT_EQ(0u, inventory.GetCount());
    EXPECT_FALSE(inventory.IsGpuDeviceSupport(0));
}

TEST_F(EnumerationTest, InstanceIdentifierWithoutVendorOrDeviceMarkerGivesEmptyFields) {
    Device shortTail = Adapter(L"PCI\\SUBSYS_1\\VEN_12", L"1234", L"5678", 0, 0);
    Device plain = Adapter(L"ROOT\\DISPLAY\\0000", L"1234", L"5678", 1, 0);
    simpc::Pc pc({shortTail, plain});
    Inventory inventory;
    ASSERT_TRUE(inventory.Enumerate());
    ASSERT_EQ(2u, inventory.GetCount());
    EXPECT_EQ(L"12", inventory.Records()[0].VendorID);  // what is there, never past the end
    EXPECT_EQ(L"", inventory.Records()[0].DeviceID);
    EXPECT_EQ(L"", inventory.Records()[1].VendorID);
    EXPECT_EQ(L"", inventory.Records()[1].DeviceID);
}

TEST_F(EnumerationTest, UnreadableInstanceIdentifierSkipsTheAdapterWithoutALine) {
    Device broken = Adapter(kCard2, L"1002", L"67DF", 2, 0);
    broken.failures = {{L"FailInstanceId", ERROR_INVALID_USER_BUFFER}};
    simpc::Pc pc({Adapter(kCard, L"10DE", L"1C82", 1, 0), broken});
    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ("found=1 count=1\n", out);
    EXPECT_EQ("Gpu InstanceID is: " + vwtest::Narrow(kCard) + "\r\nGpu BusNum is: 1\r\n",
              vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

// The exact bytes of a run, in a fresh process as at program start.
TEST_F(EnumerationTest, TwoAdaptersWriteTwoLinesEachAndASecondRunAppends) {
    simpc::Pc pc({Other(L"PCI\\VEN_8086&DEV_3EC2\\0", L"0600"), Adapter(kOnBoard, L"8086", L"3E92", 0, 0x00020000),
                  Adapter(kCard, L"10DE", L"1C82", 1, 0)});
    const std::string oneRun = "Gpu InstanceID is: " + vwtest::Narrow(kOnBoard) +
                               "\r\nGpu BusNum is: 0\r\n"
                               "Gpu InstanceID is: " +
                               vwtest::Narrow(kCard) + "\r\nGpu BusNum is: 1\r\n";
    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ("found=1 count=2\n", out);
    EXPECT_EQ(oneRun, vwtest::ReadBytes(simpc::LogFolder::LogPath()));

    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ(oneRun + oneRun, vwtest::ReadBytes(simpc::LogFolder::LogPath()));

    // Several checks in one run append to the same file as well.
    ASSERT_EQ(0u, vwtest::RunChild("enumerate-twice", &out));
    EXPECT_EQ("found=1 count=2\nfound=1 count=2\n", out);
    EXPECT_EQ(oneRun + oneRun + oneRun + oneRun, vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

TEST_F(EnumerationTest, NoAdapterWritesNothingButCreatesTheEmptyLog) {
    simpc::Pc pc({Other(L"PCI\\VEN_8086&DEV_3EC2\\0", L"0600")});
    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ("found=0 count=0\n", out);
    EXPECT_TRUE(vwtest::Exists(simpc::LogFolder::LogPath()));
    EXPECT_EQ("", vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

// A failure of the device-setup interface ends the whole enumeration: no adapter, and
// the log ends with the failure's line.
struct FailureCase {
    const char* name;
    int device;              // which of the three adapters fails (-1: the device set)
    const wchar_t* failure;  // value name of the injected failure
    DWORD error;
    const char* lastLines;  // what follows the first adapter's two lines ("%s": the second's id)
};

class EnumerationFailureTest : public EnumerationTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(EnumerationFailureTest, EndsWithTheFailureLineAndNoAdapter) {
    const FailureCase& c = GetParam();
    std::vector<Device> devices = {Adapter(kOnBoard, L"8086", L"3E92", 0, 0x00020000),
                                   Adapter(kCard, L"10DE", L"1C82", 1, 0), Adapter(kCard2, L"1002", L"67DF", 2, 0)};
    if (c.device >= 0) devices[c.device].failures = {{c.failure, c.error}};
    simpc::Pc pc(devices);
    if (c.device < 0) pc.FailGetClassDevs(c.error);

    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ("found=0 count=0\n", out);

    std::string expected;
    if (c.device >= 0) {
        expected = "Gpu InstanceID is: " + vwtest::Narrow(kOnBoard) + "\r\nGpu BusNum is: 0\r\n";
        char tail[512];
        std::snprintf(tail, sizeof(tail), c.lastLines, vwtest::Narrow(kCard).c_str(), vwtest::Narrow(kCard).c_str());
        expected += tail;
    } else {
        expected = c.lastLines;
    }
    EXPECT_EQ(expected, vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EnumerationFailureTest,
    testing::Values(
        FailureCase{"DeviceSet", -1, nullptr, ERROR_ACCESS_DENIED,
                    "INVALID_HANDLE_VALUE from SetupDiGetClassDevs.\r\n"},
        FailureCase{"NextDevice", 1, L"FailEnum", ERROR_INVALID_DATA, "Failed to enumerate devices: 13\r\n"},
        FailureCase{"BusNumber", 1, L"FailBusNumber", ERROR_INSUFFICIENT_BUFFER,
                    "Gpu InstanceID is: %s\r\n122: Failed to enumerating SPDRP_BUSNUMBER for %s.\r\n"},
        FailureCase{"Address", 1, L"FailAddress", ERROR_INVALID_DATA,
                    "Gpu InstanceID is: %s\r\nGpu BusNum is: 1\r\n13: Failed to enumerating SPDRP_ADDRESS for %s.\r\n"},
        FailureCase{"Description", 1, L"FailDescription", ERROR_INSUFFICIENT_BUFFER,
                    "Gpu InstanceID is: %s\r\nGpu BusNum is: 1\r\n"
                    "122: Failed to enumerating SPDRP_DEVICEDESC for %s.\r\n"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(EnumerationTest, DescriptionTooLongForItsBufferFails) {
    Device longDescription = Adapter(kCard, L"10DE", L"1C82", 1, 0);
    longDescription.description = std::wstring(512, L'D');  // 1026 bytes with the terminator
    simpc::Pc pc({longDescription});
    std::string out;
    ASSERT_EQ(0u, vwtest::RunChild("enumerate", &out));
    EXPECT_EQ("found=0 count=0\n", out);
    EXPECT_EQ("Gpu InstanceID is: " + vwtest::Narrow(kCard) +
                  "\r\nGpu BusNum is: 1\r\n122: Failed to enumerating "
                  "SPDRP_DEVICEDESC for " +
                  vwtest::Narrow(kCard) + ".\r\n",
              vwtest::ReadBytes(simpc::LogFolder::LogPath()));
}

using InventoryDeathTest = EnumerationTest;

TEST_F(InventoryDeathTest, IndexOutsideTheListIsReportedAndEndsTheProgram) {
    IGpuDevice empty;
    EXPECT_DEATH(empty.GetInstanceID(0),
                 "Assertion failed: IsGpuDeviceSupport\\(Index\\), file "
                 "CommonLib\\\\include\\\\GpuLib\\\\Source\\\\KGL_GpuDevice, line 209");
    EXPECT_DEATH(empty.GetBusNumber(0),
                 "Assertion failed: IsGpuDeviceSupport\\(Index\\), file "
                 "CommonLib\\\\include\\\\GpuLib\\\\Source\\\\KGL_GpuDevice, line 220");
}

}  // namespace
