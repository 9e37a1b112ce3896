// RegSchdTask: command-line table, the task definition, and the tool run for real
// against the prefix's scheduler (Wine keeps only part of a definition: see
// DefinitionStartsTheProgramAtLogonAsTheInteractiveUser for the rest).
#include <gtest/gtest.h>
#include <msxml2.h>
#include <taskschd.h>
#include <windows.h>
#include <objbase.h>
#include <sddl.h>

#include <initializer_list>
#include <string>
#include <thread>

#include "TaskAccount.h"
#include "TaskCommand.h"
#include "imports.h"
#include "child_process.h"
#include "files.h"
#include "TaskScheduler.h"
#include "system/TaskTool.h"

using regschd::Action;

namespace {

// msxml2.h of MinGW declares no __uuidof for these.
const CLSID kClsidDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
const IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

const wchar_t kWizardPath[] = L"C:\\Program Files\\Kestova Tools\\VanticWizard.exe";

// Text that a task definition cannot keep, and text it keeps, as UTF-16 units:
// what a program path or argument text may hold on Windows (a file name may hold
// U+FFFF and unpaired surrogates) or what a caller may pass.
struct Units {
    const char* what;
    std::wstring text;
};
std::wstring U(std::initializer_list<unsigned> units) {
    std::wstring text;
    for (unsigned u : units) text += static_cast<wchar_t>(u);
    return text;
}
const Units kUnkept[] = {
    {"U+0001", U({0x01})},
    {"U+0008", U({0x08})},
    {"U+001F", U({0x1F})},
    {"carriage return", U({0x0D})},
    {"carriage return, line feed", U({0x0D, 0x0A})},
    {"high surrogate alone", U({0xD800, L'x'})},
    {"high surrogate twice", U({0xDBFF, 0xDBFF, 0xDC00})},
    {"low surrogate alone", U({0xDFFF})},
    {"low surrogate before high", U({0xDC00, 0xD800})},
    {"U+FFFE", U({0xFFFE})},
    {"U+FFFF", U({0xFFFF})},
};
const Units kKept[] = {
    {"tab", U({0x09})},
    {"line feed", U({0x0A})},
    {"U+1F600 (a surrogate pair)", U({0xD83D, 0xDE00})},
    {"U+D7FF, U+E000, U+FFFD", U({0xD7FF, 0xE000, 0xFFFD})},
};

// ------------------------------------------------------------ helpers

// What the wizard asks the tool to register, as the tool parses it.
regschd::TaskRequest WizardsRequest() {
    regschd::TaskRequest request;
    request.action = Action::Register;
    request.name = L"VanticWizard";
    request.program = kWizardPath;
    request.arguments = L"-d";
    return request;
}

std::wstring ToolPath() {
    wchar_t self[MAX_PATH] = {}, full[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    folder.resize(folder.find_last_of(L'\\') + 1);
    ::GetFullPathNameW((folder + L"..\\bin\\RegSchdTask.exe").c_str(), MAX_PATH, full, nullptr);
    return full;
}

struct ToolRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string err;
};

// Runs the tool with the parameter text as the wizard hands it over, capturing stderr.
ToolRun RunTool(const std::wstring& params) {
    ToolRun run;
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &sa, 0)) return run;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{sizeof(si)};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = writeEnd;
    std::wstring cmd = L"\"" + ToolPath() + L"\"" + params;
    PROCESS_INFORMATION pi{};
    const BOOL started = ::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::CloseHandle(writeEnd);
    if (started) {
        char buf[1024];
        DWORD n = 0;
        while (::ReadFile(readEnd, buf, sizeof(buf), &n, nullptr) && n) run.err.append(buf, n);
        ::WaitForSingleObject(pi.hProcess, 60000);
        ::GetExitCodeProcess(pi.hProcess, &run.exitCode);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
    }
    ::CloseHandle(readEnd);
    return run;
}

