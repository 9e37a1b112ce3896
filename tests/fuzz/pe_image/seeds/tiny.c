// A small image for the pe_image corpus, without the C run time: code and data
// with addresses in them (base relocations, also into read-only data), imports by
// name, a TLS directory with a callback and a load configuration with a security
// cookie, which are the slots the loader writes.
#include <windows.h>

static char g_text[] = "seed data";
static const char* const g_names[] = {g_text, g_text + 1, "read-only"};
char* g_table[] = {g_text, g_text + 2};

ULONG g_tlsIndex;
static char g_tlsStart __attribute__((section(".tls"))) = 1;
static char g_tlsEnd __attribute__((section(".tls$ZZZ"))) = 0;
static void NTAPI OnTls(PVOID module, DWORD reason, PVOID reserved) { (void)module, (void)reason, (void)reserved; }
PIMAGE_TLS_CALLBACK g_tlsCallbacks[] = {OnTls, 0};
const IMAGE_TLS_DIRECTORY _tls_used = {(ULONG_PTR)&g_tlsStart, (ULONG_PTR)&g_tlsEnd, (ULONG_PTR)&g_tlsIndex,
                                       (ULONG_PTR)g_tlsCallbacks, 0, 0};

#ifdef _WIN64
UINT_PTR g_cookie = 0x00002B992DDFA232ull;
const IMAGE_LOAD_CONFIG_DIRECTORY64 _load_config_used = {.Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY64),
                                                         .SecurityCookie = (ULONGLONG)&g_cookie};
#else
UINT_PTR g_cookie = 0xBB40E64E;
const IMAGE_LOAD_CONFIG_DIRECTORY32 _load_config_used = {.Size = sizeof(IMAGE_LOAD_CONFIG_DIRECTORY32),
                                                         .SecurityCookie = (DWORD)&g_cookie};
#endif

void Start(void) {
    DWORD sum = GetTickCount();
    for (int i = 0; i < 3; ++i) sum += (DWORD)(UINT_PTR)g_names[i] + (DWORD)(UINT_PTR)g_table[i % 2];
    ExitProcess(sum + g_tlsIndex + (DWORD)g_cookie + (DWORD)(UINT_PTR)&_tls_used + (DWORD)(UINT_PTR)&_load_config_used);
}
