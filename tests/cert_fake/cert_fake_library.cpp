/*
 * A scripted version of the library's certificate calls, all driven by one shared Script that a
 * test sets up through Reset before pressing a button. The code under test calls the extern "C"
 * functions, which read their return codes and values from that Script and record in it the
 * records released and the lengths passed in. Values fetched with the two-call length query all go
 * through AnswerQuery. Decoding keeps a count, so the first decode after Reset gives the
 * certificate and every later one the CA. The helpers build small DER elements for the script's
 * values.
 */
#include "cert_fake_library.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace fake {
namespace {

Script g_script;
// Number of DecodeCertificate calls since Reset; at 0 the next decode is the certificate.
int g_decodes = 0;

// Records point into these fixed arrays; the destructor tells the CA apart by comparing addresses,
// and the lengths given in DecodeCertificate match the array sizes.
uint8_t g_certBytes[] = {0x30, 0x01, 0x00};
uint8_t g_caBytes[] = {0x30, 0x02, 0x00, 0x00};
uint8_t g_algorithm[] = {0x30, 0x00};
uint8_t g_signature[] = {0x03, 0x01, 0x00};

// With no buffer it answers only the length. With a buffer and code 0, a value longer than *length
// is not copied: for a 12-byte value and *length 3, *length becomes 12 and the answer is
// TALVERIN_E_BUFFER_TOO_SMALL.
int32_t AnswerQuery(const Answer& answer, uint8_t* buffer, int32_t* length) {
    const auto size = static_cast<int32_t>(answer.value.size());
    if (buffer == nullptr) {
        *length = answer.firstLength.value_or(size);
        return answer.firstCode;
    }
    // As the library does: a value that does not fit is not written, and the
    // length it needs is stored.
    if (answer.code == 0 && size > *length) {
        *length = size;
        return TALVERIN_E_BUFFER_TOO_SMALL;
    }
    // A scripted nonzero code leaves the buffer as the caller had it.
    if (answer.code == 0) std::memcpy(buffer, answer.value.data(), answer.value.size());
    *length = answer.reportedLength.value_or(size);
    return answer.code;
}

// Every time has the same fields apart from the year, which is stored minus 1900, so 2011 gives
// 111.
void FillTime(CertTimeStruct& time, int32_t year) {
    time = {0, 30, 8, 5, 0, year - 1900, 3, 4, 0};
}

}  // namespace

// Hands back the global itself, so a test can keep the pointer and edit the script before each
// run.
Script& Reset() {
    g_script = Script{};
    g_decodes = 0;
    return g_script;
}

Script& Current() { return g_script; }

// The first two arcs share one byte, first*40+second, so "2.16" gives 96; each later arc is base
// 128 with the high bit set on all but its last byte, so 886 gives 0x86 0x76. At least two arcs
// are needed.
std::vector<uint8_t> OidElement(const std::string& dotted) {
    std::vector<uint32_t> arcs;
    std::istringstream in(dotted);
    for (std::string arc; std::getline(in, arc, '.');) arcs.push_back(std::stoul(arc));
    std::vector<uint8_t> content{static_cast<uint8_t>(arcs[0] * 40 + arcs[1])};
    for (std::size_t i = 2; i < arcs.size(); ++i) {
        std::vector<uint8_t> groups;
        uint32_t arc = arcs[i];
        do {
            // Bytes are prepended, so the first one made holds the lowest 7 bits and is the only
            // one without the high bit.
            groups.insert(groups.begin(), static_cast<uint8_t>((arc & 0x7F) | (groups.empty() ? 0 : 0x80)));
            arc >>= 7;
        } while (arc != 0);
        content.insert(content.end(), groups.begin(), groups.end());
    }
    // The length is one short-form byte, so only contents under 128 bytes give a well-formed
    // element.
    std::vector<uint8_t> element{0x06, static_cast<uint8_t>(content.size())};
    element.insert(element.end(), content.begin(), content.end());
    return element;
}

// Like OidElement, the length is a single byte, so only texts under 128 bytes give a well-formed
// element.
std::vector<uint8_t> TextElement(uint8_t tag, const std::string& text) {
    std::vector<uint8_t> element(2 + text.size());
    element[0] = tag;
    element[1] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), element.begin() + 2);
    return element;
}

}  // namespace fake

using fake::g_script;

