#include "system/Authenticode.h"

#include <softpub.h>
#include <wintrust.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "Utility/Handles.h"
#include "Utility/SystemDlls.h"
#include "system/TimestampInfo.h"

namespace authenticode {

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
const char kTstInfoType[] = "1.2.840.113549.1.9.16.1.4";

#define VW_CRYPT_FN(name) decltype(&::name) name = nullptr

// The functions of crypt32.dll and wintrust.dll, loaded from the system folder
// on first use and kept to the end of the process.
struct Api {
    VW_CRYPT_FN(WinVerifyTrust);
    VW_CRYPT_FN(WTHelperProvDataFromStateData);
    VW_CRYPT_FN(WTHelperGetProvSignerFromChain);
    VW_CRYPT_FN(CertOpenStore);
    VW_CRYPT_FN(CertCloseStore);
    VW_CRYPT_FN(CertGetSubjectCertificateFromStore);
    VW_CRYPT_FN(CertFreeCertificateContext);
    VW_CRYPT_FN(CertGetCertificateChain);
    VW_CRYPT_FN(CertFreeCertificateChain);
    VW_CRYPT_FN(CertVerifyCertificateChainPolicy);
    VW_CRYPT_FN(CertGetNameStringW);
    VW_CRYPT_FN(CryptMsgOpenToDecode);
    VW_CRYPT_FN(CryptMsgUpdate);
    VW_CRYPT_FN(CryptMsgGetParam);
    VW_CRYPT_FN(CryptMsgControl);
    VW_CRYPT_FN(CryptMsgClose);
    VW_CRYPT_FN(CryptDecodeObjectEx);
    VW_CRYPT_FN(CryptEncodeObjectEx);
    VW_CRYPT_FN(CryptHashCertificate2);
    VW_CRYPT_FN(CryptMsgVerifyCountersignatureEncodedEx);  // optional: only for older timestamps
    bool ready = false;

    static const Api& Get() {
        static const Api api;
        return api;
    }

private:
    template <typename F>
    static bool Load(HMODULE module, F& fn, const char* name) {
        fn = module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
        return fn != nullptr;
    }
    Api() {
        // Where Windows cannot limit the DLL search to the system folder (Windows 7
        // without update KB2533623) the program's folder is searched first for a DLL
        // loaded by name: those that crypt32 and wintrust load by name during a check
        // are loaded from the system folder now, so that those loads find them loaded
        // (the list from a loader trace of a check, scripts/trace-dll-loads.sh).
        for (const wchar_t* name : {L"bcrypt.dll", L"cryptnet.dll", L"dbghelp.dll", L"rsaenh.dll"})
            util::LoadSystemDll(name);
        HMODULE crypt = util::LoadSystemDll(L"crypt32.dll");
        HMODULE trust = util::LoadSystemDll(L"wintrust.dll");
        ready = Load(trust, WinVerifyTrust, "WinVerifyTrust") &&
                Load(trust, WTHelperProvDataFromStateData, "WTHelperProvDataFromStateData") &&
                Load(trust, WTHelperGetProvSignerFromChain, "WTHelperGetProvSignerFromChain") &&
                Load(crypt, CertOpenStore, "CertOpenStore") && Load(crypt, CertCloseStore, "CertCloseStore") &&
                Load(crypt, CertGetSubjectCertificateFromStore, "CertGetSubjectCertificateFromStore") &&
                Load(crypt, CertFreeCertificateContext, "CertFreeCertificateContext") &&
                Load(crypt, CertGetCertificateChain, "CertGetCertificateChain") &&
                Load(crypt, CertFreeCertificateChain, "CertFreeCertificateChain") &&
                Load(crypt, CertVerifyCertificateChainPolicy, "CertVerifyCertificateChainPolicy") &&
                Load(crypt, CertGetNameStringW, "CertGetNameStringW") &&
                Load(crypt, CryptMsgOpenToDecode, "CryptMsgOpenToDecode") &&
                Load(crypt, CryptMsgUpdate, "CryptMsgUpdate") && Load(crypt, CryptMsgGetParam, "CryptMsgGetParam") &&
                Load(crypt, CryptMsgControl, "CryptMsgControl") && Load(crypt, CryptMsgClose, "CryptMsgClose") &&
                Load(crypt, CryptDecodeObjectEx, "CryptDecodeObjectEx") &&
                Load(crypt, CryptEncodeObjectEx, "CryptEncodeObjectEx") &&
                Load(crypt, CryptHashCertificate2, "CryptHashCertificate2");
        Load(crypt, CryptMsgVerifyCountersignatureEncodedEx, "CryptMsgVerifyCountersignatureEncodedEx");
    }
};

#undef VW_CRYPT_FN

// Owners of the crypto objects, each released through the loaded functions.
struct StoreCloser {
    void operator()(void* s) const { Api::Get().CertCloseStore(s, 0); }
};
struct CertFreer {
    void operator()(const CERT_CONTEXT* c) const { Api::Get().CertFreeCertificateContext(c); }
};
struct ChainFreer {
    void operator()(const CERT_CHAIN_CONTEXT* c) const { Api::Get().CertFreeCertificateChain(c); }
};
struct MsgCloser {
    void operator()(void* m) const { Api::Get().CryptMsgClose(m); }
};
struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};
using Store = std::unique_ptr<void, StoreCloser>;
using Cert = std::unique_ptr<const CERT_CONTEXT, CertFreer>;
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFreer>;
using Msg = std::unique_ptr<void, MsgCloser>;
template <typename T>
using Decoded = std::unique_ptr<T, LocalFreer>;