// The registered task's XML as the scheduler keeps it; empty when there is none.
std::wstring RegisteredXml(const wchar_t* name) {
    std::wstring xml;
    ITaskService* service = nullptr;
    if (FAILED(::CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                  reinterpret_cast<void**>(&service))))
        return xml;
    VARIANT empty;
    ::VariantInit(&empty);
    ITaskFolder* folder = nullptr;
    BSTR root = ::SysAllocString(L"\\"), bname = ::SysAllocString(name);
    if (SUCCEEDED(service->Connect(empty, empty, empty, empty)) && SUCCEEDED(service->GetFolder(root, &folder))) {
        IRegisteredTask* task = nullptr;
        if (SUCCEEDED(folder->GetTask(bname, &task))) {
            BSTR text = nullptr;
            if (SUCCEEDED(task->get_Xml(&text)) && text) xml = std::wstring(text, ::SysStringLen(text));
            ::SysFreeString(text);
            task->Release();
        }
        folder->Release();
    }
    ::SysFreeString(root);
    ::SysFreeString(bname);
    service->Release();
    return xml;
}
bool TaskExists(const wchar_t* name) { return !RegisteredXml(name).empty(); }

// The text of the single node at the XPath (prefix t: = the task namespace);
// "<none>" when there is no such node, "<n nodes>" when there are several.
class TaskXml {
public:
    explicit TaskXml(const std::wstring& xml) {
        ::CoCreateInstance(kClsidDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                           reinterpret_cast<void**>(&m_doc));
        if (!m_doc) return;
        BSTR text = ::SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size()));
        VARIANT_BOOL ok = VARIANT_FALSE;
        m_doc->loadXML(text, &ok);
        ::SysFreeString(text);
        m_loaded = ok == VARIANT_TRUE;
        VARIANT ns;
        ::VariantInit(&ns);
        ns.vt = VT_BSTR;
        ns.bstrVal = ::SysAllocString(L"xmlns:t='http://schemas.microsoft.com/windows/2004/02/mit/task'");
        BSTR prop = ::SysAllocString(L"SelectionNamespaces");
        m_doc->setProperty(prop, ns);
        ::SysFreeString(prop);
        ::VariantClear(&ns);
    }
    ~TaskXml() {
        if (m_doc) m_doc->Release();
    }
    bool Loaded() const { return m_loaded; }
    long Count(const wchar_t* xpath) const {
        IXMLDOMNodeList* list = nullptr;
        BSTR query = ::SysAllocString(xpath);
        m_doc->selectNodes(query, &list);
        ::SysFreeString(query);
        long count = 0;
        if (list) {
            list->get_length(&count);
            list->Release();
        }
        return count;
    }
    std::wstring At(const wchar_t* xpath) const {
        IXMLDOMNodeList* list = nullptr;
        BSTR query = ::SysAllocString(xpath);
        m_doc->selectNodes(query, &list);
        ::SysFreeString(query);
        if (!list) return L"<none>";
        long count = 0;
        list->get_length(&count);
        std::wstring result = count == 0 ? L"<none>" : L"<" + std::to_wstring(count) + L" nodes>";
        if (count == 1) {
            IXMLDOMNode* node = nullptr;
            list->get_item(0, &node);
            BSTR text = nullptr;
            node->get_text(&text);
            result = text ? text : L"";
            ::SysFreeString(text);
            node->Release();
        }
        list->Release();
        return result;
    }

private:
    IXMLDOMDocument2* m_doc = nullptr;
    bool m_loaded = false;
};

// ------------------------------------------------------------ command line

struct ParseCase {
    const wchar_t* tail;
    bool ok;
    Action action;
    const wchar_t* name;
    const wchar_t* program;
    const wchar_t* arguments;
};

