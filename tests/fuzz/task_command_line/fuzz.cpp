// The task tool's command line (UTF-16LE). Whatever the tail, reading it ends.
// Every register line it accepts gives a task definition that is well-formed XML,
// as the scheduler gets it (UTF-16), and whose Command, Arguments and
// WorkingDirectory read back exactly the program, arguments and folder given.
// The same holds for the task that starts the program through the tool (-E) at
// another user's logon, and the tool reads that task's Arguments back as the
// program and arguments given.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TaskCommand.h"
#include "fuzz_text.h"

namespace {

const std::wstring kUser = L"S-1-5-21-100-200-300-1001";
const std::wstring kEnd = L"2027-01-02T23:59:59Z";
const std::wstring kTool = L"C:\\Program Files\\Kestova\\VanticWizard\\RegSchdTask.exe";

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "task_command_line: %s\n", what);
    std::abort();
}

// UTF-16 units as UTF-8; an unpaired surrogate is written as if it were a
// character of its own, so that it never equals what a parser reads.
std::string Utf8(const std::wstring& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned>(text[i]) & 0xFFFF;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const unsigned low = static_cast<unsigned>(text[i + 1]) & 0xFFFF;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The one element child of that name; null when there is none.
const xmlNode* Child(const xmlNode* parent, const char* name) {
    const xmlNode* found = nullptr;
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(n->name), name) != 0) continue;
        if (found) Fail("an element twice");
        found = n;
    }
    return found;
}

// The element's text must be `expected`; no element stands for empty text.
void ExpectText(const xmlNode* exec, const char* name, const std::wstring& expected) {
    const xmlNode* node = Child(exec, name);
    if (!node) {
        if (!expected.empty()) Fail("an element is missing");
        return;
    }
    xmlChar* content = xmlNodeGetContent(node);
    const bool same = content && Utf8(expected) == reinterpret_cast<const char*>(content);
    xmlFree(content);
    if (!same) {
        std::fprintf(stderr, "task_command_line: <%s> reads back otherwise\n", name);
        std::abort();
    }
}

std::wstring FolderOf(const std::wstring& program) {
    const size_t slash = program.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1);
}

// The definition, parsed from the UTF-16 bytes that the scheduler gets: well-formed,
// and the action reads back as the request.
void Check(const std::wstring& xml, const regschd::TaskRequest& request) {
    if (xml.empty()) Fail("an accepted line gives no definition");
    const std::string bytes = fuzz::ToUtf16le(xml);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) Fail("no parser");
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "task.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool wellFormed = doc && ctxt->wellFormed && ctxt->nsWellFormed;
    xmlFreeParserCtxt(ctxt);
    if (!wellFormed) Fail("the definition is not well-formed XML");
    if (doc->intSubset || doc->extSubset) Fail("the definition has a document type");
    const xmlNode* task = xmlDocGetRootElement(doc);
    if (!task || std::strcmp(reinterpret_cast<const char*>(task->name), "Task") != 0) Fail("no Task");
    const xmlNode* exec = Child(Child(task, "Actions"), "Exec");
    if (!exec) Fail("no Exec");
    ExpectText(exec, "Command", request.program);
    ExpectText(exec, "Arguments", request.arguments);
    ExpectText(exec, "WorkingDirectory", FolderOf(request.program));
    xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    xmlInitParser();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring tail = fuzz::Utf16le(data, size);
    regschd::TaskRequest request;
    std::wstring error;
    if (!regschd::ParseTaskCommand(tail, request, error)) {
        if (error.empty()) Fail("a refusal without a message");
        return 0;
    }
    if (request.action != regschd::Action::Register) return 0;

    Check(regschd::BuildTaskXml(request, kUser, kEnd), request);

    const regschd::TaskRequest elevating = regschd::ElevatingRequest(request, kTool);
    Check(regschd::BuildTaskXml(elevating, kUser, kEnd, true), elevating);
    regschd::TaskRequest atLogon;
    if (!regschd::ParseTaskCommand(elevating.arguments, atLogon, error)) Fail("the tool refuses its own -E line");
    if (atLogon.action != regschd::Action::Elevate || atLogon.program != request.program ||
        atLogon.arguments != request.arguments)
        Fail("the -E line reads back otherwise");
    return 0;
}