// A parameter of a message as bytes; empty when it cannot be read.
std::vector<BYTE> MsgParam(HCRYPTMSG msg, DWORD type, DWORD index = 0) {
    const Api& api = Api::Get();
    DWORD size = 0;
    if (!api.CryptMsgGetParam(msg, type, index, nullptr, &size) || size == 0) return {};
    std::vector<BYTE> data(size);
    if (!api.CryptMsgGetParam(msg, type, index, data.data(), &size)) return {};
    data.resize(size);
    return data;
}

template <typename T>
Decoded<T> Decode(LPCSTR type, const CRYPT_DATA_BLOB& blob) {
    void* out = nullptr;
    DWORD size = 0;
    if (!Api::Get().CryptDecodeObjectEx(kEncoding, type, blob.pbData, blob.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr,
                                        &out, &size))
        return nullptr;
    return Decoded<T>(static_cast<T*>(out));
}

const CRYPT_ATTRIBUTE* FindAttribute(const CRYPT_ATTRIBUTES& attributes, const char* oid) {
    for (DWORD i = 0; i < attributes.cAttr; ++i)
        if (strcmp(attributes.rgAttr[i].pszObjId, oid) == 0 && attributes.rgAttr[i].cValue > 0)
            return &attributes.rgAttr[i];
    return nullptr;
}

// The certificate's chain, built with the machine's trust only, is valid at
// `at` (null: now) for `usage` under `policy`. Unknown revocation is all that
// is tolerated: without a network no list of revoked certificates can be had.
// `end` (when given) gets the name of the root the chain ended at: the issuer of
// its last certificate (a root names itself; where the PC lacks the root, the
// name is all that is known of it).
bool ChainTrusted(PCCERT_CONTEXT cert, HCERTSTORE extra, const FILETIME* at, LPCSTR usage, LPCSTR policy,
                  std::wstring* end = nullptr) {
    const Api& api = Api::Get();
    LPSTR usages[] = {const_cast<LPSTR>(usage)};
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    FILETIME when{};
    if (at) when = *at;
    PCCERT_CHAIN_CONTEXT raw = nullptr;
    if (!api.CertGetCertificateChain(HCCE_LOCAL_MACHINE, cert, at ? &when : nullptr, extra, &para,
                                     CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT |
                                         CERT_CHAIN_REVOCATION_CHECK_CACHE_ONLY | CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL,
                                     nullptr, &raw))
        return false;
    Chain chain(raw);
    if (end && chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        wchar_t name[256] = {};
        api.CertGetNameStringW(simple->rgpElement[simple->cElement - 1]->pCertContext, CERT_NAME_SIMPLE_DISPLAY_TYPE,
                               CERT_NAME_ISSUER_FLAG, nullptr, name, 256);
        *end = name;
    }
    const DWORD tolerated = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    if (chain->TrustStatus.dwErrorStatus & ~tolerated) return false;
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    return api.CertVerifyCertificateChainPolicy(policy, chain.get(), &policyPara, &status) && status.dwError == 0;
}

// ---------------------------------------------------------------- timestamps

// The name of a hash algorithm as CryptHashCertificate2 knows it.
const wchar_t* AlgorithmName(tstinfo::Hash hash) {
    switch (hash) {
    case tstinfo::Hash::Sha1: return L"SHA1";
    case tstinfo::Hash::Sha256: return L"SHA256";
    case tstinfo::Hash::Sha384: return L"SHA384";
    case tstinfo::Hash::Sha512: return L"SHA512";
    }
    return nullptr;
}