extern "C" {

int32_t DecodeCertificate(const uint8_t*, int32_t, CertBasicStruct* cert) {
    // Post-increment: the first call since Reset sees 0 and decodes the certificate; every later
    // call decodes the CA.
    const bool isCA = fake::g_decodes++ > 0;
    const int32_t code = isCA ? g_script.decodeCA : g_script.decodeCertificate;
    if (code != 0) return code;
    uint8_t* tbs = isCA ? fake::g_caBytes : fake::g_certBytes;
    *cert = {tbs, isCA ? 4 : 3, fake::g_algorithm, 2, fake::g_signature, 3};
    return 0;
}

int32_t CertBasicStructDestructor(CertBasicStruct* cert) {
    // Records which record was released by comparing the pointer, then zeroes the record so its
    // pointer no longer matches either array.
    g_script.released.push_back(cert->tbsCertificate == fake::g_caBytes ? "CA" : "certificate");
    *cert = {};
    return 0;
}

// Fixed answers; the DN lengths 15 and 16 are the lengths of the strings copied.
int32_t GetCertInfo(const CertBasicStruct*, CertInfoStruct* info) {
    *info = {};
    info->serialNumber[0] = 0x01;
    info->serialNumber[1] = 0xAB;
    info->serialNumberLength = 2;
    std::strcpy(info->issuerDN, "C=TW, CN=Issuer");
    info->issuerDNLength = 15;
    std::strcpy(info->subjectDN, "C=TW, CN=Subject");
    info->subjectDNLength = 16;
    fake::FillTime(info->validFrom, 2011);
    fake::FillTime(info->validTo, 2031);
    info->extensions[0] = 0x30;
    info->extensionsLength = 2;
    return 0;
}

int32_t GetSerialNumber(const CertBasicStruct*, uint8_t* serial, int32_t* length) {
    return fake::AnswerQuery(g_script.serial, serial, length);
}

static int32_t CopyDN(char* dn, const char* text) {
    std::strcpy(dn, text);
    return 0;
}
// Each DN getter ignores its certificate and copies a fixed text; GetRDNFromDN answers "TW" for
// any DN and type.
int32_t GetCertIssuerDN(const CertBasicStruct*, char* dn) { return CopyDN(dn, "C=TW, CN=Issuer"); }
int32_t GetCertSubjectDN(const CertBasicStruct*, char* dn) { return CopyDN(dn, "C=TW, CN=Subject"); }
int32_t GetLDAPTypeCertIssuerDN(const CertBasicStruct*, char* dn) { return CopyDN(dn, "CN=Issuer,C=TW"); }
int32_t GetLDAPTypeCertSubjectDN(const CertBasicStruct*, char* dn) { return CopyDN(dn, "CN=Subject,C=TW"); }
int32_t GetRDNFromDN(const char*, const char*, char* value) { return CopyDN(value, "TW"); }

int32_t GetCertValidity(const CertBasicStruct*, CertTimeStruct* from, CertTimeStruct* to) {
    fake::FillTime(*from, 2011);
    fake::FillTime(*to, 2031);
    return 0;
}

int32_t GetExtension(const uint8_t*, int32_t, const int32_t*, int32_t, uint8_t* critical,
                     uint8_t* value, int32_t* length) {
    *critical = g_script.critical;
    return fake::AnswerQuery(g_script.extension, value, length);
}

int32_t GetSubjectDirectoryAttributes(const uint8_t*, int32_t, const int32_t* oid, int32_t count,
                                      uint8_t* value, int32_t* length) {
    // Attributes are told apart by the last arc of the identifier only, so count must be at least
    // 1.
    const int32_t arc = oid[count - 1];
    // The length passed in is recorded before the lookup, so a query for a missing attribute is
    // still recorded.
    if (value != nullptr) g_script.attributeLengthsIn.emplace_back(arc, *length);
    const auto found = g_script.attributes.find(arc);
    if (found == g_script.attributes.end()) return TALVERIN_E_ATTRIBUTE_NOT_FOUND;
    return fake::AnswerQuery(found->second, value, length);
}

// Decodes exactly the element it is given: tag 06, a short length that must
// match the bytes given, base-128 arcs.
int32_t ExtractOIDFromDerCode(const uint8_t* der, int32_t length, char* text) {
    // Needs at least tag, length and one content byte, and a one-byte length equal to the bytes
    // after it; a long-form length always fails.
    if (der == nullptr || length < 3) return TALVERIN_E_TRUNCATED;
    if (der[0] != 0x06) return TALVERIN_E_BAD_TAG;
    if (der[1] != length - 2) return TALVERIN_E_BAD_LENGTH;
    // Undoes OidElement's first byte: 96 gives 96/40 = 2 and 96%40 = 16, "2.16".
    std::string dotted = std::to_string(der[2] / 40) + "." + std::to_string(der[2] % 40);
    uint32_t arc = 0;
    for (int32_t i = 3; i < length; ++i) {
        arc = (arc << 7) | (der[i] & 0x7F);
        if ((der[i] & 0x80) == 0) {
            dotted += "." + std::to_string(arc);
            arc = 0;
        }
    }
    // The dotted text must be at most 51 characters, so that it fits with its NUL.
    if (dotted.size() >= 52) return TALVERIN_E_BUFFER_TOO_SMALL;
    std::strcpy(text, dotted.c_str());
    return 0;
}

// Answers the scripted code without looking at either certificate.
int32_t VerifyCertSignature(const CertBasicStruct*, const CertBasicStruct*) { return g_script.verify; }

}  // extern "C"