TEST(RegSchdTaskCommandLine, AcceptsTheWizardsLinesAndRejectsMalformedOnes) {
    const ParseCase cases[] = {
        // The wizard's two lines, exactly as it sends them.
        {L" -R -T:\"VanticWizard\" -P:\"C:\\Program Files\\Kestova Tools\\VanticWizard.exe\" -A:\" -d \"", true,
         Action::Register, L"VanticWizard", kWizardPath, L"-d"},
        {L" -D -T:\"VanticWizard\"", true, Action::Delete, L"VanticWizard", L"", L""},
        // Other spellings of the same.
        {L"-r -t:Task -p:C:\\x.exe", true, Action::Register, L"Task", L"C:\\x.exe", L""},
        {L"/D \"/T:My Task\"", true, Action::Delete, L"My Task", L"", L""},
        {L"-T:\"A\"  -A:\"-x  y\"  -P:\"C:\\a b\\x.exe\" -R ", true, Action::Register, L"A", L"C:\\a b\\x.exe",
         L"-x  y"},
        // Malformed.
        {L"", false},
        {L"   ", false},
        {L"-T:\"VanticWizard\"", false},                         // no action
        {L"-R -D -T:\"VanticWizard\" -P:\"C:\\x.exe\"", false},  // both actions
        {L"-R -T:\"VanticWizard\"", false},                      // no program
        {L"-R -T:\"VanticWizard\" -P:\"\"", false},              // empty program
        {L"-D -T:\"\"", false},                                  // empty name
        {L"-D -T:\"Vantic", false},                              // open quotation mark
        {L"-D -T:\"VanticWizard\" -T:\"Other\"", false},         // name twice
        {L"-D -T:\"VanticWizard\" -P:\"C:\\x.exe\"", false},     // -P: with -D
        {L"-D -T:\"VanticWizard\" -X", false},                   // unknown switch
        {L"-D -T \"VanticWizard\"", false},                      // colon missing
        {L"-Delete -T:\"VanticWizard\"", false},                 // not a switch
        {L"-R -T:\"A\" -P:\"C:\\x.exe\" stray", false},          // stray word
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line [" << std::string(c.tail, c.tail + wcslen(c.tail)) << "]");
        regschd::TaskRequest request;
        std::wstring error;
        const bool ok = regschd::ParseTaskCommand(c.tail, request, error);
        ASSERT_EQ(c.ok, ok);
        if (!ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(c.action, request.action);
        EXPECT_EQ(std::wstring(c.name), request.name);
        EXPECT_EQ(std::wstring(c.program), request.program);
        EXPECT_EQ(std::wstring(c.arguments), request.arguments);
    }
}

TEST(RegSchdTaskCommandLine, TailSkipsTheProgramName) {
    EXPECT_EQ(L"-D -T:x", regschd::CommandTail(L"\"C:\\a b\\RegSchdTask.exe\"  -D -T:x"));
    EXPECT_EQ(L"-D", regschd::CommandTail(L"RegSchdTask.exe -D"));
    EXPECT_EQ(L"", regschd::CommandTail(L"RegSchdTask.exe"));
}

// ------------------------------------------------------------ task definition

// Wine's scheduler drops triggers, principal and actions from what it stores, so
// the definition is checked here as the XML the tool hands to the scheduler.
TEST(RegSchdTaskDefinition, DefinitionStartsTheProgramAtLogonAsTheInteractiveUser) {
    regschd::TaskRequest request;
    request.action = Action::Register;
    request.name = L"VanticWizard";
    request.program = L"C:\\Program Files\\R&D <Tools>\\VanticWizard.exe";
    request.arguments = L"-d";
    const std::wstring sid = L"S-1-5-21-100-200-300-1001";
    const std::wstring end = L"2027-01-02T23:59:59Z";
    TaskXml xml(regschd::BuildTaskXml(request, sid, end));
    ASSERT_TRUE(xml.Loaded());
    // One trigger: the logon of that user.
    EXPECT_EQ(1, xml.Count(L"/t:Task/t:Triggers/*"));
    EXPECT_EQ(1, xml.Count(L"/t:Task/t:Triggers/t:LogonTrigger"));
    EXPECT_EQ(sid, xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:UserId"));
    EXPECT_EQ(L"true", xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:Enabled"));
    // The user's own interactive session, elevated, so the window is seen.
    EXPECT_EQ(sid, xml.At(L"/t:Task/t:Principals/t:Principal/t:UserId"));
    EXPECT_EQ(L"InteractiveToken", xml.At(L"/t:Task/t:Principals/t:Principal/t:LogonType"));
    EXPECT_EQ(L"HighestAvailable", xml.At(L"/t:Task/t:Principals/t:Principal/t:RunLevel"));
    EXPECT_EQ(L"Author", xml.At(L"/t:Task/t:Actions/@Context"));
    EXPECT_EQ(L"Author", xml.At(L"/t:Task/t:Principals/t:Principal/@id"));
    // The program, whole, with its argument and folder.
    EXPECT_EQ(request.program, xml.At(L"/t:Task/t:Actions/t:Exec/t:Command"));
    EXPECT_EQ(L"-d", xml.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"));
    EXPECT_EQ(L"C:\\Program Files\\R&D <Tools>\\", xml.At(L"/t:Task/t:Actions/t:Exec/t:WorkingDirectory"));
    // No time limit and no battery conditions: the wizard may wait for the user.
    EXPECT_EQ(L"PT0S", xml.At(L"/t:Task/t:Settings/t:ExecutionTimeLimit"));
    EXPECT_EQ(L"false", xml.At(L"/t:Task/t:Settings/t:DisallowStartIfOnBatteries"));
    EXPECT_EQ(L"true", xml.At(L"/t:Task/t:Settings/t:Enabled"));

    request.arguments.clear();  // no argument: no Arguments element at all
    TaskXml bare(regschd::BuildTaskXml(request, sid, end));
    EXPECT_EQ(L"<none>", bare.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"));
}

// What the definition cannot keep as written is not written at all: the builder
// gives nothing and says what; what it keeps reads back unchanged.
TEST(RegSchdTaskDefinition, TextTheXmlCannotKeepGivesNoDefinition) {
    const std::wstring sid = L"S-1-5-21-100-200-300-1001", end = L"2027-01-02T23:59:59Z";
    for (const Units& bad : kUnkept) {
        SCOPED_TRACE(bad.what);
        regschd::TaskRequest request = WizardsRequest();
        request.program = L"C:\\Tools\\a" + bad.text + L"b\\w.exe";
        std::wstring why;
        EXPECT_EQ(L"", regschd::BuildTaskXml(request, sid, end, false, &why));
        EXPECT_EQ(0u, why.find(L"the program holds U+")) << std::string(why.begin(), why.end());
        request = WizardsRequest();
        request.arguments = L"-d " + bad.text + L" x";
        EXPECT_EQ(L"", regschd::BuildTaskXml(request, sid, end, false, &why));
        EXPECT_EQ(0u, why.find(L"the arguments holds U+"));
        EXPECT_EQ(L"", regschd::BuildTaskXml(WizardsRequest(), sid + bad.text, end, false, &why));
        EXPECT_EQ(0u, why.find(L"the user holds U+"));
    }
    for (const Units& good : kKept) {
        SCOPED_TRACE(good.what);
        regschd::TaskRequest request = WizardsRequest();
        request.program = L"C:\\Tools\\a" + good.text + L"b\\w.exe";
        request.arguments = L"-d " + good.text + L" x";
        TaskXml xml(regschd::BuildTaskXml(request, sid, end));
        ASSERT_TRUE(xml.Loaded());
        EXPECT_EQ(request.program, xml.At(L"/t:Task/t:Actions/t:Exec/t:Command"));
        EXPECT_EQ(request.arguments, xml.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"));
        EXPECT_EQ(L"C:\\Tools\\a" + good.text + L"b\\", xml.At(L"/t:Task/t:Actions/t:Exec/t:WorkingDirectory"));
    }
}

// The task runs the program with the highest rights at a logon: it is for the
// next logon only, nobody can start it otherwise, and nobody but administrators
// can see or change it.
TEST(RegSchdTaskDefinition, TaskIsOneShotAndOnlyAdministratorsCanTouchIt) {
    const regschd::TaskRequest request = WizardsRequest();
    TaskXml xml(regschd::BuildTaskXml(request, L"S-1-5-21-1-2-3-1001", L"2027-01-02T23:59:59Z"));
    ASSERT_TRUE(xml.Loaded());
    // Expires, and is then deleted by the scheduler.
    EXPECT_EQ(L"2027-01-02T23:59:59Z", xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:EndBoundary"));
    EXPECT_EQ(L"PT0S", xml.At(L"/t:Task/t:Settings/t:DeleteExpiredTaskAfter"));
    // Nobody starts it on demand.
    EXPECT_EQ(L"false", xml.At(L"/t:Task/t:Settings/t:AllowStartOnDemand"));
    // Its own access list: protected, Administrators and SYSTEM only.
    const std::wstring sddl = xml.At(L"/t:Task/t:RegistrationInfo/t:SecurityDescriptor");
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        << std::string(sddl.begin(), sddl.end());
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl);
    BYTE admins[SECURITY_MAX_SID_SIZE], system[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(admins);
    ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, admins, &size);
    size = sizeof(system);
    ::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size);
    EXPECT_EQ(2u, dacl->AceCount);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        PSID sid = &ace->SidStart;
        EXPECT_TRUE(::EqualSid(sid, admins) || ::EqualSid(sid, system)) << "ACE " << i;
    }
    ::LocalFree(sd);
}

TEST(RegSchdTaskDefinition, EndBoundaryIsTheGivenDaysLaterInUtc) {
    struct {
        SYSTEMTIME now;
        int days;
        const wchar_t* end;
    } const cases[] = {
        {{2026, 12, 3, 30, 23, 59, 59, 0}, 3, L"2027-01-02T23:59:59Z"},  // over the year's end
        {{2028, 2, 0, 27, 8, 5, 0, 0}, 3, L"2028-03-01T08:05:00Z"},      // over a leap day
        {{2026, 6, 0, 1, 0, 0, 0, 0}, 0, L"2026-06-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        FILETIME ft{};
        ASSERT_TRUE(::SystemTimeToFileTime(&c.now, &ft));
        EXPECT_EQ(std::wstring(c.end), regschd::EndBoundaryAfter(ft, c.days));
    }
    EXPECT_EQ(3, regschd::kTaskLifetimeDays);
}

// ------------------------------------------------------------ whose logon

// The session's user as this program's own import of the account lookup sees
// it: another user ("Kim") sits at the screen than the one whose rights the
// program has.
const wchar_t kKimSid[] = L"S-1-5-21-7-8-9-1005";
BOOL WINAPI LookUpKim(LPCWSTR, LPCWSTR account, PSID sid, LPDWORD sidSize, LPWSTR domain, LPDWORD domainSize,
                      PSID_NAME_USE use) {
    (void)account;  // whoever Windows names as the session's user
    PSID kim = nullptr;
    ::ConvertStringSidToSidW(kKimSid, &kim);
    const DWORD need = ::GetLengthSid(kim);
    const bool fits = sid && *sidSize >= need && domain && *domainSize >= 11;
    *sidSize = need;
    if (fits) {
        ::CopySid(need, sid, kim);
        wcscpy(domain, L"KESTOVA-PC");
        *use = SidTypeUser;
    }
    *domainSize = 11;
    ::LocalFree(kim);
    if (!fits) ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return fits;
}

// The user at the screen gets the task. When that is the user whose rights the
// tool has, the task starts the program itself, elevated; when it is another
// user (an administrator typed a password for a standard user), it runs this
// tool with that user's own limited token, which asks Windows to start the
// program with elevation again.
TEST(RegSchdTaskAccount, TaskIsForTheUserOfTheSessionNotOfTheToken) {
    const regschd::TaskRequest request = WizardsRequest();
    const std::wstring tool = L"C:\\Program Files\\Kestova Tools\\RegSchdTask.exe";
    const std::wstring end = L"2027-01-02T23:59:59Z";
    const std::wstring me = regschd::CurrentUserSid();
    ASSERT_FALSE(me.empty());

    // Under Wine the session's user is the token's.
    ASSERT_EQ(me, regschd::SessionUserSid());
    {
        TaskXml xml(regschd::RegistrationXml(request, tool, end));
        ASSERT_TRUE(xml.Loaded());
        EXPECT_EQ(me, xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:UserId"));
        EXPECT_EQ(me, xml.At(L"/t:Task/t:Principals/t:Principal/t:UserId"));
        EXPECT_EQ(L"HighestAvailable", xml.At(L"/t:Task/t:Principals/t:Principal/t:RunLevel"));
        EXPECT_EQ(kWizardPath, xml.At(L"/t:Task/t:Actions/t:Exec/t:Command"));
        EXPECT_EQ(L"-d", xml.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"));
    }

    std::wstring session, definition;
    {
        vwtest::ScopedImport kim("advapi32.dll", "LookupAccountNameW", reinterpret_cast<void*>(&LookUpKim));
        ASSERT_TRUE(kim.Replaced());
        session = regschd::SessionUserSid();
        definition = regschd::RegistrationXml(request, tool, end);
    }
    EXPECT_EQ(kKimSid, session);
    TaskXml xml(definition);
    ASSERT_TRUE(xml.Loaded());
    EXPECT_EQ(kKimSid, xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:UserId"));
    EXPECT_EQ(kKimSid, xml.At(L"/t:Task/t:Principals/t:Principal/t:UserId"));
    EXPECT_EQ(L"InteractiveToken", xml.At(L"/t:Task/t:Principals/t:Principal/t:LogonType"));
    EXPECT_EQ(L"LeastPrivilege", xml.At(L"/t:Task/t:Principals/t:Principal/t:RunLevel"));
    EXPECT_EQ(tool, xml.At(L"/t:Task/t:Actions/t:Exec/t:Command"));
    EXPECT_EQ(std::wstring(L"-E -P:\"") + kWizardPath + L"\" -A:\"-d\"",
              xml.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"));
    // The rest stays: one-shot, not on demand, administrators only.
    EXPECT_EQ(L"false", xml.At(L"/t:Task/t:Settings/t:AllowStartOnDemand"));
    EXPECT_EQ(end, xml.At(L"/t:Task/t:Triggers/t:LogonTrigger/t:EndBoundary"));
    EXPECT_EQ(regschd::kTaskSddl, xml.At(L"/t:Task/t:RegistrationInfo/t:SecurityDescriptor"));
    // What that logon runs parses as the tool's own line.
    regschd::TaskRequest atLogon;
    std::wstring error;
    ASSERT_TRUE(regschd::ParseTaskCommand(xml.At(L"/t:Task/t:Actions/t:Exec/t:Arguments"), atLogon, error));
    EXPECT_EQ(Action::Elevate, atLogon.action);
    EXPECT_EQ(kWizardPath, atLogon.program);
    EXPECT_EQ(L"-d", atLogon.arguments);
}

// ------------------------------------------------------------ the tool

class RegSchdTaskTool : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::GetFileAttributesW(ToolPath().c_str()) != INVALID_FILE_ATTRIBUTES) << "no tool";
        Clean();
    }
    void TearDown() override { Clean(); }
    static void Clean() {
        for (const wchar_t* name : {L"VanticWizard", L"VwRegSchdOther"}) regschd::DeleteTask(name);
    }
};

TEST_F(RegSchdTaskTool, RegistersWithTheWizardsLineAndDeletesAgain) {
    const std::wstring line = std::wstring(L" -R -T:\"VanticWizard\" -P:\"") + kWizardPath + L"\" -A:\" -d \"";
    ToolRun run = RunTool(line);
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
    const std::wstring stored = RegisteredXml(L"VanticWizard");
    ASSERT_FALSE(stored.empty());
    // What Wine keeps of the definition; on Windows the whole definition is kept.
    EXPECT_NE(std::wstring::npos, stored.find(L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>")) << stored;
    EXPECT_NE(std::wstring::npos, stored.find(L"<AllowStartOnDemand>false</AllowStartOnDemand>")) << stored;
    if (stored.find(L"<Command>") != std::wstring::npos) {
        EXPECT_NE(std::wstring::npos, stored.find(kWizardPath)) << stored;
    }

    // Registering again replaces the task.
    EXPECT_EQ(0u, RunTool(line).exitCode);

    run = RunTool(L" -D -T:\"VanticWizard\"");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_FALSE(TaskExists(L"VanticWizard"));

    // Deleting a task that is not there succeeds (the wizard does it at every start).
    run = RunTool(L" -D -T:\"VanticWizard\"");
    EXPECT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("", run.err);
}

TEST_F(RegSchdTaskTool, MalformedLineFailsWithAMessageAndTouchesNoTask) {
    ASSERT_EQ(0u, RunTool(L" -R -T:\"VanticWizard\" -P:\"C:\\x.exe\"").exitCode);
    const wchar_t* lines[] = {
        L"",
        L" -D -T:\"VanticWizard",                     // would delete, but unterminated
        L" -D -T:\"VanticWizard\" -P:\"C:\\x.exe\"",  // would delete, with a stray -P:
        L" -D -D -T:\"VanticWizard\"",
        L" -R -T:\"VwRegSchdOther\"",                                // would register, no program
        L" -R -T:\"VwRegSchdOther\" -P:\"C:\\x.exe\" -A:\"-d\" -Q",  // would register, unknown switch
    };
    for (const wchar_t* line : lines) {
        SCOPED_TRACE(testing::Message() << "line [" << std::string(line, line + wcslen(line)) << "]");
        const ToolRun run = RunTool(line);
        EXPECT_EQ(2u, run.exitCode);
        EXPECT_EQ(0u, run.err.rfind("RegSchdTask: ", 0)) << run.err;
        EXPECT_TRUE(TaskExists(L"VanticWizard"));
        EXPECT_FALSE(TaskExists(L"VwRegSchdOther"));
    }
}

// A name, program or argument text that the definition cannot keep is a malformed
// line: exit code 2 with a message that says so, and no task is registered,
// replaced or deleted. Tab and line feed inside the quotation marks are kept.
TEST_F(RegSchdTaskTool, ValuesADefinitionCannotHoldAreRefusedAndNothingIsRegistered) {
    ASSERT_EQ(0u, RunTool(L" -R -T:\"VanticWizard\" -P:\"C:\\x.exe\"").exitCode);
    for (const Units& bad : kUnkept) {
        const std::wstring lines[] = {
            L" -R -T:\"VwRegSchdOther\" -P:\"C:\\a" + bad.text + L"b\\w.exe\" -A:\" -d \"",
            L" -R -T:\"VwRegSchdOther\" -P:\"C:\\w.exe\" -A:\" -d " + bad.text + L"x \"",
            L" -R -T:\"VwRegSchdOther" + bad.text + L"\" -P:\"C:\\w.exe\"",
            L" -D -T:\"VanticWizard" + bad.text + L"\"",  // would delete: the name is not VanticWizard
        };
        for (const std::wstring& line : lines) {
            SCOPED_TRACE(testing::Message() << bad.what << ", line " << (&line - lines));
            const ToolRun run = RunTool(line);
            EXPECT_EQ(2u, run.exitCode) << run.err;
            EXPECT_EQ(0u, run.err.rfind("RegSchdTask: -", 0)) << run.err;
            EXPECT_NE(std::string::npos, run.err.find("which a task definition cannot hold")) << run.err;
            EXPECT_FALSE(TaskExists(L"VwRegSchdOther"));
            EXPECT_TRUE(TaskExists(L"VanticWizard"));
        }
    }
    for (const Units& good : kKept) {
        SCOPED_TRACE(good.what);
        const ToolRun run =
            RunTool(L" -R -T:\"VwRegSchdOther\" -P:\"C:\\a" + good.text + L"b\\w.exe\" -A:\"-d " + good.text + L"x\"");
        EXPECT_EQ(0u, run.exitCode) << run.err;
        EXPECT_TRUE(TaskExists(L"VwRegSchdOther"));
        regschd::DeleteTask(L"VwRegSchdOther");
    }
}

// What the session user's logon runs, run by that user at any time, starts only
// a program beside the tool (in the protected copy), and only through Windows'
// elevation prompt: nothing elsewhere, not the tool itself.
TEST_F(RegSchdTaskTool, ElevatedStartTakesOnlyAProgramBesideTheTool) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring elsewhere = std::wstring(system) + L"\\notepad.exe";
    for (const std::wstring& program : {elsewhere, ToolPath(), ToolPath() + L"\\..\\..\\bin\\RegSchdTask.exe"}) {
        SCOPED_TRACE(std::string(program.begin(), program.end()));
        const ToolRun run = RunTool(L" -E -P:\"" + program + L"\" -A:\"-d\"");
        EXPECT_EQ(2u, run.exitCode) << run.err;
    }
    EXPECT_EQ(2u, RunTool(L" -E -T:\"VanticWizard\" -P:\"C:\\x.exe\"").exitCode);  // no task name with -E

    // The program beside the tool starts, with its argument.
    vwtest::TempFolder copy(L"elevated start");
    ASSERT_TRUE(copy.CopyIn(ToolPath(), L"RegSchdTask.exe"));
    ASSERT_TRUE(copy.CopyIn(vwtest::OwnFolder() + L"..\\simpc\\task-recorder\\RegSchdTask.exe", L"VanticWizard.exe"));
    const std::wstring log = copy / L"started.log";
    ::SetEnvironmentVariableW(L"VW_TASK_TOOL_LOG", log.c_str());
    std::wstring cmd =
        vwtest::Quoted(copy / L"RegSchdTask.exe") + L" -E -P:\"" + (copy / L"VanticWizard.exe") + L"\" -A:\"-d\"";
    vwtest::Child tool;
    ASSERT_TRUE(tool.Start(cmd));
    ASSERT_TRUE(tool.WaitExit(30000));
    EXPECT_EQ(0u, tool.ExitCode());
    const auto lines = vwtest::WaitForLines(log, 1, 10000);
    ::SetEnvironmentVariableW(L"VW_TASK_TOOL_LOG", nullptr);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(0u, lines[0].find(vwtest::Quoted(copy / L"VanticWizard.exe") + L" -d")) << vwtest::Narrow(lines[0]);
}

// ------------------------------------------------------------ the wizard's command lines

// What the wizard asks of the tool, as the shell hands it on ("<file>", one blank,
// the parameters), read by the tool's own parser: the two cannot disagree. Each
// parameter text begins with a blank of its own.
TEST(WizardCommandLines, ReadByTheToolAsTheWizardMeantThem) {
    const struct {
        const char* name;
        std::wstring params;
        Action action;
        std::wstring program, arguments;
    } rows[] = {
        {"register, a program path with blanks",
         tasktool::RegisterParameters(tasktool::kTaskName,
                                      L"C:\\Program Files\\Kestova\\VanticWizard\\VanticWizard.exe"),
         Action::Register, L"C:\\Program Files\\Kestova\\VanticWizard\\VanticWizard.exe", L"-d"},
        {"register, a program path without blanks", tasktool::RegisterParameters(tasktool::kTaskName, L"C:\\V\\w.exe"),
         Action::Register, L"C:\\V\\w.exe", L"-d"},
        {"remove", tasktool::RemoveParameters(tasktool::kTaskName), Action::Delete, L"", L""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_GE(row.params.size(), 2u);
        EXPECT_EQ(L' ', row.params[0]);
        EXPECT_NE(L' ', row.params[1]);
        const std::wstring commandLine = L"\"C:\\Windows Tools\\RegSchdTask.exe\" " + row.params;
        regschd::TaskRequest request;
        std::wstring error;
        ASSERT_TRUE(regschd::ParseTaskCommand(regschd::CommandTail(commandLine), request, error))
            << std::string(error.begin(), error.end());
        EXPECT_EQ(row.action, request.action);
        EXPECT_EQ(L"VanticWizard", request.name);
        EXPECT_EQ(row.program, request.program);
        EXPECT_EQ(row.arguments, request.arguments);
    }
}

// A program path that the tool could not write into its definition unchanged, or
// that would end its quotation marks, gives no parameters: the wizard then starts
// no tool and registers nothing (Tfrm_Main::SetAutoRun), as for a path with a %.
TEST(WizardCommandLines, NoParametersForAPathTheToolCannotKeep) {
    for (const Units& bad : kUnkept) {
        SCOPED_TRACE(bad.what);
        EXPECT_EQ(L"", tasktool::RegisterParameters(tasktool::kTaskName, L"C:\\Kestova" + bad.text + L"\\w.exe"));
        EXPECT_EQ(L"", tasktool::RegisterParameters(tasktool::kTaskName + bad.text, L"C:\\Kestova\\w.exe"));
    }
    EXPECT_EQ(L"", tasktool::RegisterParameters(tasktool::kTaskName, L"C:\\Kes\"tova\\w.exe"));
    for (const Units& good : kKept) {
        SCOPED_TRACE(good.what);
        const std::wstring program = L"C:\\Kestova" + good.text + L"\\w.exe";
        regschd::TaskRequest request;
        std::wstring error;
        ASSERT_TRUE(
            regschd::ParseTaskCommand(tasktool::RegisterParameters(tasktool::kTaskName, program), request, error))
            << std::string(error.begin(), error.end());
        EXPECT_EQ(program, request.program);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::CoUninitialize();
    return result;
}