std::vector<BYTE> Hash(const wchar_t* algorithm, const BYTE* data, DWORD size) {
    std::vector<BYTE> digest(64);
    DWORD length = static_cast<DWORD>(digest.size());
    if (!Api::Get().CryptHashCertificate2(algorithm, 0, nullptr, data, size, digest.data(), &length)) return {};
    digest.resize(length);
    return digest;
}

// An RFC 3161 timestamp token: signed by its authority, stamping this very
// signature (the hash of the signer's encrypted digest), at the time it names.
bool Rfc3161Time(const CRYPT_DATA_BLOB& token, const CMSG_SIGNER_INFO& signer, FILETIME& time) {
    const Api& api = Api::Get();
    Msg msg(api.CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr));
    if (!msg || !api.CryptMsgUpdate(msg.get(), token.pbData, token.cbData, TRUE)) return false;
    const std::vector<BYTE> type = MsgParam(msg.get(), CMSG_INNER_CONTENT_TYPE_PARAM);
    if (type.empty() || strcmp(reinterpret_cast<const char*>(type.data()), kTstInfoType) != 0) return false;
    std::vector<BYTE> info = MsgParam(msg.get(), CMSG_CONTENT_PARAM);
    std::vector<BYTE> signerCert = MsgParam(msg.get(), CMSG_SIGNER_CERT_INFO_PARAM);
    if (info.empty() || signerCert.empty()) return false;
    Store store(api.CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, msg.get()));
    if (!store) return false;
    Cert tsa(api.CertGetSubjectCertificateFromStore(store.get(), kEncoding,
                                                    reinterpret_cast<CERT_INFO*>(signerCert.data())));
    if (!tsa || !api.CryptMsgControl(msg.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE, tsa->pCertInfo)) return false;

    tstinfo::TstInfo tst;
    if (!tstinfo::ReadTstInfo(info.data(), info.size(), tst)) return false;
    const wchar_t* hashName = AlgorithmName(tst.imprintAlgorithm);
    if (!hashName) return false;
    const std::vector<BYTE> expected = Hash(hashName, signer.EncryptedHash.pbData, signer.EncryptedHash.cbData);
    if (expected.empty() || expected.size() != tst.digestSize ||
        memcmp(expected.data(), tst.digest, tst.digestSize) != 0)
        return false;
    FILETIME stamped{};
    stamped.dwLowDateTime = static_cast<DWORD>(tst.time);
    stamped.dwHighDateTime = static_cast<DWORD>(tst.time >> 32);
    if (!ChainTrusted(tsa.get(), store.get(), &stamped, szOID_PKIX_KP_TIMESTAMP_SIGNING, CERT_CHAIN_POLICY_BASE))
        return false;
    time = stamped;
    return true;
}

// An Authenticode countersignature: a signer info over this signature's
// encrypted digest, with the signing time among its signed attributes.
bool CountersignatureTime(const CRYPT_DATA_BLOB& counter, HCRYPTMSG message, HCERTSTORE store, FILETIME& time) {
    const Api& api = Api::Get();
    if (!api.CryptMsgVerifyCountersignatureEncodedEx) return false;
    auto info = Decode<CMSG_SIGNER_INFO>(PKCS7_SIGNER_INFO, counter);
    if (!info) return false;
    const CRYPT_ATTRIBUTE* signingTime = FindAttribute(info->AuthAttrs, szOID_RSA_signingTime);
    if (!signingTime) return false;
    FILETIME stamped{};
    DWORD size = sizeof(stamped);
    if (!api.CryptDecodeObjectEx(kEncoding, szOID_RSA_signingTime, signingTime->rgValue[0].pbData,
                                 signingTime->rgValue[0].cbData, 0, nullptr, &stamped, &size))
        return false;
    CERT_INFO id{};
    id.Issuer = info->Issuer;
    id.SerialNumber = info->SerialNumber;
    Cert tsa(api.CertGetSubjectCertificateFromStore(store, kEncoding, &id));
    std::vector<BYTE> encodedSigner = MsgParam(message, CMSG_ENCODED_SIGNER);
    if (!tsa || encodedSigner.empty() ||
        !api.CryptMsgVerifyCountersignatureEncodedEx(
            0, kEncoding, encodedSigner.data(), static_cast<DWORD>(encodedSigner.size()), counter.pbData,
            counter.cbData, CMSG_VERIFY_SIGNER_CERT, const_cast<CERT_CONTEXT*>(tsa.get()), 0, nullptr))
        return false;
    if (!ChainTrusted(tsa.get(), store, &stamped, szOID_PKIX_KP_TIMESTAMP_SIGNING, CERT_CHAIN_POLICY_BASE))
        return false;
    time = stamped;
    return true;
}

// The key as the table writes it (64 hexadecimal digits, checked when the table
// is compiled) against the 32 bytes of a digest.
bool SameKey(const char* text, const BYTE* digest) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i < 32; ++i)
        if (!text[2 * i] || !text[2 * i + 1] || ((digit(text[2 * i]) << 4) | digit(text[2 * i + 1])) != digest[i])
            return false;
    return text[64] == '\0';
}

// The SHA-256 of the certificate's public key (its SubjectPublicKeyInfo in DER);
// empty when it cannot be had.
std::vector<BYTE> KeySha256(PCCERT_CONTEXT cert) {
    BYTE* encoded = nullptr;
    DWORD size = 0;
    if (!Api::Get().CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &cert->pCertInfo->SubjectPublicKeyInfo,
                                        CRYPT_ENCODE_ALLOC_FLAG, nullptr, &encoded, &size))
        return {};
    const Decoded<BYTE> owner(encoded);
    std::vector<BYTE> digest = Hash(L"SHA256", encoded, size);
    if (digest.size() != 32) return {};
    return digest;
}

}  // namespace

bool IsKnownPublisher(const std::wstring& organisation, const BYTE* keySha256, const Publisher* table, size_t count) {
    bool named = false, pinned = false;
    for (size_t i = 0; i < count; ++i) {
        if (organisation != table[i].organisation) continue;
        named = true;
        if (!table[i].keySha256) continue;
        pinned = true;
        if (keySha256 && SameKey(table[i].keySha256, keySha256)) return true;
    }
    return named && !pinned;
}

bool TimestampTime(HCRYPTMSG message, FILETIME& time) {
    const Api& api = Api::Get();
    if (!api.ready) return false;
    std::vector<BYTE> signerData = MsgParam(message, CMSG_SIGNER_INFO_PARAM);
    if (signerData.empty()) return false;
    const auto& signer = *reinterpret_cast<const CMSG_SIGNER_INFO*>(signerData.data());
    Store store(api.CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message));
    if (!store) return false;
    for (DWORD i = 0; i < signer.UnauthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& a = signer.UnauthAttrs.rgAttr[i];
        for (DWORD v = 0; v < a.cValue; ++v) {
            if (strcmp(a.pszObjId, szOID_RFC3161_counterSign) == 0 && Rfc3161Time(a.rgValue[v], signer, time))
                return true;
            if (strcmp(a.pszObjId, szOID_RSA_counterSign) == 0 &&
                CountersignatureTime(a.rgValue[v], message, store.get(), time))
                return true;
        }
    }
    return false;
}

Verdict Verify(HANDLE file, const std::wstring& path, std::wstring* chainEnd) {
    return Verify(file, path, kKnownPublishers, sizeof(kKnownPublishers) / sizeof(kKnownPublishers[0]), chainEnd);
}

Verdict Verify(HANDLE file, const std::wstring& path, const Publisher* table, size_t count, std::wstring* chainEnd) {
    const Api& api = Api::Get();
    if (!api.ready) return Verdict::Unavailable;

    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL | WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG result = api.WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    struct CloseState {
        const Api& api;
        GUID& action;
        WINTRUST_DATA& data;
        ~CloseState() {
            data.dwStateAction = WTD_STATEACTION_CLOSE;
            api.WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        }
    } closeState{api, action, data};
    if (result != ERROR_SUCCESS) return Verdict::BadSignature;

    CRYPT_PROVIDER_DATA* provider = api.WTHelperProvDataFromStateData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider ? api.WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (!provider || !provider->hMsg || !signer || signer->csCertChain == 0 || !signer->pasCertChain ||
        !signer->pasCertChain[0].pCert)
        return Verdict::BadSignature;
    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;

    // Windows' verification proved the file unchanged; whose it is and whether
    // this PC trusts that is judged here.
    Store messageStore(api.CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, provider->hMsg));
    if (!messageStore) return Verdict::BadSignature;
    FILETIME stamped{};
    const bool hasTime = TimestampTime(provider->hMsg, stamped);
    if (!ChainTrusted(cert, messageStore.get(), hasTime ? &stamped : nullptr, szOID_PKIX_KP_CODE_SIGNING,
                      CERT_CHAIN_POLICY_AUTHENTICODE, chainEnd))
        return Verdict::UntrustedChain;

    wchar_t organisation[256] = {};
    api.CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_ORGANIZATION_NAME), organisation, 256);
    const std::vector<BYTE> key = KeySha256(cert);
    if (!IsKnownPublisher(organisation, key.empty() ? nullptr : key.data(), table, count))
        return Verdict::UnknownPublisher;
    return Verdict::Trusted;
}

}  // namespace authenticode
